#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/ports.hpp"
#include "platform/short_string.hpp"
#include "platform/text_attribute.hpp"

namespace tapir::langdata {

struct TranslationPair {
  std::uint8_t Typed = 0;  // 0 in a pair that holds no translation
  std::uint8_t Meant = 0;
};

// Pairs 1 to 100 of the key translation file, stored zero-based.
using KeyTranslation = std::array<TranslationPair, 100>;

struct LanguageTexts {
  ShortString SpeedLabel{"speed    :"};
  ShortString SpeedUnit{"sim/min"};
  ShortString RhythmLabel{"arrhytmic:"};
  ShortString ErrorsLabel{"errors   :"};
  // The three letter rows of the keyboard image, top to bottom (KeyRows 1 to 3, zero-based).
  std::array<ShortString, 3> KeyRows{"qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./"};
  // The 14 keys of the picture's number row, from the last line after line 12 of the screen-text
  // file that is "number row: " and those keys; empty: the picture's own "~1234567890-=\".
  ShortString NumberRow;
};

struct ColorSettings {
  TextAttribute ScreenColor = 7;
  TextAttribute LineColor = 15;
  TextAttribute LineColorAfterErrors = 11;
  TextAttribute TypedColor = 10;
  TextAttribute ErrorColor = 12;
  TextAttribute PanelColor = 12;
  TextAttribute KeyboardColor = 1;
  // Fingers 1 to 8, left little to right little, stored zero-based.
  std::array<TextAttribute, 8> FingerColor{10, 11, 10, 11, 10, 11, 10, 11};
  std::array<TextAttribute, 8> HomeKeyColor{10, 11, 10, 139, 138, 11, 10, 11};
};

// Reads file_base + ".trn", file_base + ".lng" and the colour file over the defaults; a file that
// cannot be opened leaves its part at the defaults, silently.
void LoadSettings(platform::FileService& files, std::string_view file_base,
                  std::string_view color_file, KeyTranslation& keys, LanguageTexts& texts,
                  ColorSettings& colors);

// Opens and closes each data file of the language (file_base + .alp, .gl4, .trn, .lng) and the
// colour file, so that one that is no regular file (see FileService::Open), or a name too long
// for the system, ends the program with status 1 before anything is done.
void CheckDataFiles(platform::FileService& files, std::string_view file_base,
                    std::string_view color_file);

// Returns what ch stands for; the first matching pair wins, no pair leaves ch unchanged.
std::uint8_t TranslateKey(std::uint8_t ch, const KeyTranslation& keys);

}  // namespace tapir::langdata
