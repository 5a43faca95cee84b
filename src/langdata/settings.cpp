/*
 * Fills the key translation, the screen texts and the colours from three text files, and applies
 * the translation to single keys. LoadSettings runs one loader per file, each reading through its
 * own TextFileReader in the fixed line order of its format. A file that does not open makes its
 * loader return early, which is how defaults survive. CheckDataFiles opens the same files, and the
 * alphabet and table besides, without reading them.
 */
#include "langdata/settings.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "langdata/layouts.hpp"
#include "langdata/text_file_reader.hpp"
#include "platform/program_exit.hpp"

namespace tapir::langdata {

namespace {

// The keys of a line "number row: " (in any case) followed by exactly the row's 14 keys, none of
// them a control byte; nullopt for any other line, free text included.
std::optional<std::string_view> NumberRowKeys(std::string_view line) {
  constexpr std::string_view kMarker = "number row: ";
  // The marker's 12 characters and the 14 keys make 26, and no other length passes. The test also
  // keeps the indexing in the loop below inside the line.
  if (line.size() != kMarker.size() + kNumberRowKeys) return std::nullopt;
  for (std::size_t i = 0; i < kMarker.size(); ++i) {
    const char c = line[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kMarker[i]) {
      return std::nullopt;
    }
  }
  const std::string_view keys = line.substr(kMarker.size());
  for (char c : keys) {
    // Where char is signed, a byte of 128 or more would compare as negative without the cast and
    // be refused as a control byte.
    if (static_cast<unsigned char>(c) < ' ') return std::nullopt;
  }
  // The result is a view into the caller's line and is valid only as long as that text.
  return keys;
}

void LoadKeyTranslation(platform::FileService& files, const std::string& file_name,
                        KeyTranslation& keys) {
  // Clearing comes before the open, so that a missing file leaves no translation at all and a
  // short one leaves the remaining pairs at 0.
  keys.fill({});
  TextFileReader reader(files);
  if (!reader.Open(file_name)) return;
  // A line gives its first byte as Typed and its second as Meant; the rest is ignored. Asking
  // AtEnd first matters because ReadChar answers 26 at the end, which would otherwise be stored as
  // a pair.
  for (std::size_t p = 0; p < keys.size() && !reader.AtEnd(); ++p) {
    keys[p].Typed = reader.ReadChar();
    keys[p].Meant = reader.ReadChar();
    reader.SkipLine();
  }
  reader.Close();
}

void LoadLanguageTexts(platform::FileService& files, const std::string& file_name,
                       LanguageTexts& texts) {
  TextFileReader reader(files);
  if (!reader.Open(file_name)) return;
  for (int i = 0; i < 3; ++i) reader.ReadLine();
  texts.SpeedLabel = reader.ReadLine();
  texts.SpeedUnit = reader.ReadLine();
  texts.RhythmLabel = reader.ReadLine();
  texts.ErrorsLabel = reader.ReadLine();
  for (int i = 0; i < 2; ++i) reader.ReadLine();
  for (ShortString& row : texts.KeyRows) row = reader.ReadLine();
  // Lines past the twelfth are free text, but for an optional number row (the last one given);
  // a line feed alone also ends a line there.
  texts.NumberRow = ShortString();
  while (!reader.AtEnd()) {
    const ShortString text = reader.ReadLine();
    // ReadLine splits at CR only, so a text with bare line feeds arrives as one string and is cut
    // up here.
    for (std::string_view line = text.view(); !line.empty();) {
      const std::size_t end = std::min(line.find('\n'), line.size());
      if (const auto keys = NumberRowKeys(line.substr(0, end))) texts.NumberRow = *keys;
      // The min covers a last piece without a line feed: for "x\ny", 2 characters go first, then 1
      // and not 2, which empties the view and ends the loop.
      line.remove_prefix(std::min(end + 1, line.size()));
    }
  }
  reader.Close();
}

void LoadColors(platform::FileService& files, const std::string& file_name, ColorSettings& colors) {
  TextFileReader reader(files);
  if (!reader.Open(file_name)) return;
  const auto read_color = [&reader] { return static_cast<TextAttribute>(reader.ReadNumber()); };
  for (int i = 0; i < 2; ++i) reader.ReadLine();
  // The order of this list is the order in the file: seven lines after the two passed over, each
  // with one number and free text behind it.
  for (TextAttribute* color :
       {&colors.ScreenColor, &colors.LineColor, &colors.LineColorAfterErrors, &colors.TypedColor,
        &colors.ErrorColor, &colors.PanelColor, &colors.KeyboardColor}) {
    *color = read_color();
    reader.SkipLine();
  }
  reader.ReadLine();
  // Eight lines, one per finger, hold two numbers each. The finger's colour must be read before
  // the home key's, as they stand in that order.
  for (std::size_t k = 0; k < colors.FingerColor.size(); ++k) {
    colors.FingerColor[k] = read_color();
    colors.HomeKeyColor[k] = read_color();
    reader.SkipLine();
  }
  reader.Close();
}

}  // namespace

void LoadSettings(platform::FileService& files, std::string_view file_base,
                  std::string_view color_file, KeyTranslation& keys, LanguageTexts& texts,
                  ColorSettings& colors) {
  LoadKeyTranslation(files, std::string(file_base) + ".trn", keys);
  LoadLanguageTexts(files, std::string(file_base) + ".lng", texts);
  LoadColors(files, std::string(color_file), colors);
}

void CheckDataFiles(platform::FileService& files, std::string_view file_base,
                    std::string_view color_file) {
  const std::string base(file_base);
  for (const std::string& name :
       {base + ".alp", base + ".gl4", base + ".trn", base + ".lng", std::string(color_file)}) {
    std::unique_ptr<platform::File> file;
    // Other error codes, such as that of a missing file, pass without a word; LoadSettings then
    // falls back to the defaults.
    const int error = files.Open(name, file);
    if (error == 0) file->Close();
    // The loaders take a file that fails to open for missing: a name too long would be told as a
    // missing table.
    if (error == ENAMETOOLONG) {
      throw ProgramExit(1, "Tapir: \"" + name + "\" cannot be opened: " + std::strerror(error));
    }
  }
}

std::uint8_t TranslateKey(std::uint8_t ch, const KeyTranslation& keys) {
  // The result is not looked up again, so the pairs a to b and b to a swap two keys. A ch of 0
  // matches an empty pair and comes back as 0.
  for (const TranslationPair& pair : keys) {
    if (pair.Typed == ch) return pair.Meant;
  }
  return ch;
}

}  // namespace tapir::langdata
