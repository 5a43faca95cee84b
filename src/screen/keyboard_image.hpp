#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "langdata/settings.hpp"
#include "platform/console.hpp"
#include "platform/text_attribute.hpp"
#include "platform/video_memory.hpp"

namespace tapir::screen {

inline constexpr int kKeyboardColumn = 10;
inline constexpr int kKeyboardRow = 8;

// Draws the keyboard picture when visible, else blanks rows 8 to 18 in ScreenColor. The cursor
// is put back; the attribute is left at KeyboardColor or ScreenColor.
void DrawKeyboard(platform::Console& console, bool keyboard_visible,
                  const langdata::LanguageTexts& texts, const langdata::ColorSettings& colors);

// Gives the three cells of every letter key of the picture (its letter rows and number row) the
// colour that colour_of gives for the key's character; a key it gives none for keeps its own.
void ColourKeys(platform::VideoMemory& video, const langdata::LanguageTexts& texts,
                const std::function<std::optional<TextAttribute>(std::uint8_t)>& colour_of);
// A key's record for the heat map: how often its letter was awaited and how often missed.
struct KeyErrors {
  std::uint32_t Keys = 0;
  std::uint32_t Wrong = 0;
};
// Per byte of the language's code page: the letter awaited.
using KeyErrorTable = std::array<KeyErrors, 256>;

// The row under the picture that holds the heat map's legend.
inline constexpr int kHeatLegendRow = 19;

// The colour of a key of the heat map by its share of wrong keys: under 2 %, under 5 %, under
// 10 %, from 10 %, and no key yet.
TextAttribute HeatColor(const KeyErrors& errors);

// Draws the picture as DrawKeyboard does, each letter key coloured by HeatColor of its letter in
// place of its finger's colour, and the legend on kHeatLegendRow. The cursor is put back.
void DrawKeyboardHeat(platform::Console& console, const langdata::LanguageTexts& texts,
                      const langdata::ColorSettings& colors, const KeyErrorTable& errors);

// Blanks the legend's row in ScreenColor.
void ClearHeatLegend(platform::Console& console, const langdata::ColorSettings& colors);

// A key of the picture as DrawKeyboard places it: the screen cell of its label, the label's byte
// and the finger that strikes it (0 = left little ... 7 = right little; none for a key the picture
// gives no finger).
struct PictureKey {
  int column = 0;
  int row = 0;
  std::uint8_t label = 0;
  std::optional<int> finger;
};

// The labelled keys of the picture: the three letter rows, then the number row's keys.
std::vector<PictureKey> PictureKeys(const langdata::LanguageTexts& texts);

}  // namespace tapir::screen
