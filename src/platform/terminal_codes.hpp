#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/short_string.hpp"

// The pure half of the terminal backend: curses input to the DOS key byte stream, DOS text
// attributes to curses colour pairs. Nothing here calls curses, so all of it is tested directly.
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

// The DOS bytes for one input read on its own.
DecodedKey DecodeKey(const CursesInput& input);

// The Alt combination for an input that followed Esc at once: kBytes with 0 and the PC's Alt scan
// code (kAltOtherScanCode where the PC has none). kBreak and kResize mean the input is no key to
// combine: Esc stands alone and the input is then taken on its own.
DecodedKey DecodeAltKey(const CursesInput& input);

// The scan code given to an Alt combination that the PC keyboard cannot produce; no key has it.
inline constexpr std::uint8_t kAltOtherScanCode = 0xFF;

// The look of one cell on the terminal.
struct CellStyle {
  short pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// How DOS attributes map onto the colours a terminal has. With 16 colours and 128 pairs each
// foreground and background has its own colour; with 8 colours and 64 pairs the bright
// foregrounds are bold; with fewer, only bold, reverse and blink are left. Where the pairs
// would not fit beside pair 0, light grey on black takes pair 0, the terminal's default.
class Palette {
 public:
  struct PairColours {
    short pair;
    short foreground;  // curses colour numbers
    short background;
  };

  static Palette For(int colours, int pairs);

  // Foreground colours told apart by colour: 16, 8 or 0.
  int Foregrounds() const { return foregrounds_; }
  // The pairs to define with init_pair, pair 0 never among them.
  std::vector<PairColours> Pairs() const;
  CellStyle Style(TextAttribute attribute) const;

 private:
  Palette(int foregrounds, bool packed) : foregrounds_(foregrounds), packed_(packed) {}
  short PairOf(int foreground, int background) const;

  int foregrounds_;
  bool packed_;
};

// The curses colour number of a DOS colour 0-15 (DOS orders blue, green, red as bits 0, 1, 2;
// curses orders them red, green, blue), bright colours 8-15.
short CursesColour(int dos_colour);

// `text` broken into lines of at most `width` characters at blanks; a word longer than a line is
// cut.
std::vector<std::string> WrapWords(std::string_view text, int width);

}  // namespace tapir::platform
