#include "platform/terminal/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/text_wrap.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/program_exit.hpp"

namespace tapir::platform {

namespace {

// The write end of the signal pipe, for the handler.
volatile std::sig_atomic_t g_signal_fd = -1;

extern "C" void OnSignal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  if (g_signal_fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(g_signal_fd, &byte, 1);
  }
  errno = saved_errno;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int kEscDelayMs = 25;

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The character type from the user's environment, else the first UTF-8 locale there is. Only
// LC_CTYPE changes, so number formats and messages elsewhere stay the C ones.
void SetUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (IsUtf8Locale()) return;
  for (const char* name : {"C.UTF-8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && IsUtf8Locale()) return;
  }
  throw ProgramExit(1,
                    "Tapir: no UTF-8 locale is available (tried the environment's, C.UTF-8 "
                    "and en_US.UTF-8)");
}

int ExitStatusOf(int signal_number) {
  return signal_number == SIGINT ? kBreakStatus : 128 + signal_number;
}

}  // namespace

// Signal handlers that only write the signal's number to a pipe, which the key wait watches.
// The dispositions found are put back on destruction.
class NcursesTerminal::SignalPipe {
 public:
  SignalPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw ProgramExit(1, std::string("Tapir: cannot create a pipe: ") + std::strerror(errno));
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    g_signal_fd = write_fd_;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // other system calls go on undisturbed
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
      sigaction(kHandledSignals[i], &action, &saved_[i]);
    }
  }
  ~SignalPipe() {
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
      sigaction(kHandledSignals[i], &saved_[i], nullptr);
    }
    g_signal_fd = -1;
    close(read_fd_);
    close(write_fd_);
  }
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int ReadFd() const { return read_fd_; }
  // The signals that arrived since the last call, oldest first.
  std::vector<int> Drain() const {
    std::vector<int> signals;
    unsigned char buffer[64];
    ssize_t n;
    while ((n = read(read_fd_, buffer, sizeof buffer)) > 0) {
      signals.insert(signals.end(), buffer, buffer + n);
    }
    return signals;
  }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  struct sigaction saved_[std::size(kHandledSignals)]{};
};

NcursesTerminal::NcursesTerminal(const VideoMemory& video, const Console& console,
                                 const CodePage& page)
    : video_(video), console_(console), page_(page) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw ProgramExit(1, "Tapir: standard input and output must be a terminal");
  }
  SetUtf8Locale();
  // Installed before curses starts, so that curses keeps its hands off these signals.
  signals_ = std::make_unique<SignalPipe>();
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
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  if (has_colors() && start_color() == OK) palette_ = Palette::For(COLORS, COLOR_PAIRS);
  for (const Palette::PairColours& p : palette_.Pairs()) {
    init_pair(p.pair, p.foreground, p.background);
  }
  too_small_ = LINES < VideoMemory::kRows || COLS < VideoMemory::kColumns;
}

NcursesTerminal::~NcursesTerminal() { Restore(); }

void NcursesTerminal::Restore() {
  if (screen_ == nullptr) return;
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
}

void NcursesTerminal::Present() {
  if (screen_ == nullptr) return;
  if (too_small_) {
    DrawTooSmall();
    return;
  }
  // Only the cells that changed since the last frame go to curses, which then sends the
  // terminal only what differs from what it shows.
  for (const int cell : frame_.Changes(video_)) {
    const int row = cell / VideoMemory::kColumns + 1;
    const int column = cell % VideoMemory::kColumns + 1;
    const CellStyle style = palette_.Style(video_.Attr(column, row));
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.blink) attrs |= A_BLINK;
    if (style.reverse) attrs |= A_REVERSE;
    const wchar_t glyph[2] = {static_cast<wchar_t>(page_.ToUnicode(video_.Char(column, row))),
                              L'\0'};
    cchar_t wide_cell;
    setcchar(&wide_cell, glyph, attrs, style.pair, nullptr);
    // At the bottom-right corner of an 80x25 terminal this reports the cursor cannot advance;
    // the cell is written all the same.
    mvadd_wch(row - 1, column - 1, &wide_cell);
  }
  curs_set(console_.CursorVisible() ? 1 : 0);
  move(console_.ScreenRow() - 1, console_.ScreenColumn() - 1);
  refresh();
}

void NcursesTerminal::DrawTooSmall() {
  const std::string message =
      "Tapir needs a terminal of at least " + std::to_string(VideoMemory::kColumns) + " x " +
      std::to_string(VideoMemory::kRows) + "; this one is " + std::to_string(COLS) + " x " +
      std::to_string(LINES) + ". Please enlarge it.";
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
  too_small_ = LINES < VideoMemory::kRows || COLS < VideoMemory::kColumns;
  clear();  // the terminal's contents are unknown now: repaint everything
  frame_.Invalidate();
  Present();
}

std::uint8_t NcursesTerminal::ReadKey() {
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
    if (too_small_ || key.count == 0) continue;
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
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_->ReadFd(), POLLIN, 0}};
  if (poll(fds, 2, -1) < 0) return;  // interrupted: the pipe tells why
  // The pipe is read only when it holds a signal, so a key costs no extra system call.
  if ((fds[1].revents & POLLIN) != 0) {
    for (const int signal_number : signals_->Drain()) {
      if (signal_number != SIGWINCH) throw ProgramExit(ExitStatusOf(signal_number));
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
