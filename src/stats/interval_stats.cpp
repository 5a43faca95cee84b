#include "stats/interval_stats.hpp"
