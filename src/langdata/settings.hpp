#pragma once

#include <array>
#include <cstdint>
#include <string>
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

// A screen-text file's contents in its code page's bytes: what LoadSettings reads back into
// LanguageTexts (each text's first 255 bytes), and the free text of its comment lines.
struct ScreenTextFile {
  std::string_view title;                  // the language, named in line 1
  int code_page = 437;                     // named in line 1
  std::array<std::string_view, 4> labels;  // speed label, speed unit, rhythm label, errors label
  std::string_view layout_name;            // named in line 8
  std::array<std::string_view, 3> key_rows;
  std::string_view number_row;  // empty: the file has no number row line
};

// The bytes of the screen-text file (LANG.lng): three lines of comment, the four labels, two
// lines of comment, the three key rows and, when there is one, the number row's line; each line
// ended by CR LF.
std::string ScreenTextFileBytes(const ScreenTextFile& file);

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
