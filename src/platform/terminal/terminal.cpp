#include "platform/terminal/terminal.hpp"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/terminal/screen_fit.hpp"
#include "platform/terminal/terminal_policy.hpp"
#include "platform/terminal/terminal_signals.hpp"
#include "platform/terminal/text_wrap.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include "platform/program_exit.hpp"
#include "platform/stop_request.hpp"

namespace tapir::platform {

namespace {

constexpr int kEscDelayMs = 25;

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The locale the environment names for the character type, as setlocale looks it up.
std::string LocaleNameFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// The character type from the user's environment when it is UTF-8. A plain C or POSIX locale
// takes the first UTF-8 locale there is instead; any other character set is refused, since
// the screen would reach such a terminal as garbage. Only LC_CTYPE changes, so number formats
// and messages elsewhere stay the C ones.
void SetUtf8Locale() {
  const std::string name = LocaleNameFromEnvironment();
  std::optional<std::string> codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* installed = nl_langinfo(CODESET);
    codeset = installed != nullptr ? installed : "";
  }
  const LocaleChoice choice = ChooseLocale(name, codeset);
  if (choice.action == LocaleChoice::Action::kKeep) return;
  if (choice.action == LocaleChoice::Action::kRefuse) throw ProgramExit(1, choice.refusal);
  for (const char* fallback : kFallbackLocales) {
    if (std::setlocale(LC_CTYPE, fallback) != nullptr && IsUtf8Locale()) return;
  }
  throw ProgramExit(1, kNoUtf8LocaleMessage);
}

// Refuses a terminal type that curses cannot drive, or that cannot address the cursor (such as
// "dumb"), on which the screen would come out as a stream of text.
void CheckTerminalType() {
  const char* term = std::getenv("TERM");
  const std::string type = term != nullptr ? term : "";
  int error = 0;
  const bool known = !type.empty() && setupterm(type.c_str(), STDOUT_FILENO, &error) == OK;
  bool places_cursor = false;
  if (known) {
    const char* cup = tigetstr("cup");
    places_cursor = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
  }
  if (const std::optional<std::string> refusal = TerminalTypeRefusal(type, known, places_cursor)) {
    throw ProgramExit(1, *refusal);
  }
}

// Raw keys, except that the terminal's own Ctrl-C raises SIGINT: the break then ends the
// program wherever it is, not only at a key wait. Quit and suspend stay keys as in raw mode.
void BreakKeyRaisesSigint() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_lflag |= ISIG;
  modes.c_cc[VINTR] = 3;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
}

// The terminal's string capability `name`, empty if it has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return value;
}

// The bytes that undo, for a signal that cannot unwind, what taking the terminal over set up
// beyond its modes: the attributes and colours, the keypad, the cursor, the alternate screen.
// Whatever mode the terminal is later set to that outlives the program has its reset here.
std::string RestoreBytes() {
  std::string bytes;
  for (const char* name : {"sgr0", "op", "rmkx", "cnorm", "rmcup"}) bytes += Capability(name);
  return bytes;
}

}  // namespace

NcursesTerminal::NcursesTerminal(const VideoMemory& video, const Console& console,
                                 const CodePage& page)
    : video_(video), console_(console), page_(page) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw ProgramExit(1, "Tapir: standard input and output must be a terminal");
  }
  SetUtf8Locale();
  CheckTerminalType();
  termios found_modes{};
  tcgetattr(STDIN_FILENO, &found_modes);
  // Installed before curses starts, so that curses keeps its hands off these signals.
  signals_ = std::make_unique<TerminalSignals>();
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    throw ProgramExit(1, std::string("Tapir: cannot drive a terminal of type \"") +
                             (term != nullptr ? term : "") + "\"");
  }
  set_term(screen_);
  // Until its first suspension ncurses writes its output out after every cursor motion, several
  // writes to the terminal for one update; leaving and resuming once, before anything is drawn,
  // has each update go out in one write.
  endwin();
  refresh();
  raw();
  BreakKeyRaisesSigint();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Each update is a handful of cells, always drawn whole: curses need not look for typed-ahead
  // keys (two system calls an update) to cut one short.
  typeahead(-1);
  set_escdelay(kEscDelayMs);
  if (has_colors() && start_color() == OK) palette_ = Palette::For(COLORS, COLOR_PAIRS);
  for (const Palette::PairColours& p : palette_.Pairs()) {
    init_pair(p.pair, p.foreground, p.background);
  }
  fit_ = FitScreen(COLS, LINES, RowIsBlank(video_, 24));
  signals_->ArmRestore(found_modes, RestoreBytes());
}

NcursesTerminal::~NcursesTerminal() { Restore(); }

void NcursesTerminal::Restore() {
  if (screen_ == nullptr) return;
  signals_->DisarmRestore();
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
}

