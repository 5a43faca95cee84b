/*
 * Paints a picture of a keyboard, relabels it with a language's own key texts and colours its keys
 * by finger, by error rate or by a caller's choice. The picture is a table of code page 437 bytes
 * built at compile time, and two smaller tables say where its letter keys and finger colours lie.
 * DrawPicture lays down characters first and colours afterwards; the heat map then recolours the
 * letter keys on top. Offsets count from 0 within a picture row and become screen cells by adding
 * kKeyboardColumn and kKeyboardRow. The tables and the picture must agree, so moving a key means
 * changing them together.
 */
#include "screen/keyboard_image.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/cp437.hpp"
#include "platform/utf8.hpp"
#include "screen/cells.hpp"

namespace tapir::screen {

namespace {

// From row 8 and column 10 the picture covers rows 8 to 18 and columns 10 to 70.
constexpr int kPictureRows = 11;
constexpr int kPictureWidth = 61;

using PictureRow = std::array<std::uint8_t, kPictureWidth>;

// A box-drawing character of the picture as its code page 437 byte.
consteval std::uint8_t BoxByte(char32_t code_point) {
  const int byte = platform::UnicodeToCp437(code_point);
  // A throw reached during constant evaluation is a compile error, so a character without a byte
  // stops the build.
  if (byte < 0) throw "no code page 437 character";
  return static_cast<std::uint8_t>(byte);
}

// Turns a picture row written in UTF-8 into its 61 code page 437 bytes; a row of any other
// length, or with other non-ASCII characters, does not compile.
consteval PictureRow Cp437Row(std::string_view utf8) {
  PictureRow row{};
  std::size_t out = 0;
  // Here i counts UTF-8 bytes and out counts characters: a box-drawing character moves i by 3 but
  // out by 1.
  for (std::size_t i = 0; i < utf8.size(); ++out) {
    // Checked before the store, so a row that is too long is reported rather than written past the
    // array.
    if (out == row.size()) throw "picture row longer than 61 characters";
    const platform::Utf8Decoded decoded = platform::DecodeUtf8(utf8.substr(i));
    if (decoded.status != platform::Utf8Decoded::Status::kOk) throw "picture row not UTF-8";
    // A one-byte sequence is ASCII, whose printable characters have the same value in code page
    // 437, so it needs no lookup.
    row[out] = decoded.length == 1 ? static_cast<std::uint8_t>(decoded.code_point)
                                   : BoxByte(decoded.code_point);
    i += decoded.length;
  }
  if (out != row.size()) throw "picture row shorter than 61 characters";
  return row;
}

// clang-format off
constexpr std::array<PictureRow, kPictureRows> kKeyboardPicture = {
    Cp437Row("┌───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┐"),
    Cp437Row("│ ~ │ 1 │ 2 │ 3 │ 4 │ 5 │ 6 │ 7 │ 8 │ 9 │ 0 │ - │ = │ \\ │<──│"),
    Cp437Row("├───┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴───┤"),
    Cp437Row("│ Tab │ q │ w │ e │ r │ t │ y │ u │ i │ o │ p │ [ │ ] │     │"),
    Cp437Row("├─────┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┘     │"),
    Cp437Row("│ Caps │ a │ s │ d │ f │ g │ h │ j │ k │ l │ ; │ ' │    <──┘│"),
    Cp437Row("├──────┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴────────┤"),
    Cp437Row("│ Shift  │ z │ x │ c │ v │ b │ n │ m │ , │ . │ / │ Shift    │"),
    Cp437Row("├────┬───┴─┬─┴──┬┴───┴───┴───┴───┴───┴──┬┴───┼───┴┬────┬────┤"),
    Cp437Row("│Ctrl│     │Alt │                       │ Alt│    │    │Ctrl│"),
    Cp437Row("└────┴─────┴────┴───────────────────────┴────┴────┴────┴────┘"),
};
// clang-format on

// The three letter rows: picture row, offset of key 1, number of keys (key k at first + 4(k-1)).
struct LetterRow {
  int picture_row;
  int first_offset;
  int keys;
};
// The labels stand at offsets 8 to 52, 9 to 49 and 11 to 47, four apart; the rows are shifted
// against each other as on a real keyboard.
constexpr LetterRow kLetterRows[3] = {{3, 8, 12}, {5, 9, 11}, {7, 11, 10}};
constexpr std::size_t kNumberKeys = 14;

// One run of three cells coloured for a finger (0 = left little ... 7 = right little).
struct FingerRun {
  std::uint8_t picture_row;
  // First of the three cells; the key's label is in the middle one, at offset + 1.
  std::uint8_t offset;
  std::uint8_t finger;
  // Picks HomeKeyColor over FingerColor. One run per finger has it set, all of them in picture row
  // 5.
  bool home;
};
// clang-format off
constexpr FingerRun kFingerRuns[] = {
    {1, 5, 0, false}, {1, 9, 0, false}, {3, 7, 0, false}, {7, 10, 0, false}, {5, 8, 0, true},
    {1, 13, 1, false}, {3, 11, 1, false}, {7, 14, 1, false}, {5, 12, 1, true},
    {1, 17, 2, false}, {3, 15, 2, false}, {7, 18, 2, false}, {5, 16, 2, true},
    {1, 21, 3, false}, {1, 25, 3, false}, {3, 19, 3, false}, {3, 23, 3, false},
    {5, 24, 3, false}, {7, 22, 3, false}, {7, 26, 3, false}, {5, 20, 3, true},
    {1, 29, 4, false}, {1, 33, 4, false}, {3, 27, 4, false}, {3, 31, 4, false},
    {5, 28, 4, false}, {7, 30, 4, false}, {7, 34, 4, false}, {5, 32, 4, true},
    {1, 37, 5, false}, {3, 35, 5, false}, {7, 38, 5, false}, {5, 36, 5, true},
    {1, 41, 6, false}, {3, 39, 6, false}, {7, 42, 6, false}, {5, 40, 6, true},
    {1, 45, 7, false}, {1, 49, 7, false}, {1, 53, 7, false}, {3, 43, 7, false},
    {3, 47, 7, false}, {3, 51, 7, false}, {5, 48, 7, false}, {7, 46, 7, false}, {5, 44, 7, true},
};
// clang-format on
static_assert(std::size(kFingerRuns) == 46);

void DrawPicture(platform::Console& console, const langdata::LanguageTexts& texts,
                 const langdata::ColorSettings& colors) {
  console.SetAttribute(colors.KeyboardColor);
  for (int i = 0; i < kPictureRows; ++i) {
    console.GotoXY(kKeyboardColumn, kKeyboardRow + i);
    for (std::uint8_t c : kKeyboardPicture[i]) console.Write(c);
  }
  // Overwrites the labels drawn with the picture. The fourth key of the first letter row lands at
  // column 10 + 8 + 4 * 3 = 30, row 8 + 3 = 11.
  for (int r = 0; r < 3; ++r) {
    const LetterRow& letters = kLetterRows[r];
    const ShortString& text = texts.KeyRows[r];
    for (int k = 0; k < letters.keys; ++k) {
      console.GotoXY(kKeyboardColumn + letters.first_offset + 4 * k,
                     kKeyboardRow + letters.picture_row);
      // A short row leaves its remaining keys blank rather than showing the default letters.
      console.Write(static_cast<std::size_t>(k) < text.size() ? text[k] : std::uint8_t{' '});
    }
  }
  // The number row's keys stand at offsets 2, 6, ..., 54 of picture row 1.
  if (!texts.NumberRow.empty()) {
    for (std::size_t k = 0; k < kNumberKeys; ++k) {
      console.GotoXY(kKeyboardColumn + 2 + 4 * static_cast<int>(k), kKeyboardRow + 1);
      console.Write(k < texts.NumberRow.size() ? texts.NumberRow[k] : std::uint8_t{' '});
    }
  }
  // Comes after all the writing, because characters written later would bring KeyboardColor back
  // over the finger colours.
  for (const FingerRun& run : kFingerRuns) {
    const TextAttribute colour =
        run.home ? colors.HomeKeyColor[run.finger] : colors.FingerColor[run.finger];
    FillAttr(console.Video(), kKeyboardColumn + run.offset, kKeyboardRow + run.picture_row, colour,
             3);
  }
}

void BlankPicture(platform::Console& console, const langdata::ColorSettings& colors) {
  console.SetAttribute(colors.ScreenColor);
  for (int i = 0; i < kPictureRows; ++i) {
    // Starts at column 1, not at the picture's left edge, so whatever stands beside the picture in
    // these rows goes too.
    console.GotoXY(1, kKeyboardRow + i);
    console.ClearToEndOfLine();
  }
}

// The heat map's colours: white on green, brown, magenta, red; black on light grey for none.
constexpr TextAttribute kHeatColors[] = {0x2F, 0x6F, 0x5F, 0x4F};
constexpr TextAttribute kNoKeysColor = 0x70;
constexpr TextAttribute kLegendColor = 0x07;

std::optional<int> FingerAt(int picture_row, int offset) {
  // The offset asked for is that of a label, hence the + 1: offset 9 in row 5 matches the run at 8
  // and gives finger 0. Offset 2 in row 1, the first number key, has no run and gives nothing.
  for (const FingerRun& run : kFingerRuns) {
    if (run.picture_row == picture_row && run.offset + 1 == offset) return run.finger;
  }
  return std::nullopt;
}

}  // namespace

TextAttribute HeatColor(const KeyErrors& errors) {
  // Without this test 0 < 0 would fail at each step below, and an unused key would get the colour
  // of the worst.
  if (errors.Keys == 0) return kNoKeysColor;
  // Wrong / Keys against 2, 5 and 10 per cent, in integers.
  const std::uint64_t wrong = std::uint64_t{errors.Wrong} * 100;
  // The 64-bit products can't overflow, whereas Wrong * 100 in 32 bits would from 42,949,673 on. A
  // share right on a limit takes the next colour: 3 wrong of 60 is 300 against 5 * 60 = 300, so it
  // is not under 5 per cent.
  const std::uint64_t keys = errors.Keys;
  if (wrong < 2 * keys) return kHeatColors[0];
  if (wrong < 5 * keys) return kHeatColors[1];
  if (wrong < 10 * keys) return kHeatColors[2];
  return kHeatColors[3];
}

void DrawKeyboardHeat(platform::Console& console, const langdata::LanguageTexts& texts,
                      const langdata::ColorSettings& colors, const KeyErrorTable& errors) {
  const int column = console.CursorColumn();
  const int row = console.CursorRow();
  // Gives every key its finger colour first; the loop below replaces it on the letter rows, so the
  // number row keeps its finger colours.
  DrawPicture(console, texts, colors);
  for (int r = 0; r < 3; ++r) {
    const LetterRow& letters = kLetterRows[r];
    const ShortString& text = texts.KeyRows[r];
    // Ends with the shorter of row and text, so a key without a letter stays blank in its finger's
    // colour.
    for (int k = 0; k < letters.keys && static_cast<std::size_t>(k) < text.size(); ++k) {
      // The label's byte is the index into the table, and the - 1 starts the three cells one to
      // the left of the label.
      FillAttr(console.Video(), kKeyboardColumn + letters.first_offset + 4 * k - 1,
               kKeyboardRow + letters.picture_row, HeatColor(errors[text[k]]), 3);
    }
  }
  // " Wrong keys:  <2%   <5%   <10%   10%+   none   F4 fingers", each swatch in its colour.
  console.GotoXY(1, kHeatLegendRow);
  // The whole row is cleared in ScreenColor before the legend starts at the picture's left edge,
  // so nothing older shows on either side.
  console.SetAttribute(colors.ScreenColor);
  console.ClearToEndOfLine();
  console.GotoXY(kKeyboardColumn, kHeatLegendRow);
  console.SetAttribute(kLegendColor);
  console.Write(" Wrong keys: ");
  struct Swatch {
    const char* text;
    TextAttribute color;
  };
  // The limits repeat those in HeatColor and must change with them. With its captions the legend
  // is 59 characters long, columns 10 to 68, just within the picture's width.
  const Swatch swatches[] = {{" <2% ", kHeatColors[0]},
                             {" <5% ", kHeatColors[1]},
                             {" <10% ", kHeatColors[2]},
                             {" 10%+ ", kHeatColors[3]},
                             {" none ", kNoKeysColor}};
  for (const Swatch& swatch : swatches) {
    console.Write(" ");
    console.SetAttribute(swatch.color);
    console.Write(swatch.text);
    // Back to the legend's colour, so that the blank before the next swatch separates the two.
    console.SetAttribute(kLegendColor);
  }
  console.Write("  F4: fingers");
  // Only the cursor is put back; the attribute stays at kLegendColor, so a caller that goes on
  // writing must set its own.
  console.GotoXY(column, row);
}

void ClearHeatLegend(platform::Console& console, const langdata::ColorSettings& colors) {
  const int column = console.CursorColumn();
  const int row = console.CursorRow();
  // Set before the clearing, which fills with the current attribute, and left in force on return.
  console.SetAttribute(colors.ScreenColor);
  console.GotoXY(1, kHeatLegendRow);
  console.ClearToEndOfLine();
  console.GotoXY(column, row);
}

std::vector<PictureKey> PictureKeys(const langdata::LanguageTexts& texts) {
  std::vector<PictureKey> keys;
  for (int r = 0; r < 3; ++r) {
    const LetterRow& letters = kLetterRows[r];
    const ShortString& text = texts.KeyRows[r];
    for (int k = 0; k < letters.keys && static_cast<std::size_t>(k) < text.size(); ++k) {
      // The same offsets as in DrawPicture, so the cells match what is on the screen: the first
      // key of the second letter row is at column 10 + 9 = 19, row 8 + 5 = 13.
      const int offset = letters.first_offset + 4 * k;
      keys.push_back({kKeyboardColumn + offset, kKeyboardRow + letters.picture_row, text[k],
                      FingerAt(letters.picture_row, offset)});
    }
  }
  for (std::size_t k = 0; k < kNumberKeys; ++k) {
    const int offset = 2 + 4 * static_cast<int>(k);
    // Follows DrawPicture's three cases: no text takes the label from the picture itself, a text
    // gives its own byte, and a text that is too short gives a blank, which the next statement
    // leaves out.
    const std::uint8_t label = texts.NumberRow.empty() ? kKeyboardPicture[1][offset]
                               : k < texts.NumberRow.size() ? texts.NumberRow[k]
                                                            : std::uint8_t{' '};
    if (label != ' ') keys.push_back({kKeyboardColumn + offset, kKeyboardRow + 1, label,
                                      FingerAt(1, offset)});
  }
  return keys;
}

void ColourKeys(platform::VideoMemory& video, const langdata::LanguageTexts& texts,
                const std::function<std::optional<TextAttribute>(std::uint8_t)>& colour_of) {
  // Takes the offset of the label and colours it with the cell on either side. Characters are left
  // alone, and a key for which colour_of returns nothing isn't touched.
  const auto colour_key = [&](std::uint8_t key, int label_offset, int picture_row) {
    if (const std::optional<TextAttribute> colour = colour_of(key)) {
      FillAttr(video, static_cast<std::uint8_t>(kKeyboardColumn + label_offset - 1),
               static_cast<std::uint8_t>(kKeyboardRow + picture_row), *colour, 3);
    }
  };
  for (int r = 0; r < 3; ++r) {
    const LetterRow& letters = kLetterRows[r];
    const ShortString& text = texts.KeyRows[r];
    for (int k = 0; k < letters.keys && static_cast<std::size_t>(k) < text.size(); ++k) {
      colour_key(text[k], letters.first_offset + 4 * k, letters.picture_row);
    }
  }
  // Spells out the picture's own fourteen number-row labels for a language that names none.
  // PictureKeys reads them from the picture, so a change to that row has to be made here as well.
  const ShortString number_row =
      texts.NumberRow.empty() ? ShortString("~1234567890-=\\") : texts.NumberRow;
  // Characters beyond the fourteenth have no key and are ignored.
  for (std::size_t k = 0; k < kNumberKeys && k < number_row.size(); ++k) {
    colour_key(number_row[k], 2 + 4 * static_cast<int>(k), 1);
  }
}

void DrawKeyboard(platform::Console& console, bool keyboard_visible,
                  const langdata::LanguageTexts& texts, const langdata::ColorSettings& colors) {
  // Drawing moves the cursor, so its cell is noted here and restored at the end.
  const int column = console.CursorColumn();
  const int row = console.CursorRow();
  // Both branches stop at row 18. The legend of a heat map, on row 19, stays until ClearHeatLegend
  // removes it.
  if (keyboard_visible) {
    DrawPicture(console, texts, colors);
  } else {
    BlankPicture(console, colors);
  }
  console.GotoXY(column, row);
}

}  // namespace tapir::screen
