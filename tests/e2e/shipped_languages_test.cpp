// Each shipped language on the running trainer: its own letters on the practice line, typed as
// UTF-8 (Romanian's as its keyboards type them), a wrong letter marked, and its national keyboard
// rows on the picture.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "e2e/language_screen.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

// Runs one test for each entry of a language table against the data directory, with the language's
// name as the program's argument. The test waits for a practice line made of the entry's letters,
// compares the keyboard picture, sends one wrong letter and then the whole line, and finally reads
// the error count under the language's own label. What is sent passes through the entry's
// substitutions, while what is expected on the screen stays in the table's letters.
struct Language {
  const char* name;
  std::u32string letters;
  std::array<std::u32string, 3> rows;
  std::u32string errors_label;
  std::u32string number_row;
  // Letters the keyboard types as other characters, pairwise: the letter, then what is typed.
  std::u32string typed_as = U"";
};

// Swaps each letter that starts a pair for the one after it; empty pairs leave the text unchanged.
// The search goes on after a swap, so a typed character must not also be the letter of a later
// pair. Writing i + 1 < size avoids the wrap-around that size - 1 would have on an empty string.
std::u32string TypedAs(std::u32string text, const std::u32string& pairs) {
  for (char32_t& c : text) {
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (c == pairs[i]) c = pairs[i + 1];
    }
  }
  return text;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Language. Failures then show the name and not the raw bytes of the struct.
void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// The order of letters matters at the end: the last one serves as the wrong letter and the one
// before it as its substitute, so the two must differ. Error labels are padded to ten characters,
// colon included, which the panel check counts on.
const Language kLanguages[] = {
    {"deu",
     U"abcdefghijklmnopqrstuvwxyzäöüß",
     {U"qwertzuiopü+", U"asdfghjklöä", U"yxcvbnm,.-"},
     U"Fehler   :",
     U"^1234567890ß`#"},
    {"fra",
     U"abcdefghijklmnopqrstuvwxyzàâçéèêëîïôùûüÿ",
     {U"azertyuiop^$", U"qsdfghjklmù", U"wxcvbn,;:!"},
     U"erreurs  :",
     U"²&é\"'(-è_çà)=*"},
    {"spa",
     U"abcdefghijklmnopqrstuvwxyzáéíñóúü",
     {U"qwertyuiop`+", U"asdfghjklñ'", U"zxcvbnm,.-"},
     U"errores  :",
     U"º1234567890'¡ç"},
    {"ita",
     U"abcdefghijklmnopqrstuvwxyzàèéìòù",
     {U"qwertyuiopè+", U"asdfghjklòà", U"zxcvbnm,.-"},
     U"errori   :",
     U"\\1234567890'ìù"},
    {"por",
     U"abcdefghijklmnopqrstuvwxyzáàâãçéêíóôõú",
     {U"qwertyuiop´[", U"asdfghjklç~", U"zxcvbnm,.;"},
     U"erros    :",
     U"'1234567890-=]"},
    {"pol",
     U"abcdefghijklmnopqrstuvwxyząćęłńóśźż",
     {U"qwertyuiop[]", U"asdfghjkl;'", U"zxcvbnm,./"},
     U"błędy    :",
     U"`1234567890-=\\"},
    {"rus",
     U"абвгдежзийклмнопрстуфхцчшщъыьэюяё",
     {U"йцукенгшщзхъ", U"фывапролджэ", U"ячсмитьбю."},
     U"ошибки   :",
     U"ё1234567890-=\\"},
    {"nld",
     U"abcdefghijklmnopqrstuvwxyz",
     {U"qwertyuiop¨*", U"asdfghjkl+´", U"zxcvbnm,.-"},
     U"fouten   :",
     U"@1234567890/°<"},
    {"swe",
     U"abcdefghijklmnopqrstuvwxyzåäö",
     {U"qwertyuiopå¨", U"asdfghjklöä", U"zxcvbnm,.-"},
     U"fel      :",
     U"§1234567890+´'"},
    {"dan",
     U"abcdefghijklmnopqrstuvwxyzæøå",
     {U"qwertyuiopå¨", U"asdfghjklæø", U"zxcvbnm,.-"},
     U"fejl     :",
     U"½1234567890+´'"},
    {"nob",
     U"abcdefghijklmnopqrstuvwxyzæøå",
     {U"qwertyuiopå¨", U"asdfghjkløæ", U"zxcvbnm,.-"},
     U"feil     :",
     U"|1234567890+\\'"},
    {"fin",
     U"abcdefghijklmnopqrstuvwxyzäö",
     {U"qwertyuiopå¨", U"asdfghjklöä", U"zxcvbnm,.-"},
     U"virheet  :",
     U"§1234567890+´'"},
    {"ces",
     U"abcdefghijklmnopqrstuvwxyzáčďéěíňóřšťúůýž",
     {U"qwertzuiopú)", U"asdfghjklů§", U"yxcvbnm,.-"},
     U"chyby    :",
     U";+ěščřžýáíé=´¨"},
    {"hun",
     U"abcdefghijklmnopqrstuvwxyzáéíóöőúüű",
     {U"qwertzuiopőú", U"asdfghjkléá", U"yxcvbnm,.-"},
     U"hibák    :",
     U"0123456789öüóű"},
    {"ron",
     U"abcdefghijklmnopqrstuvwxyzăâîşţ",
     {U"qwertyuiopăî", U"asdfghjklşţ", U"zxcvbnm,./"},
     U"erori    :",
     U"`1234567890-=â",
     U"şșţț"},
    {"tur",
     U"abcçdefgğhıijklmnoöprsştuüvyz",
     {U"qwertyuıopğü", U"asdfghjklşi", U"zxcvbnmöç."},
     U"hatalar  :",
     U"\"1234567890*-,"},
    {"ell",
     U"αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋ",
     {U";ςερτυθιοπ[]", U"ασδφγηξκλ''", U"ζχψωβνμ,./"},
     U"λάθη     :",
     U"`1234567890-=\\"},
    {"ukr",
     U"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя",
     {U"йцукенгшщзхї", U"фівапролджє", U"ячсмитьбю."},
     U"помилки  :",
     U"'1234567890-=ґ"},
};

