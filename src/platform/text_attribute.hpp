#pragma once

#include <cstdint>

namespace tapir {

// The one-byte colour of a screen cell: foreground in bits 0-3, background in 4-6, blink in 7.
using TextAttribute = std::uint8_t;

}  // namespace tapir
