#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.hpp"
#include "support/language_files.hpp"
#include "support/temp_dir.hpp"

// What the end-to-end tests share: a fresh directory with a small language in it, the trainer
// started there, and the practice line read back from the screen.
namespace tapir::e2e {

inline constexpr int kLineLength = 80;
inline constexpr std::string_view kTitle =
    "Tapir v2.91 - symbiosis of keyboard trainer and higher mathematics..";

using support::AlphabetFile;
using support::CrLf;
using support::FourGramFile;
using support::TempDir;

// A file of `size` bytes that holds `bytes` at `offset` and zeros (a hole, taking no disk space)
// everywhere else.
void WriteSparse(const TempDir& dir, std::string_view name, std::uint64_t size,
                 std::uint64_t offset = 0, std::string_view bytes = {});

// A four-gram table for `letter_count` letters, n = letter_count + 1, in which only the context
// of three spaces continues, with the first letter; stored sparse.
void WriteOneContextTable(const TempDir& dir, int letter_count, std::string_view name = "eng.gl4");

// The bytes of a file of the source tree, such as "data/eng.gl4".
std::string ReadShipped(std::string_view relative_path);

// Writes <language>.alp and <language>.gl4 for the letters.
void WriteLanguage(const TempDir& dir, std::string_view letters = "asd",
                   std::string_view language = "eng");

// The trainer binary under test.
std::string TrainerBinary();

// True when the process has mapped a shared library whose name contains `name`.
bool HasLibrary(int pid, std::string_view name);

// A copy of the trainer binary at dir/bin/tapir, returned as its path: beside it lie no data (the
// checkout's data/ is beside the real one), unless the test puts some in dir/share/tapir.
std::string CopyTrainerInto(const TempDir& dir);

// Starts the trainer in the folder, or the launcher given with the trainer after its arguments
// (SessionOptions::launcher).
std::unique_ptr<PtySession> StartTrainer(const TempDir& dir, std::vector<std::string> args = {},
                                         Environment env = {}, int columns = 80, int rows = 25,
                                         std::vector<std::string> launcher = {});

// True when the text is a full practice line: 80 characters, each one of the letters.
bool IsPracticeLine(std::string_view text, std::string_view letters);

// Waits until row 1 holds a practice line different from `previous`, row 2 is blank and the
// cursor stands at its start; returns the line, or the empty text after a recorded failure.
std::string WaitForLine(PtySession& session, std::string_view letters = "asd",
                        std::string_view previous = {});

// Types characters `from` to `to` (one-based, inclusive) of the line and waits for their echo.
bool TypeLine(PtySession& session, std::string_view line, int from, int to);

// Waits for the echo of the first `count` characters of the line and the cursor behind them.
bool WaitForEcho(PtySession& session, std::string_view line, int count);

// A letter that is not among `letters` (a wrong key for any position).
char WrongKey(std::string_view letters, int which = 0);

// The cell a character in a PC text attribute should appear as.
Cell CellOf(char32_t ch, int attribute);

// The whole screen as a picture (support/screen_picture.hpp), colours read back as PC attributes.
std::string Picture(const PtySession& s);

// True while the help window stands whole on the screen: its titled top border on row 6, its
// bottom border on row 20, the cursor hidden. What it shows is the golden picture's.
bool HelpWindowShown(const PtySession& s);

// Checks the colours of the cells from column `first` to `last` of the row; reports the first
// few cells that differ.
void ExpectColors(const PtySession& s, int row, int first, int last, int fg, int bg = 0);

}  // namespace tapir::e2e
