#pragma once

#include <cstdint>
#include <functional>
#include <optional>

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

}  // namespace tapir::screen
