// The shipped languages' files: each alphabet as its language writes it, in its code page; a
// table counted from at least a million letters (Norwegian and Romanian from all the text that
// Debian holds of them); the national keyboard rows and the panel labels in the language,
// aligned as the English ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/shipped_data.hpp"
#include "langdata/alphabet.hpp"
#include "langdata/code_page_setting.hpp"
#include "langdata/layouts.hpp"
#include "langdata/settings.hpp"
#include "platform/posix/posix_file_service.hpp"

namespace tapir::data_testing {
namespace {

// Holds the shipped files against a table of expected values, one row per language, and runs each
// row through three parameterized tests: the alphabet, the four-gram table and the screen texts.
// The tests pass nothing to one another; they share only the row, the base path built from its
// name and the file service. The order of a row's letters matters: position p of the alphabet and
// of the table is letters[p - 1], and position 0 is the blank. Bytes from the files are decoded
// through the language's code page before they are compared.
struct Language {
  const char* name;
  int code_page;
  std::u32string letters;
  const char* layout;
  std::array<std::u32string, 4> labels;
  std::u32string rare = U"";  // letters the corpus may lack
  std::int64_t minimum_letters = 1000000;
  std::u32string capitals = U"";  // letters whose capital is not the Unicode one, each before it
};

// Fields left out at the end of a row keep their defaults. A row that sets a later field must fill
// the ones before it, so "nob" gives an empty rare to reach its letter minimum, and "tur" repeats
// 1000000 to reach its capitals.
const Language kLanguages[] = {
    {"deu",
     437,
     U"abcdefghijklmnopqrstuvwxyzäöüß",
     "de",
     {U"Tempo    :", U"Anschl./min", U"Unruhe   :", U"Fehler   :"}},
    {"fra",
     437,
     U"abcdefghijklmnopqrstuvwxyzàâçéèêëîïôùûüÿ",
     "fr",
     {U"vitesse  :", U"car./min", U"irrégul. :", U"erreurs  :"},
     U"ÿ"},
    {"spa",
     437,
     U"abcdefghijklmnopqrstuvwxyzáéíñóúü",
     "es",
     {U"velocidad:", U"puls./min", U"irregular:", U"errores  :"}},
    {"ita",
     437,
     U"abcdefghijklmnopqrstuvwxyzàèéìòù",
     "it",
     {U"velocità :", U"batt./min", U"irregol. :", U"errori   :"}},
    {"por",
     850,
     U"abcdefghijklmnopqrstuvwxyzáàâãçéêíóôõú",
     "br",
     {U"velocid. :", U"toques/min", U"irregular:", U"erros    :"}},
    {"pol",
     852,
     U"abcdefghijklmnopqrstuvwxyząćęłńóśźż",
     "pl",
     {U"tempo    :", U"znaków/min", U"nierówn. :", U"błędy    :"}},
    {"rus",
     866,
     U"абвгдежзийклмнопрстуфхцчшщъыьэюяё",
     "ru",
     {U"скорость :", U"зн./мин", U"неровн.  :", U"ошибки   :"}},
    {"nld",
     850,
     U"abcdefghijklmnopqrstuvwxyz",
     "nl",
     {U"snelheid :", U"aansl./min", U"onregelm.:", U"fouten   :"}},
    {"swe",
     850,
     U"abcdefghijklmnopqrstuvwxyzåäö",
     "se",
     {U"hastighet:", U"tecken/min", U"ojämnhet :", U"fel      :"}},
    {"dan",
     850,
     U"abcdefghijklmnopqrstuvwxyzæøå",
     "dk",
     {U"hastighed:", U"tegn/min", U"ujævnhed :", U"fejl     :"}},
    {"nob",
     850,
     U"abcdefghijklmnopqrstuvwxyzæøå",
     "no",
     {U"hastighet:", U"tegn/min", U"ujevnhet :", U"feil     :"},
     U"",
     800000},
    {"fin",
     850,
     U"abcdefghijklmnopqrstuvwxyzäö",
     "fi",
     {U"nopeus   :", U"merkkiä/min", U"epätasa. :", U"virheet  :"}},
    {"ces",
     852,
     U"abcdefghijklmnopqrstuvwxyzáčďéěíňóřšťúůýž",
     "cz",
     {U"rychlost :", U"úhozů/min", U"nerovnom.:", U"chyby    :"}},
    {"hun",
     852,
     U"abcdefghijklmnopqrstuvwxyzáéíóöőúüű",
     "hu",
     {U"sebesség :", U"leütés/perc", U"egyenetl.:", U"hibák    :"}},
    {"ron",
     852,
     U"abcdefghijklmnopqrstuvwxyzăâîşţ",
     "ro",
     {U"viteză   :", U"taste/min", U"neregulat:", U"erori    :"},
     U"",
     480000},
    {"tur",
     857,
     U"abcçdefgğhıijklmnoöprsştuüvyz",
     "tr",
     {U"hız      :", U"vuruş/dak", U"düzensiz :", U"hatalar  :"},
     U"",
     1000000,
     U"iİ"},
    {"ell",
     737,
     U"αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋ",
     "gr",
     {U"ταχύτητα :", U"πλήκτ./λεπ", U"ανωμαλία :", U"λάθη     :"}},
    {"ukr",
     1125,
     U"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя",
     "ua",
     {U"швидкість:", U"зн./хв", U"нерівн.  :", U"помилки  :"}},
};

// Decodes byte by byte, since a character of these pages takes one byte. The result therefore has
// as many characters as the text has bytes, which makes its size usable as a column count.
std::u32string InPage(const platform::CodePage& page, const ShortString& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) out += page.ToUnicode(text[i]);
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Language. Without it a failing case would print the struct's raw bytes.
void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

class ShippedLanguage : public ::testing::TestWithParam<Language> {
 protected:
  // The path without an extension: the tests append ".alp" or ".gl4", while the code page and
  // settings loaders take it as it is.
  std::string Base() const { return DataDir() + "/" + GetParam().name; }
  platform::PosixFileService files_;
};

// Goes through the alphabet position by position, checking each capital on the way and the
// gathered letters at the end.
TEST_P(ShippedLanguage, AlphabetHoldsTheLanguagesLettersInItsCodePage) {
  const Language& language = GetParam();
  const platform::CodePage& page = langdata::LanguageCodePage(files_, Base());
  EXPECT_EQ(page.number, language.code_page);
  langdata::CheckLanguageEncoding(files_, Base(), page);  // no UTF-8 files
  langdata::Alphabet alphabet;
  ASSERT_TRUE(langdata::LoadAlphabet(files_, Base() + ".alp", alphabet));
  ASSERT_EQ(alphabet.Count, language.letters.size());
  std::u32string letters;
  // Positions count from 1 here, as slot 0 belongs to the blank.
  for (int p = 1; p <= alphabet.Count; ++p) {
    letters += page.ToUnicode(alphabet.Letters[p].Letter);
    // The first character of each line is the capital, where the page has one (Σ for σ and ς,
    // and in Turkish I for ı, İ for i).
    const char32_t letter = letters.back();
    // The string holds pairs, the letter and then its capital: for "iİ" the letter i is found at 0
    // and its capital read at 1. Turkish ı is not in it and falls to Upper, which gives I. Only
    // small letters are looked up, so a capital in the string is never taken for the start of a
    // pair.
    const std::size_t special = language.capitals.find(letter);
    const char32_t expected =
        special != std::u32string::npos ? language.capitals[special + 1] : Upper(letter);
    // A code below 0x20 from FromUnicode is taken to mean that the page lacks the capital, and the
    // letter must then stand for itself. Page 437 has no Ÿ, for example, so the French ÿ is
    // expected twice on its line.
    const char32_t capital = page.ToUnicode(alphabet.Letters[p].FirstChar);
    EXPECT_EQ(ToUtf8(std::u32string(1, capital)),
              ToUtf8(std::u32string(1, page.FromUnicode(expected) >= 0x20 ? expected : letter)))
        << ToUtf8(letters);
  }
  // Compares the order as well as the set, because the table's records are numbered by these
  // positions.
  EXPECT_EQ(ToUtf8(letters), ToUtf8(language.letters));
}

// Sums the whole table once, by the last character of each window, and judges the totals
// afterwards.
TEST_P(ShippedLanguage, TableIsCountedFromAMillionLettersOfText) {
  const std::string bytes = ReadBytes(Base() + ".gl4");
  // One more than the letters, for the blank: the 30 German letters give 31 positions.
  const unsigned n = static_cast<unsigned>(GetParam().letters.size()) + 1;
  // Fatal on purpose, since the loops below index the counts by record number and need a table
  // made for exactly n positions.
  ASSERT_EQ(bytes.size(), TableBytes(n));
  const std::vector<std::int32_t> counts = DecodeCounts(bytes);
  // A negative count would lower the sums below and could hide another error in them.
  EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](std::int32_t c) { return c >= 0; }));
  std::int64_t letters = 0;
  std::int64_t doubled_spaces = 0;
  std::vector<std::int64_t> per_letter(n, 0);
  for (unsigned a = 0; a < n; ++a) {
    for (unsigned b = 0; b < n; ++b) {
      for (unsigned c = 0; c < n; ++c) {
        for (unsigned x = 0; x < n; ++x) {
          const std::int32_t count = counts[RecordNumber(n, a, b, c, x)];
          // Only the last character of a window is counted, so a letter that lies in four
          // overlapping windows adds one and not four.
          if (x != 0) letters += count;
          per_letter[x] += count;
          // Two blanks at the end of a window would mean that a run of blanks was not reduced to
          // one.
          if (c == 0 && x == 0) doubled_spaces += count;
        }
      }
    }
  }
  EXPECT_GE(letters, GetParam().minimum_letters);
  EXPECT_EQ(doubled_spaces, 0);
  // Every letter of the alphabet occurs in the text, but for the rare ones (ÿ in French names).
  for (unsigned p = 1; p < n; ++p) {
    // Positions start at 1 and the string at 0, hence p - 1.
    if (GetParam().rare.find(GetParam().letters[p - 1]) != std::u32string::npos) continue;
    EXPECT_GT(per_letter[p], 0) << "position " << p;
  }
}

