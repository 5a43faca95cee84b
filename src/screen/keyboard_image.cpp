#include "screen/keyboard_image.hpp"
