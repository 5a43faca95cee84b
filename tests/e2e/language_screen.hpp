#pragma once

#include <array>
#include <string>
#include <string_view>

#include "e2e/pty_session.hpp"
#include "support/screen_text.hpp"

// Reading a practice line of any letters back from the screen, for languages beyond ASCII.
namespace tapir::e2e {

using support::Utf8;

// Waits until row 1 holds 80 characters, each one of `letters`, row 2 is blank and the cursor
// stands at its start; returns the line, or the empty text after a recorded failure.
std::u32string WaitForLetterLine(PtySession& session, std::u32string_view letters);

// Waits for the echo of the first `count` characters of the line and the cursor behind them.
bool WaitForLetterEcho(PtySession& session, std::u32string_view line, int count);

// Waits until the keyboard picture shows these letters on its three letter rows and, when one is
// given (14 keys), this number row instead of the picture's own.
bool KeyRowsShown(PtySession& session, const std::array<std::u32string, 3>& rows,
                  std::u32string_view number_row = {});

}  // namespace tapir::e2e
