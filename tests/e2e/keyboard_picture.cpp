/*
 * Compares the terminal with a picture that the trainer's own drawing code puts into a separate
 * video memory. The two PictureShown overloads look at characters alone and return the outcome, so
 * a test can poll them while the screen is still changing. ExpectPictureColors looks at colours
 * alone and records a test failure instead.
 */
#include "e2e/keyboard_picture.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "e2e/trainer_fixture.hpp"
#include "platform/code_page.hpp"
#include "platform/console.hpp"
#include "platform/video_memory.hpp"
#include "screen/keyboard_image.hpp"

namespace tapir::e2e {
namespace {

// The header states the origin as plain numbers; if the product moves the picture, the build stops
// here rather than the checks reading the wrong cells.
static_assert(kPictureColumn == screen::kKeyboardColumn && kPictureRow == screen::kKeyboardRow);

// The picture drawn into a video memory of its own.
platform::VideoMemory Drawn(const langdata::LanguageTexts& texts,
                            const langdata::ColorSettings& colors) {
  platform::VideoMemory video;
  platform::Console console(video);
  screen::DrawKeyboard(console, true, texts, colors);
  return video;
}

// The first supported code page that shows every letter. The picture's frame looks the same in
// every page, so the page chosen changes nothing but the letters' bytes.
const platform::CodePage* PageShowing(const KeyLetters& letters) {
  for (const platform::CodePage& page : platform::kCodePages) {
    bool all = true;
    for (const std::u32string* text :
         {&letters.rows[0], &letters.rows[1], &letters.rows[2], &letters.number_row}) {
      // A negative result means the page has no byte for the character; an empty text rules out no
      // page.
      for (char32_t c : *text) all = all && page.FromUnicode(c) >= 0;
    }
    if (all) return &page;
  }
  return nullptr;
}

ShortString Bytes(const platform::CodePage& page, const std::u32string& text) {
  std::string bytes;
  // Needs a page that PageShowing accepted, since the cast would turn a negative result into some
  // unrelated byte.
  for (char32_t c : text) bytes.push_back(static_cast<char>(page.FromUnicode(c)));
  return ShortString(bytes);
}

bool CharactersShown(const PtySession& s, const platform::VideoMemory& video,
                     const platform::CodePage& page) {
  for (int row = kPictureRow; row < kPictureRow + kPictureRows; ++row) {
    std::u32string expected;
    for (int column = kPictureColumn; column < kPictureColumn + kPictureWidth; ++column) {
      expected.push_back(page.ToUnicode(video.Char(column, row)));
    }
    // Columns count from 1 but the string from 0: the 61 characters from column 10 are at indexes
    // 9 to 69.
    if (s.RowChars(row).substr(kPictureColumn - 1, kPictureWidth) != expected) return false;
  }
  return true;
}

}  // namespace

bool PictureShown(const PtySession& s) {
  return CharactersShown(s, Drawn({}, {}), platform::kCodePage437);
}

bool PictureShown(const PtySession& s, const KeyLetters& letters) {
  const platform::CodePage* page = PageShowing(letters);
  if (page == nullptr) {
    ADD_FAILURE() << "no supported code page shows all the letters of the keys";
    return false;
  }
  langdata::LanguageTexts texts;
  for (std::size_t r = 0; r < letters.rows.size(); ++r) {
    texts.KeyRows[r] = Bytes(*page, letters.rows[r]);
  }
  texts.NumberRow = Bytes(*page, letters.number_row);
  return CharactersShown(s, Drawn(texts, {}), *page);
}

void ExpectPictureColors(const PtySession& s, const langdata::ColorSettings& colors) {
  const platform::VideoMemory video = Drawn({}, colors);
  int wrong = 0;
  std::ostringstream first;
  for (int row = kPictureRow; row < kPictureRow + kPictureRows; ++row) {
    for (int column = kPictureColumn; column < kPictureColumn + kPictureWidth; ++column) {
      const Cell cell = s.At(column, row);
      // Takes the character from the screen itself, so that only a colour can differ.
      const Cell expected = CellOf(cell.ch, video.Attr(column, row));
      // The count goes on past the ten cells listed, so the failure still gives the full total.
      if (cell != expected && wrong++ < 10) {
        first << "  (" << column << "," << row << "): " << cell << ", expected " << expected
              << "\n";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "cells in the wrong colours, the first of them:\n" << first.str();
}

}  // namespace tapir::e2e
