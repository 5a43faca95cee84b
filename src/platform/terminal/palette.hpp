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

}  // namespace tapir::platform
