#pragma once

#include <sys/resource.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Drives a real program in a pseudo-terminal and reads its screen back through libvterm, the way
// a user's terminal would show it.
namespace tapir::e2e {

inline constexpr std::chrono::milliseconds kWaitTimeout{10000};

// Keys as a terminal in xterm mode sends them.
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF4 = "\x1bOS";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kCtrlC = "\x03";

// One screen cell: its character and its colours as the 16 numbers of the PC text screen
// (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 the bright
// ones). -1 stands for a colour outside those 16. A colour of the 256-colour cube or grey ramp,
// or an RGB value, counts as the PC colour it equals or comes nearest to.
struct Cell {
  char32_t ch = U' ';
  int fg = 7;
  int bg = 0;
  bool blink = false;
  bool operator==(const Cell&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Cell& cell);

// A cell's colours as the emulator shows them, reverse video applied: 0xRRGGBB, or nothing
// where the cell has the terminal's own default colour; and the palette index the program
// named, where it named one instead of an RGB value.
struct CellRgb {
  std::optional<std::uint32_t> fg;
  std::optional<std::uint32_t> bg;
  std::optional<int> fg_index;
  std::optional<int> bg_index;
};

// The RGB value xterm gives its colour 16-255 by default: the 6x6x6 cube, then 24 greys. (The
// emulator's own cube differs.)
std::uint32_t Xterm256Rgb(int index);

// The 16 PC colour number of an xterm palette index 0-15; -1 for others.
int DosColorFromXterm(int index);

// "NAME=value" entries; a later entry replaces an earlier one of the same name.
using Environment = std::vector<std::string>;

// A folder that does not exist.
inline constexpr const char* kNoFolder = "/nonexistent/tapir-test";

// The environment every run starts from: TERM=xterm-256color, LANG=C.UTF-8, TAPIR_NO_SOUND=1,
// XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_DATA_DIRS under kNoFolder, PATH and HOME as the test
// runs with; `extra` entries are added or replace these.
Environment BaseEnvironment(const Environment& extra = {});

struct SessionOptions {
  std::vector<std::string> args;
  std::filesystem::path dir = ".";
  int columns = 80;
  int rows = 25;
  Environment env;  // added to BaseEnvironment()
  // The program's file-size limit (RLIMIT_FSIZE) in bytes, if it is to have one.
  std::optional<rlim_t> file_size_limit;
  // The program's address space limit (RLIMIT_AS) in bytes, if it is to have one.
  std::optional<rlim_t> address_space_limit;
  // A program that starts the one under test, given it and its arguments after its own ones
  // (such as a shell that sets something up first); empty: the program is started itself.
  std::vector<std::string> launcher;
};

class PtySession {
 public:
  PtySession(const std::string& program, SessionOptions options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Writes the bytes to the terminal's input, as typed.
  void Send(std::string_view bytes);
  // Sends a key as the terminal would in its current mode (cursor keys follow DECCKM).
  void SendKey(VTermKey key);
  // Pastes the text as the terminal would: between the bracketed paste markers once the program
  // has turned that mode on, else bare.
  void Paste(std::string_view text);

  // Reads the program's output until cond() holds; on timeout records a failure with the screen
  // and returns false. Once it holds, output is read until it pauses and cond() checked again,
  // so that a half-drawn frame does not pass.
  bool WaitFor(std::string_view what, const std::function<bool()>& cond,
               std::chrono::milliseconds timeout = kWaitTimeout);

  // Waits for the program to end; its exit status, or minus the signal that killed it. Records a
  // failure and returns nullopt on timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = kWaitTimeout);

  // Sends a signal to the program.
  void Signal(int signal_number);
  // Closes the terminal's side of the pty, as a terminal window that is closed: the program's
  // terminal hangs up. WaitExit still tells how the program (or its launcher) ended.
  void HangUp();
  // True once the program has a handler of its own for the signal.
  bool Catches(int signal_number) const;

  // Changes the window size of the terminal and the pty (the kernel signals SIGWINCH).
  void Resize(int columns, int rows);

  // Screen reading, one-based (column, row).
  Cell At(int column, int row) const;
  CellRgb RgbAt(int column, int row) const;
  std::string Row(int row) const;      // every column, UTF-8
  std::string RowText(int row) const;  // trailing blanks removed
  std::string Text(int column, int row, int count) const;
  std::u32string RowChars(int row) const;
  std::vector<Cell> Snapshot() const;  // row by row
  bool ScreenContains(std::string_view text) const;
  int CursorColumn() const { return cursor_col_ + 1; }
  int CursorRow() const { return cursor_row_ + 1; }
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  int Columns() const { return columns_; }
  int Pid() const { return pid_; }  // the launcher's, if there is one
  // The program under test's process: the launcher's child, -1 while there is none yet.
  int ProgramPid() const;
  int Rows() const { return rows_; }

  // The line discipline of the pty is back in canonical mode with echo.
  bool TerminalCooked() const;
  // Every mode of the pty's line discipline is as it was before the program started.
  bool ModesRestored() const;
  // Every byte the program wrote.
  const std::string& Transcript() const { return transcript_; }
  std::string Dump() const;

 private:
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnMoveCursor(VTermPos pos, VTermPos old_pos, int visible, void* user);
  static void OnOutput(const char* bytes, std::size_t len, void* user);
  void SendFromEmulator();

  // Reads whatever arrives within timeout and feeds it to the emulator; reaps the child. True
  // when something was read.
  bool Pump(std::chrono::milliseconds timeout);
  void Reap(bool block);

  int master_ = -1;
  int pid_ = -1;
  bool launched_ = false;
  mutable int program_pid_ = -1;
  termios initial_modes_{};
  bool eof_ = false;
  std::optional<int> status_;
  int columns_;
  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  int cursor_col_ = 0;
  int cursor_row_ = 0;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  std::string transcript_;
  std::string from_emulator_;
};

struct PipedResult {
  std::optional<int> status;  // as PtySession::WaitExit; nullopt when it had to be killed
  std::string out;
  std::string err;
};

// Runs the program with stdin, stdout and stderr on pipes and no controlling terminal.
PipedResult RunPiped(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const Environment& env,
                     std::string_view input = {}, std::chrono::milliseconds timeout = kWaitTimeout);

}  // namespace tapir::e2e
