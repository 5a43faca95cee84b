#include "stats/real6.hpp"
