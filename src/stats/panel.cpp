#include "stats/panel.hpp"
