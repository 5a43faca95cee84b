#include "platform/terminal/terminal.hpp"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/screen_fit.hpp"
#include "platform/terminal/terminal_keys.hpp"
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

// The most a call takes in from the terminal at once, so that a flood cannot hold up a beep.
constexpr std::size_t kMostBytesTaken = 64 * 1024;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WriteOut(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The character type from the user's environment when it is UTF-8. A plain C or POSIX locale
// takes the first UTF-8 locale there is instead; any other character set is refused, since
// the screen would reach such a terminal as garbage. Only LC_CTYPE changes, so number formats
// and messages elsewhere stay the C ones.
void SetUtf8Locale(const std::string& name) {
  std::optional<std::string> codeset;
  // The name as the environment gives it; none is the C locale, as setlocale's "" would take it.
  if (std::setlocale(LC_CTYPE, name.empty() ? "C" : name.c_str()) != nullptr) {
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
void CheckTerminalType(const std::string& type) {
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
// program wherever it is, not only at a key wait. Quit and suspend stay keys as in raw mode. A
// read never waits: the input that a wait found ready can be gone by the read, since the line
// discipline empties it on Ctrl-C, and a read that waited then would wait for ever.
void SetKeyModes() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_lflag |= ISIG;
  modes.c_cc[VINTR] = 3;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
}

// The terminal's string capability `name`, empty if it has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return value;
}

// The bytes that undo, for a signal that cannot unwind, what taking the terminal over set up
// beyond its modes: the attributes and colours, the keypad, the cursor, the alternate screen,
// bracketed paste.
// Whatever mode the terminal is later set to that outlives the program has its reset here.
std::string RestoreBytes() {
  std::string bytes;
  for (const char* name : {"sgr0", "op", "rmkx", "cnorm", "rmcup", "BD"}) bytes += Capability(name);
  return bytes;
}

// The curses cell of a character in a DOS attribute.
cchar_t WideCell(const Palette& palette, wchar_t ch, TextAttribute attribute) {
  const CellStyle style = palette.Style(attribute);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  const wchar_t glyph[2] = {ch, L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, attrs, style.pair, nullptr);
  return cell;
}

}  // namespace

NcursesTerminal::NcursesTerminal(const VideoMemory& video, const Console& console,
                                 const TerminalEnvironment& environment, const CodePage& page)
    : video_(video), console_(console), page_(page) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw ProgramExit(1, "Tapir: standard input and output must be a terminal");
  }
  SetUtf8Locale(environment.locale);
  CheckTerminalType(environment.term);
  termios found_modes{};
  tcgetattr(STDIN_FILENO, &found_modes);
  // Installed before curses starts, so that curses keeps its hands off these signals.
  signals_ = std::make_unique<TerminalSignals>();
  screen_ = newterm(environment.term.c_str(), stdout, stdin);
  if (screen_ == nullptr) {
    throw ProgramExit(1, "Tapir: cannot drive a terminal of type \"" + environment.term + "\"");
  }
  set_term(screen_);
  // Until its first suspension ncurses writes its output out after every cursor motion, several
  // writes to the terminal for one update; leaving and resuming once, before anything is drawn,
  // has each update go out in one write.
  endwin();
  refresh();
  raw();
  SetKeyModes();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);  // the cursor and function keys send what the terminal's keys name
  // Each update is a handful of cells, always drawn whole: curses need not look for typed-ahead
  // keys (two system calls an update) to cut one short.
  typeahead(-1);
  // The keys are read here, not through curses, which reads a byte at a time: a flood or a paste
  // is taken in whole reads.
  keys_.emplace(TerminalKeyBindings(), page_);
  // A paste is marked, so that it can be told from typing and dropped.
  const std::string paste_on = Capability("BE");
  if (!paste_on.empty()) {
    paste_off_ = Capability("BD");
    if (!paste_off_.empty()) WriteOut(paste_on);
  }
  if (has_colors() && start_color() == OK) {
    // Pair 0 stands for light grey on black, drawn in those colours: left to the terminal's own
    // default colours, a light-background terminal would show such cells (and the blanks
    // curses erases with) in its own background.
    palette_ = Palette::For(COLORS, COLOR_PAIRS, environment.palette == PaletteRequest::kTerminal);
    if (palette_.Foregrounds() > 0) assume_default_colors(palette_.Colour(7), palette_.Colour(0));
  }
  // What curses erases and clears with is a blank of the screen's own attribute 7, so that no
  // cell is ever left in the terminal's colours.
  const cchar_t blank = WideCell(palette_, L' ', 7);
  wbkgrndset(stdscr, &blank);
  clear();
  for (const Palette::PairColours& p : palette_.Pairs()) {
    init_extended_pair(p.pair, p.foreground, p.background);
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
  WriteOut(paste_off_);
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
    const cchar_t wide_cell =
        WideCell(palette_, static_cast<wchar_t>(page_.ToUnicode(video_.Char(column, row))),
                 video_.Attr(column, row));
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
    ReadArrived(KeyBuffer::kSize);
    ThrowIfStopRequested();  // the Ctrl-C key among them
    if (const std::optional<DecodedKey> key = keys_->Buffer().Take()) {
      if (fit_ == ScreenFit::kTooSmall) {
        // Only the way out works here: Esc ends the program as the farewell screen would.
        if (key->count == 1 && key->bytes[0] == 27) throw ProgramExit(0);
        continue;
      }
      if (key->count == 2) queued_ = key->bytes[1];
      return key->bytes[0];
    }
    if (hung_up_) throw ProgramExit(128 + SIGHUP);
    WaitForInput();
  }
}

void NcursesTerminal::TakeArrivedKeys() { ReadArrived(KeyBuffer::kHeldUpSize); }

void NcursesTerminal::ReadArrived(std::size_t waiting_keys) {
  if (screen_ == nullptr || hung_up_) return;
  keys_->Buffer().Limit(waiting_keys);
  keys_->Settle(NowMs());
  char buffer[4096];
  std::size_t taken = 0;
  while (taken < kMostBytesTaken) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) break;
    const bool gone = (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((ready.revents & POLLIN) == 0) {
      hung_up_ = gone;
      break;
    }
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      keys_->Take(std::string_view(buffer, static_cast<std::size_t>(n)), NowMs());
      taken += static_cast<std::size_t>(n);
    } else if (n == 0) {
      // Nothing: the input was emptied since the poll, or the terminal is gone.
      hung_up_ = gone;
      break;
    } else if (errno != EINTR && errno != EAGAIN) {
      hung_up_ = true;  // a terminal gone reads as EIO
      break;
    }
  }
  // The Ctrl-C key reaches here only where the line discipline does not make it SIGINT.
  if (keys_->BreakTyped()) RequestStop(kBreakStatus);
}

void NcursesTerminal::WaitForInput() {
  // A sequence begun waits for its next byte only as long as the escape delay.
  int timeout_ms = -1;
  if (const std::optional<std::int64_t> settle = keys_->SettleTime()) {
    timeout_ms = static_cast<int>(std::max<std::int64_t>(0, *settle - NowMs()));
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_->WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready < 0) return;  // interrupted: the pipe tells why
  if (ready == 0) {
    keys_->Settle(NowMs());
    return;
  }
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
