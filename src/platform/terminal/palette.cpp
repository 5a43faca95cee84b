/*
 * Turns a DOS attribute byte into a curses pair and attributes, and lists the pairs curses has to
 * define for that. Palette::For settles the foreground count, the packing and the colour numbering
 * once. Style and Pairs then both number through PairOf, so a cell's pair is the one Pairs lists
 * with its colours.
 */
#include "platform/terminal/palette.hpp"

namespace tapir::platform {

short CursesColour(int dos_colour) {
  // Swaps bits 0 and 2 and keeps bit 1: DOS 6 (binary 110) becomes 3 (binary 011).
  const int rgb = ((dos_colour & 1) << 2) | (dos_colour & 2) | ((dos_colour & 4) >> 2);
  return static_cast<short>(rgb | (dos_colour & 8));
}

Palette Palette::For(int colours, int pairs, bool terminal_palette) {
  // Curses reports 2^24 colours for a terminal that takes direct RGB values.
  constexpr int kDirectColours = 1 << 24;
  if (colours >= 16 && pairs >= 16 * 8) {
    Numbering numbering = Numbering::kTerminal;
    if (!terminal_palette && colours >= kDirectColours) {
      numbering = Numbering::kDirect;
    } else if (!terminal_palette && colours >= 256) {
      numbering = Numbering::kXterm256;
    }
    // Numbering all 128 combinations from 1 takes 129 pairs; with exactly 128, one of them must
    // use pair 0.
    return Palette(16, pairs < 16 * 8 + 1, numbering);
  }
  if (colours >= 8 && pairs >= 8 * 8) return Palette(8, pairs < 8 * 8 + 1, Numbering::kTerminal);
  return Palette(0, false, Numbering::kTerminal);
}

int Palette::Colour(int dos_colour) const {
  switch (numbering_) {
    case Numbering::kDirect:
      return kPcColourRgb[dos_colour & 15];
    case Numbering::kXterm256:
      return kPcColourXterm256[dos_colour & 15];
    case Numbering::kTerminal:
      break;
  }
  return CursesColour(dos_colour);
}

short Palette::PairOf(int foreground, int background) const {
  // The XOR reverses the order within each group of eight, so numbers stay unique and below the
  // pair count. With 16 foregrounds, 14 on 1 is index 30: pair 25 packed, 31 otherwise.
  const int index = background * foregrounds_ + foreground;
  // Packed, index 7 (light grey on black) and index 0 trade places.
  return static_cast<short>(packed_ ? index ^ 7 : index + 1);
}

std::vector<Palette::PairColours> Palette::Pairs() const {
  std::vector<PairColours> pairs;
  for (int background = 0; background < 8 && foregrounds_ > 0; ++background) {
    for (int foreground = 0; foreground < foregrounds_; ++foreground) {
      const short pair = PairOf(foreground, background);
      if (pair == 0) continue;
      pairs.push_back({pair, Colour(foreground), Colour(background)});
    }
  }
  return pairs;
}

CellStyle Palette::Style(TextAttribute attribute) const {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (foregrounds_ == 16) {
    style.pair = PairOf(foreground, background);
  } else {
    style.bold = (foreground & 8) != 0;
    if (foregrounds_ == 8) {
      style.pair = PairOf(foreground & 7, background);
    } else {
      // Without colours every background but black turns into reverse, so 0x70 and 0x17 look
      // alike.
      style.reverse = background != 0;
    }
  }
  return style;
}

}  // namespace tapir::platform
