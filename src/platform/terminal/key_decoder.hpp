#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_page.hpp"

// Curses input to the DOS key byte stream. Nothing here calls curses, so it is tested directly.
namespace tapir::platform {

// One result of get_wch: a curses key code (KEY_CODE_YES) or a wide character. Key codes that
// curses defines from the terminal's extended capabilities carry their name ("kUP5": Ctrl+Up).
struct CursesInput {
  bool function_key = false;
  std::uint32_t code = 0;
  std::string_view name = {};
};

struct DecodedKey {
  enum class Action {
    kBytes,   // deliver `bytes` (none: the input is dropped)
    kEscape,  // Esc: Alt+key when another key follows at once, else byte 27
    kBreak,   // Ctrl-C, the break request
    kResize,  // the terminal changed size; not a key
  };
  Action action = Action::kBytes;
  std::uint8_t count = 0;  // 0, 1, or 2 for an extended key (0, scan code)
  std::array<std::uint8_t, 2> bytes{};
};

// The DOS bytes for one input read on its own; a character beyond ASCII gives its byte in the
// page, or nothing when the page lacks it.
DecodedKey DecodeKey(const CursesInput& input, const CodePage& page = kCodePage437);

// The Alt combination for an input that followed Esc at once: kBytes with 0 and the PC's Alt scan
// code (kAltOtherScanCode where the PC has none). kBreak and kResize mean the input is no key to
// combine: Esc stands alone and the input is then taken on its own.
DecodedKey DecodeAltKey(const CursesInput& input, const CodePage& page = kCodePage437);

// The scan code given to an Alt combination that the PC keyboard cannot produce; no key has it.
inline constexpr std::uint8_t kAltOtherScanCode = 0xFF;

}  // namespace tapir::platform
