/*
 * Prepares a folder of language files, starts the trainer on it in a terminal session and waits
 * for its screen to reach a given state. A test writes its files first, then starts the program,
 * takes the practice line from WaitForLine and passes it to TypeLine, which sends keys and waits
 * for their echo. The waits report failure by false or an empty string, so the caller has to
 * assert on them. Screen columns and rows count from 1 throughout.
 */
#include "e2e/trainer_fixture.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "langdata/fourgram_format.hpp"
#include "support/screen_picture.hpp"

namespace tapir::e2e {

// The table is sized by the number of letters, so both files have to come from the same alphabet:
// "asd" asks for a table of 3 letters.
void WriteLanguage(const TempDir& dir, std::string_view letters, std::string_view language) {
  const std::string base(language);
  dir.Write(base + ".alp", AlphabetFile(letters));
  dir.Write(base + ".gl4", FourGramFile(static_cast<int>(letters.size())));
}

void WriteSparse(const TempDir& dir, std::string_view name, std::uint64_t size,
                 std::uint64_t offset, std::string_view bytes) {
  const std::filesystem::path path = dir.path() / name;
  { std::ofstream create(path, std::ios::binary); }
  // The bytes added here read as zeros, and only those at the offset are written afterwards. They
  // must end within the size, or the file grows.
  std::filesystem::resize_file(path, size);
  if (bytes.empty()) return;
  // Opened for reading too, since an output stream alone would truncate the file and lose its
  // size.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteOneContextTable(const TempDir& dir, int letter_count, std::string_view name) {
  namespace fourgram = langdata::fourgram;
  const std::uint32_t n = fourgram::Positions(static_cast<unsigned>(letter_count));
  // Letter 1 after the context (0, 0, 0), count 1.
  char count[fourgram::kRecordBytes];
  fourgram::EncodeCount(1, count);
  WriteSparse(dir, name, fourgram::TableBytes(n),
              fourgram::RecordOffset(fourgram::RecordNumber(n, 0, 0, 0, 1)),
              std::string_view(count, sizeof count));
}

std::string ReadShipped(std::string_view relative_path) {
  const char* source = std::getenv("TAPIR_SOURCE_DIR");
  // This does not end the function, so the null pointer still has to be replaced below.
  EXPECT_NE(source, nullptr) << "TAPIR_SOURCE_DIR is not set";
  std::ifstream in(std::filesystem::path(source != nullptr ? source : ".") / relative_path,
                   std::ios::binary);
  EXPECT_TRUE(in.is_open()) << "cannot open " << relative_path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TrainerBinary() { return TAPIR_BINARY; }

bool HasLibrary(int pid, std::string_view name) {
  // For a process that is gone nothing can be read and the answer is false, so ask while it runs.
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

std::string CopyTrainerInto(const TempDir& dir) {
  const std::filesystem::path copy = dir.path() / "bin" / "tapir";
  std::filesystem::create_directories(copy.parent_path());
  // Throws if the copy is already there: one call for each folder.
  std::filesystem::copy_file(TrainerBinary(), copy);
  return copy.string();
}

std::unique_ptr<PtySession> StartTrainer(const TempDir& dir, std::vector<std::string> args,
                                         Environment env, int columns, int rows,
                                         std::vector<std::string> launcher) {
  SessionOptions options;
  options.launcher = std::move(launcher);
  options.args = std::move(args);
  options.dir = dir.path();
  options.env = std::move(env);
  options.columns = columns;
  options.rows = rows;
  return std::make_unique<PtySession>(TrainerBinary(), std::move(options));
}

bool IsPracticeLine(std::string_view text, std::string_view letters) {
  if (text.size() != kLineLength) return false;
  for (char c : text) {
    if (letters.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string WaitForLine(PtySession& session, std::string_view letters, std::string_view previous) {
  std::string line;
  // The last poll leaves in line the very text that met the condition. A row equal to previous is
  // refused, so that the old line is not taken for the new one.
  const bool shown =
      session.WaitFor("a practice line on row 1, a blank row 2 and the cursor at its start", [&] {
        line = session.Row(1);
        return IsPracticeLine(line, letters) && line != previous && session.RowText(2).empty() &&
               session.CursorColumn() == 1 && session.CursorRow() == 2;
      });
  return shown ? line : std::string();
}

bool WaitForEcho(PtySession& session, std::string_view line, int count) {
  const std::string expected(line.substr(0, static_cast<std::size_t>(count)));
  // After 5 characters the cursor stands at column 6 of row 2; after a full line, at column 1 of
  // row 3.
  const int column = count == kLineLength ? 1 : count + 1;
  const int row = count == kLineLength ? 3 : 2;
  return session.WaitFor("the echo of " + std::to_string(count) + " characters: " + expected, [&] {
    return session.Text(1, 2, count) == expected && session.CursorColumn() == column &&
           session.CursorRow() == row;
  });
}

bool TypeLine(PtySession& session, std::string_view line, int from, int to) {
  // Both ends are included: 6 to 7 sends two characters from index 5. The echo is checked from
  // column 1, so the characters before from must already stand there.
  session.Send(
      line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
  return WaitForEcho(session, line, to);
}

char WrongKey(std::string_view letters, int which) {
  // Counts only letters outside the alphabet, from z down: for "asd", which 0 gives z and 1 gives
  // y. When none is left the result is a question mark.
  for (char c = 'z'; c >= 'b'; --c) {
    if (letters.find(c) == std::string_view::npos && which-- == 0) return c;
  }
  return '?';
}

Cell CellOf(char32_t ch, int attribute) {
  // 0x9E gives foreground 14, background 1 and blinking; Picture packs a cell back the same way.
  return Cell{ch, attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
}

std::string Picture(const PtySession& s) {
  return support::Picture([&s](int column, int row) {
    const Cell cell = s.At(column, row);
    return support::PictureCell{cell.ch, cell.fg | cell.bg << 4 | (cell.blink ? 0x80 : 0)};
  });
}

bool HelpWindowShown(const PtySession& s) {
  // The window counts as shown only with all three signs, so it counts as closed as soon as one is
  // missing.
  return !s.CursorVisible() && s.RowChars(6).find(U"═ Help ═") != std::u32string::npos &&
         s.RowChars(20).find(U"╚═") != std::u32string::npos;
}

void ExpectColors(const PtySession& s, int row, int first, int last, int fg, int bg) {
  int wrong = 0;
  std::ostringstream cells;
  for (int column = first; column <= last; ++column) {
    const Cell cell = s.At(column, row);
    // Every wrong cell is counted, but only the first five are listed.
    if ((cell.fg != fg || cell.bg != bg) && wrong++ < 5) {
      cells << " (" << column << "," << row << ") " << cell;
    }
  }
  EXPECT_EQ(wrong, 0) << "cells not in fg " << fg << " bg " << bg << ":" << cells.str();
}

}  // namespace tapir::e2e
