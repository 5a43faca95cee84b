#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.hpp"

// What the end-to-end tests share: a fresh directory with a small language in it, the trainer
// started there, and the practice line read back from the screen.
namespace tapir::e2e {

inline constexpr int kLineLength = 80;
inline constexpr std::string_view kTitle =
    "Tapir v2.91 - symbiosis of keyboard trainer and higher mathematics..";

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void Write(std::string_view name, std::string_view contents) const;

 private:
  std::filesystem::path path_;
};

// Text file lines joined with CR LF, each line ended.
std::string CrLf(const std::vector<std::string>& lines);

// An alphabet file of the given letters, each on its own line after its upper-case form.
std::string AlphabetFile(std::string_view letters);

// A four-gram table for `letter_count` letters in which every context continues with each letter
// once and never with a space, so lines hold letters only and never stall.
std::string FourGramFile(int letter_count);

// Writes <language>.alp and <language>.gl4 for the letters.
void WriteLanguage(const TempDir& dir, std::string_view letters = "asd",
                   std::string_view language = "eng");

// The trainer binary under test.
std::string TrainerBinary();

std::unique_ptr<PtySession> StartTrainer(const TempDir& dir, std::vector<std::string> args = {},
                                         Environment env = {}, int columns = 80, int rows = 25);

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

// Checks the colours of the cells from column `first` to `last` of the row; reports the first
// few cells that differ.
void ExpectColors(const PtySession& s, int row, int first, int last, int fg, int bg = 0);

}  // namespace tapir::e2e