void NcursesTerminal::Present() {
  if (screen_ == nullptr) return;
  const ScreenFit fit = FitScreen(COLS, LINES, RowIsBlank(video_, 24));
  if (fit != fit_) {
    fit_ = fit;
    clear();  // another layout: repaint everything
    frame_.Invalidate();
  }
  if (fit_ == ScreenFit::kTooSmall) {
    DrawTooSmall();
    return;
  }
  // Only the cells that changed since the last frame go to curses, which then sends the
  // terminal only what differs from what it shows.
  for (const int cell : frame_.Changes(video_)) {
    const int row = cell / VideoMemory::kColumns + 1;
    const int column = cell % VideoMemory::kColumns + 1;
    const int line = TerminalRow(row, fit_);
    if (line < 0) continue;
    const CellStyle style = palette_.Style(video_.Attr(column, row));
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.blink) attrs |= A_BLINK;
    if (style.reverse) attrs |= A_REVERSE;
    const wchar_t glyph[2] = {static_cast<wchar_t>(page_.ToUnicode(video_.Char(column, row))),
                              L'\0'};
    cchar_t wide_cell;
    setcchar(&wide_cell, glyph, attrs, style.pair, nullptr);
    // At the bottom-right corner of the terminal this reports the cursor cannot advance; the
    // cell is written all the same.
    mvadd_wch(line, column - 1, &wide_cell);
  }
  const int cursor_line = TerminalRow(console_.ScreenRow(), fit_);
  curs_set(console_.CursorVisible() && cursor_line >= 0 ? 1 : 0);
  if (cursor_line >= 0) move(cursor_line, console_.ScreenColumn() - 1);
  refresh();
}

void NcursesTerminal::DrawTooSmall() {
  const bool needs_row24 = COLS >= kMinTerminalColumns && LINES >= kMinTerminalRows;
  const std::string message =
      TooSmallMessage(COLS, LINES, needs_row24 ? VideoMemory::kRows : kMinTerminalRows);
  frame_.Invalidate();  // the screen's cells are drawn over
  erase();
  attrset(A_NORMAL);
  int row = 0;
  for (const std::string& line : WrapWords(message, COLS)) {
    if (row >= LINES) break;
    mvaddstr(row++, 0, line.c_str());
  }
  curs_set(0);
  refresh();
}

void NcursesTerminal::OnResize() {
  clear();  // the terminal's contents are unknown now: repaint everything
  frame_.Invalidate();
  Present();
}

std::uint8_t NcursesTerminal::ReadKey() {
  ThrowIfStopRequested();  // a signal that came while keys were waiting goes first
  if (queued_) {
    const std::uint8_t byte = *queued_;
    queued_.reset();
    return byte;
  }
  for (;;) {
    DecodedKey key = DecodeKey(NextInput(), page_);
    if (key.action == DecodedKey::Action::kEscape) {
      key = DecodedKey{DecodedKey::Action::kBytes, 1, {27, 0}};
      if (std::optional<CursesInput> next = InputReady()) {
        const DecodedKey alt = DecodeAltKey(*next, page_);
        if (alt.action == DecodedKey::Action::kBytes) {
          key = alt;
        } else {
          pending_ = next;
        }
      }
    }
    switch (key.action) {
      case DecodedKey::Action::kBreak:
        throw ProgramExit(kBreakStatus);
      case DecodedKey::Action::kResize:
        OnResize();
        continue;
      default:
        break;
    }
    if (fit_ == ScreenFit::kTooSmall) {
      // Only the way out works here: Esc ends the program as the farewell screen would.
      if (key.count == 1 && key.bytes[0] == 27) throw ProgramExit(0);
      continue;
    }
    if (key.count == 0) continue;
    if (key.count == 2) queued_ = key.bytes[1];
    return key.bytes[0];
  }
}

std::optional<CursesInput> NcursesTerminal::InputReady() {
  if (pending_) {
    const CursesInput input = *pending_;
    pending_.reset();
    return input;
  }
  wint_t wide = 0;
  const int rc = get_wch(&wide);
  if (rc == ERR) return std::nullopt;
  CursesInput input{rc == KEY_CODE_YES, static_cast<std::uint32_t>(wide)};
  if (input.function_key && wide > KEY_MAX) {
    if (const char* name = keyname(static_cast<int>(wide))) input.name = name;
  }
  return input;
}

CursesInput NcursesTerminal::NextInput() {
  for (;;) {
    if (std::optional<CursesInput> input = InputReady()) return *input;
    if (hung_up_) throw ProgramExit(128 + SIGHUP);
    WaitForInput();
  }
}

void NcursesTerminal::WaitForInput() {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_->WakeFd(), POLLIN, 0}};
  if (poll(fds, 2, -1) < 0) return;  // interrupted: the pipe tells why
  // The pipe is read only when it holds a signal, so a key costs no extra system call.
  if ((fds[1].revents & POLLIN) != 0) {
    for (const int signal_number : signals_->Drain()) {
      if (signal_number != SIGWINCH) throw ProgramExit(StatusOfSignal(signal_number));
      winsize size{};
      if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
      }
      OnResize();
    }
  }
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hung_up_ = true;
}

}  // namespace tapir::platform
