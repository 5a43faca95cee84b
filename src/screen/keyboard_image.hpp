#pragma once

#include "langdata/settings.hpp"
#include "platform/console.hpp"

namespace tapir::screen {

inline constexpr int kKeyboardColumn = 10;
inline constexpr int kKeyboardRow = 8;

// Draws the keyboard picture when visible, else blanks rows 8 to 18 in ScreenColor. The cursor
// is put back; the attribute is left at KeyboardColor or ScreenColor.
void DrawKeyboard(platform::Console& console, bool keyboard_visible,
                  const langdata::LanguageTexts& texts, const langdata::ColorSettings& colors);

}  // namespace tapir::screen
