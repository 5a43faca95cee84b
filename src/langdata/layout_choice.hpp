#pragma once

#include <array>
#include <optional>
#include <string>

#include "langdata/settings.hpp"
#include "platform/code_page.hpp"
#include "platform/ports.hpp"
#include "platform/short_string.hpp"

namespace tapir::langdata {

// Another keyboard layout for any language: the picture shows its letter rows instead of the
// language's, and, when the machine's own keymap is named as well, each key typed is taken for
// the letter of the practised layout on the same key.
struct LayoutKeys {
  ShortString number_row;  // empty when the layout gives none
  std::array<ShortString, 3> rows;
};

struct LayoutChoice {
  LayoutKeys layout;  // in the language's code page
  // The machine's keymap, when keys are to be translated to the layout's.
  std::optional<LayoutKeys> keymap;
};

// The values of TAPIR_LAYOUT and TAPIR_KEYMAP, empty when not set; main reads them once.
struct LayoutNames {
  std::string layout;
  std::string keymap;
};

// The layout that names.layout gives and the machine's keymap that names.keymap gives (a built-in
// layout's name or a layout file each), or nullopt when no layout is named. An unknown name, a
// file that cannot be read or is no layout, or a key the code page lacks ends the program with
// status 1 and a message naming the variable. A keymap alone is an error too.
std::optional<LayoutChoice> LayoutFromEnvironment(platform::FileService& files,
                                                  const platform::CodePage& page,
                                                  const LayoutNames& names);

// Puts the layout's rows on the picture (its number row too, or the picture's own when it has
// none) and, with a keymap, puts in front of the translation pairs one pair for every key whose
// keymap character differs from the layout's (at most 100 pairs in all; the language's own pairs
// come after).
void ApplyLayout(const LayoutChoice& choice, LanguageTexts& texts, KeyTranslation& translation);

}  // namespace tapir::langdata
