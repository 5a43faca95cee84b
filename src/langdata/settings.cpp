#include "langdata/settings.hpp"
