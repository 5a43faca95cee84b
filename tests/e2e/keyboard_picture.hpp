#pragma once

#include <array>
#include <string>

#include "e2e/pty_session.hpp"
#include "langdata/settings.hpp"

// The keyboard picture as the trainer draws it (screen::DrawKeyboard), for checking that the
// terminal shows it. How the picture looks is the golden start screen's and the keyboard image's
// unit tests'; these helpers take it from the product's own drawing, so they state it nowhere.
namespace tapir::e2e {

inline constexpr int kPictureColumn = 10;
inline constexpr int kPictureRow = 8;
inline constexpr int kPictureRows = 11;
inline constexpr int kPictureWidth = 61;

// The letters on the picture's keys as the screen shows them: the three letter rows, top to
// bottom, and the number row (empty: the picture's own).
struct KeyLetters {
  std::array<std::u32string, 3> rows;
  std::u32string number_row;
};

// Every character of the picture stands where the trainer draws it: with the default screen
// texts, or with these letters on the keys.
bool PictureShown(const PtySession& s);
bool PictureShown(const PtySession& s, const KeyLetters& letters);

// Every cell of the picture is in the colour the trainer gives it with these colour settings.
void ExpectPictureColors(const PtySession& s, const langdata::ColorSettings& colors);

}  // namespace tapir::e2e
