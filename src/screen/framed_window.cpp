#include "screen/framed_window.hpp"