TEST_P(ShippedLanguage, ScreenTextsHoldTheNationalLayoutAndLabelsInTheLanguage) {
  const Language& language = GetParam();
  // The page is looked up by the row's number, not read from the files, so the texts are held
  // against the expected encoding.
  const platform::CodePage& page = *platform::FindCodePage(language.code_page);
  langdata::KeyTranslation translation{};
  langdata::LanguageTexts texts;
  langdata::ColorSettings colors;
  // One call fills the key translation, the texts and the colours; only the texts are examined
  // here.
  langdata::LoadSettings(files_, Base(), DataDir() + "/color.ini", translation, texts, colors);
  const langdata::KeyLayout* layout = langdata::FindLayout(language.layout);
  // Must stop the test, as the layout is dereferenced below.
  ASSERT_NE(layout, nullptr);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ToUtf8(InPage(page, texts.KeyRows[i])), ToUtf8(layout->rows[i])) << "row " << i;
    EXPECT_EQ(texts.KeyRows[i].size(), langdata::kKeysPerRow[i]);
  }
  EXPECT_EQ(ToUtf8(InPage(page, texts.NumberRow)), ToUtf8(layout->number_row));
  EXPECT_EQ(texts.NumberRow.size(), langdata::kNumberRowKeys);
  // In the order of the row's labels: speed, its unit, rhythm, errors. The comparison goes by
  // index.
  const std::u32string labels[4] = {InPage(page, texts.SpeedLabel), InPage(page, texts.SpeedUnit),
                                    InPage(page, texts.RhythmLabel),
                                    InPage(page, texts.ErrorsLabel)};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(ToUtf8(labels[i]), ToUtf8(language.labels[i]));
  // Aligned as the English ones: ten characters, the colon last.
  for (std::size_t i : {0u, 2u, 3u}) {
    EXPECT_EQ(labels[i].size(), 10u) << ToUtf8(labels[i]);
    EXPECT_EQ(labels[i].back(), U':');
  }
}

// Names each case by its language code instead of a running number. GoogleTest needs these names
// unique and free of punctuation, so a new row's name must be too.
INSTANTIATE_TEST_SUITE_P(ShippedLanguages, ShippedLanguage, ::testing::ValuesIn(kLanguages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tapir::data_testing
