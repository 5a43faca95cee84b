/*
 * Waits for practice lines, their echo and the key letters through conditions that read the screen
 * afresh at each try. The line that WaitForLetterLine returns is what a test then types and hands
 * to WaitForLetterEcho.
 */
#include "e2e/language_screen.hpp"

#include "e2e/keyboard_picture.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {

std::u32string WaitForLetterLine(PtySession& session, std::u32string_view letters) {
  std::u32string line;
  const bool shown = session.WaitFor("a practice line of the language's letters on row 1", [&] {
    line = session.RowChars(1);
    if (line.size() != kLineLength) return false;
    for (char32_t c : line) {
      if (letters.find(c) == std::u32string_view::npos) return false;
    }
    return session.RowText(2).empty() && session.CursorColumn() == 1 && session.CursorRow() == 2;
  });
  // After a failed wait, `line` still holds whatever the last try read, so the empty text replaces
  // it.
  return shown ? line : std::u32string();
}

bool WaitForLetterEcho(PtySession& session, std::u32string_view line, int count) {
  const std::u32string expected(line.substr(0, static_cast<std::size_t>(count)));
  // After 5 characters the cursor is at column 6 of row 2; after all 80 it has moved to column 1
  // of row 3.
  const int column = count == kLineLength ? 1 : count + 1;
  const int row = count == kLineLength ? 3 : 2;
  return session.WaitFor("the echo of " + std::to_string(count) + " characters", [&] {
    return session.RowChars(2).substr(0, expected.size()) == expected &&
           session.CursorColumn() == column && session.CursorRow() == row;
  });
}

bool KeyRowsShown(PtySession& session, const std::array<std::u32string, 3>& rows,
                  std::u32string_view number_row) {
  const KeyLetters letters{rows, std::u32string(number_row)};
  return session.WaitFor("the language's letters on the keyboard picture",
                         [&] { return PictureShown(session, letters); });
}

}  // namespace tapir::e2e