class ShippedLanguageE2e : public ::testing::TestWithParam<Language> {};

TEST_P(ShippedLanguageE2e, ShowsTakesAndMarksTheLanguagesLetters) {
  const Language& language = GetParam();
  SessionOptions options;
  options.args = {language.name};
  options.dir = TAPIR_DATA_DIR;
  PtySession s(TrainerBinary(), options);
  // The blank is added because practice lines hold spaces between the letters.
  const std::u32string line = WaitForLetterLine(s, language.letters + U" ");
  ASSERT_FALSE(line.empty());
  EXPECT_TRUE(KeyRowsShown(s, language.rows, language.number_row));

  // A letter of the language's own that is not the awaited one, typed as UTF-8, is wrong.
  char32_t wrong = language.letters.back();
  // Only the first character counts, as the wrong letter is typed at position 1. If a German line
  // starts with ß, ü is sent instead.
  if (wrong == line[0]) wrong = language.letters[language.letters.size() - 2];
  // For Romanian this sends ț, while the cell must show ţ, the form the language's files use.
  s.Send(Utf8(TypedAs(std::u32string(1, wrong), language.typed_as)));
  ASSERT_TRUE(s.WaitFor("the wrong letter in red in its cell",
                        [&] { return s.At(1, 2) == CellOf(wrong, 12) && s.CursorColumn() == 1; }));
  // The cursor is still at column 1, so the line is sent from its first letter, which replaces the
  // red one.
  s.Send(Utf8(TypedAs(line, language.typed_as)));
  ASSERT_TRUE(WaitForLetterEcho(s, line, kLineLength));
  ExpectColors(s, 2, 1, kLineLength, 10);
  // Index 29 is column 30, where the panel starts; 12 characters are the ten of the label plus "
  // 1". The row is cut by characters, not bytes, since labels such as "błędy    :" take more bytes
  // than columns.
  EXPECT_EQ(Utf8(s.RowChars(6).substr(29, 12)), Utf8(language.errors_label + U" 1"));
}

// Names each test after its language. GoogleTest requires these names to be unique and made of
// letters, digits or underscores, which binds the name of a new table entry too.
INSTANTIATE_TEST_SUITE_P(ShippedLanguages, ShippedLanguageE2e, ::testing::ValuesIn(kLanguages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tapir::e2e
