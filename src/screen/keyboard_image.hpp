#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "langdata/settings.hpp"
#include "platform/console.hpp"

namespace tapir::screen {

inline constexpr int kKeyboardColumn = 10;
inline constexpr int kKeyboardRow = 8;

// Draws the keyboard picture when visible, else blanks rows 8 to 18 in ScreenColor. The cursor
// is put back; the attribute is left at KeyboardColor or ScreenColor.
void DrawKeyboard(platform::Console& console, bool keyboard_visible,
                  const langdata::LanguageTexts& texts, const langdata::ColorSettings& colors);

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
