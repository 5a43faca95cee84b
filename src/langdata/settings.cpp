#include "langdata/settings.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "langdata/text_file_reader.hpp"

namespace tapir::langdata {

namespace {

void LoadKeyTranslation(platform::FileService& files, const std::string& file_name,
                        KeyTranslation& keys) {
  keys.fill({});
  TextFileReader reader(files);
  if (!reader.Open(file_name)) return;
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
  // Lines past the twelfth are free text, but for an optional number row.
  texts.NumberRow = ShortString();
  constexpr std::string_view kNumberRow = "number row: ";
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine().str();
    if (line.compare(0, kNumberRow.size(), kNumberRow) == 0) {
      texts.NumberRow = ShortString(std::string_view(line).substr(kNumberRow.size()));
    }
  }
  reader.Close();
}

void LoadColors(platform::FileService& files, const std::string& file_name, ColorSettings& colors) {
  TextFileReader reader(files);
  if (!reader.Open(file_name)) return;
  const auto read_color = [&reader] { return static_cast<TextAttribute>(reader.ReadNumber()); };
  for (int i = 0; i < 2; ++i) reader.ReadLine();
  for (TextAttribute* color :
       {&colors.ScreenColor, &colors.LineColor, &colors.LineColorAfterErrors, &colors.TypedColor,
        &colors.ErrorColor, &colors.PanelColor, &colors.KeyboardColor}) {
    *color = read_color();
    reader.SkipLine();
  }
  reader.ReadLine();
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
    if (files.Open(name, file) == 0) file->Close();
  }
}

std::uint8_t TranslateKey(std::uint8_t ch, const KeyTranslation& keys) {
  for (const TranslationPair& pair : keys) {
    if (pair.Typed == ch) return pair.Meant;
  }
  return ch;
}

}  // namespace tapir::langdata
