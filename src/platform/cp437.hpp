#pragma once

#include <cstdint>

namespace tapir::platform {

// The Unicode character a code page 437 byte shows on the PC screen. The control range shows its
// PC glyphs (0x01 is a smiling face); 0x00, an empty cell, shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte for a Unicode character, or -1 when the code page has none. ASCII,
// control characters included, maps to itself; the glyphs of the control range and of 0x7F map to
// their bytes.
int UnicodeToCp437(char32_t c);

}  // namespace tapir::platform
