#include "langdata/settings.hpp"

#include <memory>
#include <string>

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

void LoadSettings(platform::FileService& files, const ShortString& language_name,
                  KeyTranslation& keys, LanguageTexts& texts, ColorSettings& colors) {
  LoadKeyTranslation(files, language_name.str() + ".trn", keys);
  LoadLanguageTexts(files, language_name.str() + ".lng", texts);
  LoadColors(files, "color.ini", colors);
}

void CheckDataFiles(platform::FileService& files, const ShortString& language_name) {
  const std::string base = language_name.str();
  for (const std::string& name :
       {base + ".alp", base + ".gl4", base + ".trn", base + ".lng", std::string("color.ini")}) {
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
