#include "screen/cells.hpp"
