#include "langdata/generator.hpp"
