#pragma once

#include <vector>

#include "platform/text_attribute.hpp"

// DOS text attributes to curses colour pairs. Nothing here calls curses, so it is tested directly.
namespace tapir::platform {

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
// would not fit beside pair 0, light grey on black takes pair 0, which the terminal is to
// set to those colours.
// The 16 colours are the PC text screen's own where the terminal can show them: their RGB
// values on a direct-colour terminal, the nearest of xterm's 256-colour cube and grey ramp on
// a 256-colour one. Elsewhere, or when asked, they are the terminal's own first 16 colours,
// whatever its palette makes of them.
class Palette {
 public:
  struct PairColours {
    short pair;
    int foreground;  // curses colour numbers
    int background;
  };

  // How the 16 colours are numbered for curses.
  enum class Numbering {
    kTerminal,  // the terminal's colours 0-15
    kXterm256,  // xterm's 256-colour cube and grey ramp, nearest to the PC colours
    kDirect,    // 0xRRGGBB, the PC colours exactly
  };

  // `terminal_palette` keeps the terminal's own 16 colours however many it has.
  static Palette For(int colours, int pairs, bool terminal_palette = false);

  // Foreground colours told apart by colour: 16, 8 or 0.
  int Foregrounds() const { return foregrounds_; }
  Numbering Numbers() const { return numbering_; }
  // The curses colour number of a DOS colour 0-15 (the bright ones 8-15).
  int Colour(int dos_colour) const;
  // The pairs to define with init_pair, pair 0 never among them.
  std::vector<PairColours> Pairs() const;
  CellStyle Style(TextAttribute attribute) const;

 private:
  Palette(int foregrounds, bool packed, Numbering numbering)
      : foregrounds_(foregrounds), packed_(packed), numbering_(numbering) {}
  short PairOf(int foreground, int background) const;

  int foregrounds_;
  bool packed_;
  Numbering numbering_;
};

// The RGB values of the PC text screen's 16 colours, 0xRRGGBB, by DOS colour number.
inline constexpr int kPcColourRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The xterm 256-colour index nearest to each PC colour: black and white are exact, the others
// the cube's 0xAF for 0xAA and 0x5F for 0x55, light grey and dark grey the ramp's 0xA8 and 0x58.
inline constexpr int kPcColourXterm256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                              240, 63, 83, 87, 203, 207, 227, 231};

// The curses colour number of a DOS colour 0-15 (DOS orders blue, green, red as bits 0, 1, 2;
// curses orders them red, green, blue), bright colours 8-15.
short CursesColour(int dos_colour);

}  // namespace tapir::platform
