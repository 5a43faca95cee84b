/*
 * Turns the layout names the user gave into key rows in the language's code page, then puts them
 * on the keyboard picture and into the key translation. LayoutFromEnvironment passes each name
 * through Resolve, which tries the built-in layouts first and then reads a file. A bad name, file
 * or key leaves through Refuse as a ProgramExit, so ApplyLayout, which runs on the finished
 * choice, has no errors to report.
 */
#include "langdata/layout_choice.hpp"

#include <memory>
#include <vector>

#include "langdata/layouts.hpp"
#include "platform/program_exit.hpp"

namespace tapir::langdata {

namespace {

[[noreturn]] void Refuse(const char* variable, const std::string& what) {
  throw ProgramExit(1, std::string("Tapir: ") + variable + ": " + what);
}

// The whole file, or nullopt with the system's error code.
std::optional<std::string> ReadWhole(platform::FileService& files, const std::string& name,
                                     int& error) {
  std::unique_ptr<platform::File> file;
  error = files.Open(name, file);
  if (error != 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    error = file->Read(buffer, sizeof buffer, got);
    if (error != 0) return std::nullopt;
    // A read that succeeds with no bytes marks the end of the file.
    if (got == 0) break;
    bytes.append(buffer, got);
    if (bytes.size() > (1u << 16)) break;  // a layout is a few lines; more is no layout file
  }
  file->Close();
  return bytes;
}

LayoutKeys Resolve(const char* variable, const std::string& value, platform::FileService& files,
                   const platform::CodePage& page) {
  ParsedLayout keys;
  // A built-in name wins over a file of the same name.
  if (const KeyLayout* built_in = FindLayout(value)) {
    for (std::size_t i = 0; i < 3; ++i) keys.rows[i] = built_in->rows[i];
    keys.number_row = built_in->number_row;
  } else {
    int error = 0;
    const std::optional<std::string> text = ReadWhole(files, value, error);
    if (!text) {
      std::string names;
      // Each name is added with a space before it; substr(1) below drops the first one.
      for (const KeyLayout& layout : BuiltInLayouts()) names += " " + std::string(layout.name);
      Refuse(variable, "\"" + value + "\" is no built-in layout (" + names.substr(1) +
                           ") and no readable layout file (error " + std::to_string(error) + ")");
    }
    std::string problem;
    const auto parsed = ParseLayoutFile(*text, problem);
    // Refuse throws, so the next line is reached only with a parsed layout.
    if (!parsed) Refuse(variable, "layout file \"" + value + "\": " + problem);
    keys = *parsed;
  }
  const auto in_page = [&](const std::u32string& row, const std::string& which) {
    std::string bytes;
    for (char32_t c : row) {
      // A result below 0x20, negative ones included, counts as a key the page lacks. Each key that
      // passes adds exactly one byte, so a key keeps its index in the row, which ApplyLayout needs
      // to pair keys.
      const int byte = page.FromUnicode(c);
      if (byte < 0x20) {
        Refuse(variable, "layout \"" + value + "\" has a key that code page " +
                             std::to_string(page.number) + " lacks (" + which + ")");
      }
      bytes.push_back(static_cast<char>(byte));
    }
    return ShortString(bytes);
  };
  LayoutKeys result;
  result.number_row = in_page(keys.number_row, "number row");
  for (std::size_t i = 0; i < 3; ++i) {
    result.rows[i] = in_page(keys.rows[i], "row " + std::to_string(i + 1));
  }
  return result;
}

}  // namespace

std::optional<LayoutChoice> LayoutFromEnvironment(platform::FileService& files,
                                                  const platform::CodePage& page,
                                                  const LayoutNames& names) {
  if (names.layout.empty()) {
    if (!names.keymap.empty()) {
      Refuse("TAPIR_KEYMAP",
             "names the machine's keymap, but TAPIR_LAYOUT names no layout to "
             "practise");
    }
    return std::nullopt;
  }
  LayoutChoice choice{Resolve("TAPIR_LAYOUT", names.layout, files, page), std::nullopt};
  if (!names.keymap.empty()) choice.keymap = Resolve("TAPIR_KEYMAP", names.keymap, files, page);
  return choice;
}

void ApplyLayout(const LayoutChoice& choice, LanguageTexts& texts, KeyTranslation& translation) {
  texts.KeyRows = choice.layout.rows;
  texts.NumberRow = choice.layout.number_row;
  if (!choice.keymap) return;
  std::vector<TranslationPair> pairs;
  const auto add = [&pairs](const ShortString& from, const ShortString& to) {
    // Index k is the same key in both rows. With keymap qwerty and layout dvorak, the second key
    // of the top row gives the pair w to comma, while the 1 key gives none. An empty number row on
    // either side ends the loop at once.
    for (std::size_t k = 0; k < from.size() && k < to.size(); ++k) {
      if (from[k] != to[k]) pairs.push_back({from[k], to[k]});
    }
  };
  add(choice.keymap->number_row, choice.layout.number_row);
  for (std::size_t i = 0; i < 3; ++i) add(choice.keymap->rows[i], choice.layout.rows[i]);
  // A Typed of 0 marks an unused slot. The language's pairs must be copied before the table is
  // cleared below; coming last, they are the first to be dropped when it is full.
  for (const TranslationPair& pair : translation) {
    if (pair.Typed != 0) pairs.push_back(pair);
  }
  translation = {};
  for (std::size_t p = 0; p < pairs.size() && p < translation.size(); ++p)
    translation[p] = pairs[p];
}

}  // namespace tapir::langdata
