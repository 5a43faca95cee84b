/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm emulator, so that a test
 * can type at it and look at the screen. The constructor sets up the emulator, opens the pty and
 * forks. After that Pump alone reads the pty: it keeps the bytes in the transcript, writes them
 * into the emulator and looks whether the child has ended. The waiting calls loop over Pump, and
 * the screen readers show what has been fed so far, so a test waits first and reads afterwards.
 * RunPiped shares the exec and signal set-up but uses three pipes and no emulator.
 */
#include "e2e/pty_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/screen_text.hpp"

namespace tapir::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Output that pauses this long is taken as a finished frame.
constexpr std::chrono::milliseconds kQuietPeriod{30};

using support::Utf8;

// An entry without '=' is all name: find gives npos and substr then takes the whole string.
std::string_view EnvName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Keeps one entry per name: TERM=linux overwrites the slot of TERM=xterm-256color, and only a new
// name is appended.
void SetEntry(Environment& env, const std::string& entry) {
  for (auto& e : env) {
    if (EnvName(e) == EnvName(entry)) {
      e = entry;
      return;
    }
  }
  env.push_back(entry);
}

// Builds argv and envp before fork, so the child only calls async-signal-safe functions.
struct ExecImage {
  // Owns the text that argv and envp point into. It must not change once the pointers are taken,
  // and a copy of the struct would still point into the original's strings.
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  ExecImage(const std::string& program, const std::vector<std::string>& args,
            const Environment& env) {
    // The path is also argv[0], which execve gets as the file to run, so PATH is not searched for
    // it.
    strings.push_back(program);
    strings.insert(strings.end(), args.begin(), args.end());
    const std::size_t argc = strings.size();
    strings.insert(strings.end(), env.begin(), env.end());
    // Pointers are taken only after the last insert, since a growing vector moves its strings.
    // With one argument argc is 2: strings 0 and 1 go to argv, the rest to envp.
    for (std::size_t i = 0; i < strings.size(); ++i) {
      (i < argc ? argv : envp).push_back(strings[i].data());
    }
    // execve finds the end of each array by its null pointer.
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
};

// In a child before exec: every signal's disposition the default and none blocked, as a program
// started from a fresh terminal finds them, whatever this test process has set (it ignores
// SIGPIPE). Async-signal-safe.
void ResetSignals() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  // SIGKILL and SIGSTOP cannot be changed; sigaction fails for them, and the result is left unread
  // for that reason.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
  // The blocked mask and ignored signals outlive exec, unlike handlers, so both have to be put
  // back here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The parent process of `pid`, -1 if there is no such process.
int ParentOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // pid (name) state ppid ...: the name may hold blanks and parentheses, the last ')' ends it.
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  // From "42 (a) b) S 17 ..." the rest is " S 17 ...", which gives state S and parent 17.
  std::string state;
  int parent = -1;
  rest >> state >> parent;
  return parent;
}

// Exit code 3 gives 3 and death by SIGKILL gives -9, so the sign tells the two apart. A status
// that is neither gives nullopt.
std::optional<int> DecodeStatus(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return -WTERMSIG(wstatus);
  return std::nullopt;
}

// The PC colour an RGB value stands for: the one it equals, or the one a colour of xterm's
// 256-colour cube or grey ramp comes nearest to (within 0x0C on each channel); -1 for none.
int DosColorFromRgb(const VTermColor& rgb) {
  static constexpr int kPc[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // At most one entry can match: the table's channel levels are 0x55 apart, far more than twice
  // the tolerance. 0x5F5FFF is 0x0A away from 0x5555FF and gives 9; a channel of 0x87 is near none
  // of the levels.
  for (int dos = 0; dos < 16; ++dos) {
    const auto near = [](int a, int b) { return std::abs(a - b) <= 0x0C; };
    if (near(rgb.rgb.red, kPc[dos] >> 16) && near(rgb.rgb.green, (kPc[dos] >> 8) & 0xFF) &&
        near(rgb.rgb.blue, kPc[dos] & 0xFF)) {
      return dos;
    }
  }
  return -1;
}

// Goes by how the program named the colour: indexes 0 to 15 by position, higher ones by xterm's
// RGB value, a plain RGB value by the PC table and then by the emulator's palette. At deals with
// the default colours before it calls this.
int ColorOf(const VTermState* state, VTermColor color, bool bold) {
  int index = -1;
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx >= 16) {
    // Returns from this branch, so bold never brightens a colour of the cube or the grey ramp.
    const std::uint32_t rgb = Xterm256Rgb(color.indexed.idx);
    VTermColor xterm;
    vterm_color_rgb(&xterm, static_cast<std::uint8_t>(rgb >> 16),
                    static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
    return DosColorFromRgb(xterm);
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    index = color.indexed.idx;
  } else if (const int dos = DosColorFromRgb(color); dos >= 0) {
    return dos;
  } else {
    // An RGB value the PC table lacks may still be one of the emulator's own first 16 colours.
    // This match must be exact; without one index stays -1, and so does the result.
    for (int i = 0; i < 16 && index < 0; ++i) {
      VTermColor p;
      vterm_state_get_palette_color(state, i, &p);
      vterm_state_convert_color_to_rgb(state, &p);
      if (p.rgb.red == color.rgb.red && p.rgb.green == color.rgb.green &&
          p.rgb.blue == color.rgb.blue) {
        index = i;
      }
    }
  }
  // Bold shows a dark colour as its bright one: SGR 1;34 is index 4, becomes 12, and comes out as
  // PC colour 9.
  if (bold && index >= 0 && index < 8) index += 8;
  return DosColorFromXterm(index);
}

}  // namespace

// Lets googletest print cells in a failed comparison. The stream goes back to decimal before the
// colours, because std::hex would otherwise stay in force.
std::ostream& operator<<(std::ostream& out, const Cell& cell) {
  return out << "{'" << Utf8(cell.ch) << "' U+" << std::hex << static_cast<unsigned>(cell.ch)
             << std::dec << " fg " << cell.fg << " bg " << cell.bg << (cell.blink ? " blink" : "")
             << "}";
}

// Takes 16 to 255; a smaller index would give a negative place in the cube. The greys run from
// 0x080808 at 232 to 0xEEEEEE at 255.
std::uint32_t Xterm256Rgb(int index) {
  if (index >= 232) {
    const std::uint32_t grey = 8 + 10 * static_cast<std::uint32_t>(index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  static constexpr std::uint32_t kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  const int cube = index - 16;
  // The place in the cube is read as three base-6 digits, red first: index 63 is place 47, digits
  // 1, 1 and 5, so 0x5F5FFF.
  return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

int DosColorFromXterm(int index) {
  // xterm has red in bit 0 and blue in bit 2, the PC the reverse, so 1 and 4 change places, as do
  // 3 and 6. Index 11 gives kDos[3] + 8 = 14.
  static constexpr int kDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (index < 0 || index > 15) return -1;
  return kDos[index & 7] + (index >= 8 ? 8 : 0);
}

Environment BaseEnvironment(const Environment& extra) {
  // The XDG folders point nowhere, so that no language or colour file of this machine's user or
  // installation is found.
  Environment env = {"TERM=xterm-256color",
                     "LANG=C.UTF-8",
                     "TAPIR_NO_SOUND=1",
                     std::string("XDG_DATA_HOME=") + kNoFolder + "/data-home",
                     std::string("XDG_CONFIG_HOME=") + kNoFolder + "/config-home",
                     std::string("XDG_DATA_DIRS=") + kNoFolder + "/data-dirs"};
  // Nothing else is inherited from the test process, so its other variables cannot change a
  // result. A name that is unset stays out.
  for (const char* name : {"PATH", "HOME"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  // Comes last, so that a test's own entry wins over each of those above.
  for (const auto& e : extra) SetEntry(env, e);
  return env;
}

// When the pty or the fork fails, a test failure is recorded and eof_ is set, after which Pump no
// longer reads and Send no longer writes.
PtySession::PtySession(const std::string& program, SessionOptions options)
    : columns_(options.columns), rows_(options.rows) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  // The emulator keeps this pointer for its callbacks, so the session must stay at one address for
  // as long as it lives.
  vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = &PtySession::OnSetTermProp;
  callbacks_.movecursor = &PtySession::OnMoveCursor;
  // libvterm stores the address of the table, not its contents, which is why callbacks_ is a
  // member and not a local.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Gives the emulator a second buffer, so that the normal screen is still there when the program
  // leaves the alternate one.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  launched_ = !options.launcher.empty();
  std::vector<std::string> args = options.args;
  std::string first = program;
  if (launched_) {
    // Each insert is at the front, so the program goes in before the launcher's arguments.
    // Launcher {sh, -c, S} with program P and argument a runs as sh -c S P a.
    args.insert(args.begin(), program);
    args.insert(args.begin(), options.launcher.begin() + 1, options.launcher.end());
    first = options.launcher.front();
  }
  ExecImage image(first, args, BaseEnvironment(options.env));
  // Made before the fork as well, because turning a path into a string may allocate memory.
  const std::string dir = options.dir.string();
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(columns_);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
    ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
    eof_ = true;
    return;
  }
  // Taken before the child exists and can change anything; ModesRestored compares with this.
  tcgetattr(slave, &initial_modes_);
  const rlimit no_core{0, 0};
  const rlimit file_size{options.file_size_limit.value_or(RLIM_INFINITY),
                         options.file_size_limit.value_or(RLIM_INFINITY)};
  const rlimit address_space{options.address_space_limit.value_or(RLIM_INFINITY),
                             options.address_space_limit.value_or(RLIM_INFINITY)};
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    // Starts a new session with the slave as controlling terminal and as stdin, stdout and stderr,
    // so that hang-ups and size changes reach the program. A child that fails before the program
    // runs tells where by its status: 125 here, 126 for the folder, 127 for exec.
    if (login_tty(slave) != 0) _exit(125);
    setrlimit(RLIMIT_CORE, &no_core);  // fatal signals are tested; their core dumps are not kept
    if (options.file_size_limit) setrlimit(RLIMIT_FSIZE, &file_size);
    if (options.address_space_limit) setrlimit(RLIMIT_AS, &address_space);
    ResetSignals();
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(image.argv[0], image.argv.data(), image.envp.data());
    // Not exit, which would flush the test process's stdio buffers a second time and run its exit
    // handlers.
    _exit(127);
  }
  // As long as the parent held the slave open too, the master would never report the end of the
  // output.
  close(slave);
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    eof_ = true;
    return;
  }
  // Pump reads until EAGAIN and Send turns to polling on it; with a blocking master both would
  // hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // The program is not left behind, orphaned; while the launcher is not reaped, a process whose
  // parent it is can be no other.
  if (launched_ && ProgramPid() > 0 && ParentOf(program_pid_) == pid_) kill(program_pid_, SIGKILL);
  // Once status_ is set the pid has been reaped and may belong to another process, so it is not
  // signalled. The blocking Reap leaves no zombie.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

int PtySession::OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = value->boolean != 0;
  return 1;
}

// The position is zero-based and stored as it comes; CursorColumn and CursorRow add the one.
int PtySession::OnMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
  auto* self = static_cast<PtySession*>(user);
  self->cursor_row_ = pos.row;
  self->cursor_col_ = pos.col;
  self->cursor_visible_ = visible != 0;
  return 1;
}

// The emulator's own bytes (key sequences, answers to queries) are sent once it has returned, so
// that it is never fed from inside one of its callbacks.
void PtySession::OnOutput(const char* bytes, std::size_t len, void* user) {
  static_cast<PtySession*>(user)->from_emulator_.append(bytes, len);
}

void PtySession::SendFromEmulator() {
  std::string bytes;
  // The queue is emptied before sending, because Send may call Pump, which feeds the emulator and
  // can queue new answers. Those stay for the next call.
  bytes.swap(from_emulator_);
  if (!bytes.empty()) Send(bytes);
}

// A short write drops the bytes that went out and goes on with the rest; the end of the pty gives
// up what is left.
void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0 && !eof_) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The pty takes no more input for now. Besides waiting for room this reads output, since a
      // program blocked on writing its own would never get to read this input.
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
      Pump(std::chrono::milliseconds(0));
    } else if (n < 0 && errno != EINTR) {
      ADD_FAILURE() << "write to pty failed: " << std::strerror(errno);
      return;
    }
  }
}

// The emulator encodes the key, as it knows the modes the program has set; the bytes come back
// through OnOutput.
void PtySession::SendKey(VTermKey key) {
  vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
  SendFromEmulator();
}

// The queue is sent after each marker, so that the start marker, the text and the end marker go
// out in this order. The text itself does not pass through the emulator.
void PtySession::Paste(std::string_view text) {
  vterm_keyboard_start_paste(vt_);
  SendFromEmulator();
  Send(text);
  vterm_keyboard_end_paste(vt_);
  SendFromEmulator();
}

bool PtySession::Pump(std::chrono::milliseconds timeout) {
  bool got = false;
  if (!eof_) {
    pollfd p{master_, POLLIN, 0};
    // The timeout covers only the wait for the first bytes; after that the loop takes whatever is
    // there until EAGAIN.
    if (poll(&p, 1, static_cast<int>(timeout.count())) > 0) {
      char buffer[8192];
      for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
          got = true;
          transcript_.append(buffer, static_cast<std::size_t>(n));
          vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) eof_ = true;  // EIO: every slave fd closed
        break;
      }
    }
  } else if (timeout.count() > 0) {
    // Nothing more to read; wait for the child a little instead of spinning.
    pollfd none{-1, 0, 0};
    // Without descriptors poll is a plain sleep, kept to 20 ms so that the child's end is noticed
    // soon.
    poll(&none, 0, static_cast<int>(std::min<long>(timeout.count(), 20)));
  }
  Reap(false);
  return got;
}

// Sets status_ once at most; after that the pid is no longer waited for.
void PtySession::Reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int wstatus = 0;
  const pid_t r = waitpid(pid_, &wstatus, block ? 0 : WNOHANG);
  // -1000 lies outside both exit codes and negated signal numbers, so it cannot be taken for
  // either.
  if (r == pid_) status_ = DecodeStatus(wstatus).value_or(-1000);
}

bool PtySession::WaitFor(std::string_view what, const std::function<bool()>& cond,
                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Pump(std::chrono::milliseconds(0));
    // A program may hold back its drawing until the terminal has answered a query, so answers go
    // out in every round.
    SendFromEmulator();
    if (cond()) {
      // Let a frame that is still arriving finish before judging it.
      while (Pump(kQuietPeriod)) {
      }
      if (cond()) return true;
      continue;
    }
    // Both are needed: output can still be in the pty after the exit, and the output can end
    // before the child is reaped.
    if (eof_ && status_) {
      ADD_FAILURE() << "The program ended while waiting for: " << what << "\n" << Dump();
      return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    // Waits in slices of 50 ms, because cond may look at something that changes without output,
    // such as Catches.
    Pump(std::min(left, std::chrono::milliseconds(50)));
  }
  ADD_FAILURE() << "Timed out waiting for: " << what << "\n" << Dump();
  return false;
}

// Waits for the end of the output as well as the status, so that screen and transcript are
// complete on return. After HangUp only the status is awaited.
std::optional<int> PtySession::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!(status_ && eof_)) {
    if (Clock::now() >= deadline) {
      if (status_) break;  // ended, but something still holds the pty open
      ADD_FAILURE() << "Timed out waiting for the program to end\n" << Dump();
      return std::nullopt;
    }
    Pump(std::chrono::milliseconds(20));
  }
  return status_;
}

void PtySession::Signal(int signal_number) {
  // The check matters: kill with -1 would signal every process this user may signal.
  if (ProgramPid() > 0) ::kill(ProgramPid(), signal_number);
}

void PtySession::HangUp() {
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the descriptor again, while eof_ stops Pump and Send from
  // using it.
  master_ = -1;
  eof_ = true;
}

// With a launcher this reads the first child the kernel lists for it, anew on each call until
// there is one, and then remembers it. No lookup is made once the launcher is reaped, as its /proc
// entry is gone.
int PtySession::ProgramPid() const {
  if (!launched_) return pid_;
  if (program_pid_ < 0 && pid_ > 0 && !status_) {
    const std::string task = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_);
    std::ifstream children(task + "/children");
    int child = -1;
    if (children >> child) program_pid_ = child;
  }
  return program_pid_;
}

bool PtySession::Catches(int signal_number) const {
  if (ProgramPid() <= 0) return false;
  std::ifstream status("/proc/" + std::to_string(ProgramPid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      // The mask is in hexadecimal with signal n at bit n - 1: SIGTERM, 15, is bit 14, or 0x4000.
      // stoull skips the blank after the colon.
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (signal_number - 1) & 1) != 0;
    }
  }
  return false;
}

void PtySession::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  // Emulator, pty and the stored size have to agree: the program draws for the pty's size, and the
  // screen readers stop at columns_ and rows_.
  vterm_set_size(vt_, rows, columns);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &ws);
}

Cell PtySession::At(int column, int row) const {
  VTermScreenCell vc{};
  // libvterm counts from 0 and takes the row first: At(5, 3) reads row 2, column 4.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &vc);
  Cell cell;
  // A cell that was never written holds 0 and reads as a blank. Of a character with combining
  // marks only the first code point is kept.
  cell.ch = vc.chars[0] == 0 ? U' ' : static_cast<char32_t>(vc.chars[0]);
  const VTermState* state = vterm_obtain_state(vt_);
  // The default colours count as light grey on black, and bold does not brighten the default
  // foreground.
  cell.fg = VTERM_COLOR_IS_DEFAULT_FG(&vc.fg) ? 7 : ColorOf(state, vc.fg, vc.attrs.bold);
  cell.bg = VTERM_COLOR_IS_DEFAULT_BG(&vc.bg) ? 0 : ColorOf(state, vc.bg, false);
  // Swapped last, so a foreground brightened by bold becomes a bright background.
  if (vc.attrs.reverse) std::swap(cell.fg, cell.bg);
  cell.blink = vc.attrs.blink != 0;
  return cell;
}

CellRgb PtySession::RgbAt(int column, int row) const {
  VTermScreenCell vc{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &vc);
  const VTermState* state = vterm_obtain_state(vt_);
  // Takes the colour by value, because the conversion overwrites it and the index is still to be
  // read from the cell.
  const auto rgb = [state](VTermColor color, bool is_default) -> std::optional<std::uint32_t> {
    if (is_default) return std::nullopt;
    vterm_state_convert_color_to_rgb(state, &color);
    return std::uint32_t{color.rgb.red} << 16 | std::uint32_t{color.rgb.green} << 8 |
           color.rgb.blue;
  };
  const auto index = [](const VTermColor& color) -> std::optional<int> {
    if (!VTERM_COLOR_IS_INDEXED(&color)) return std::nullopt;
    return color.indexed.idx;
  };
  CellRgb cell{rgb(vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg)),
               rgb(vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg)), index(vc.fg), index(vc.bg)};
  if (vc.attrs.reverse) {
    std::swap(cell.fg, cell.bg);
    std::swap(cell.fg_index, cell.bg_index);
  }
  return cell;
}

// One element for each column, so column c is at c - 1, which does not hold for the UTF-8 bytes of
// Row.
std::u32string PtySession::RowChars(int row) const {
  std::u32string s;
  for (int c = 1; c <= columns_; ++c) s += At(c, row).ch;
  return s;
}

// Stops at the right edge: column 79 with a count of 5 gives two characters on an 80-column
// screen.
std::string PtySession::Text(int column, int row, int count) const {
  std::string s;
  for (int c = column; c < column + count && c <= columns_; ++c) s += Utf8(At(c, row).ch);
  return s;
}

std::string PtySession::Row(int row) const { return Text(1, row, columns_); }

std::string PtySession::RowText(int row) const {
  std::string s = Row(row);
  // For a row of blanks the search gives npos, and npos + 1 is 0, so everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Cell (column, row) is at (row - 1) * columns_ + column - 1.
std::vector<Cell> PtySession::Snapshot() const {
  std::vector<Cell> cells;
  for (int r = 1; r <= rows_; ++r) {
    for (int c = 1; c <= columns_; ++c) cells.push_back(At(c, r));
  }
  return cells;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool PtySession::ScreenContains(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r) {
    if (Row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// Asks through the master, which on Linux reports the settings of the slave and still works after
// the program has ended. After HangUp the answer is false.
bool PtySession::ModesRestored() const {
  termios now{};
  if (tcgetattr(master_, &now) != 0) return false;
  return now.c_iflag == initial_modes_.c_iflag && now.c_oflag == initial_modes_.c_oflag &&
         now.c_cflag == initial_modes_.c_cflag && now.c_lflag == initial_modes_.c_lflag &&
         std::memcmp(now.c_cc, initial_modes_.c_cc, sizeof now.c_cc) == 0;
}

bool PtySession::TerminalCooked() const {
  termios t{};
  if (tcgetattr(master_, &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

std::string PtySession::Dump() const {
  std::ostringstream out;
  out << "screen " << columns_ << "x" << rows_ << ", cursor (" << CursorColumn() << ","
      << CursorRow() << ") " << (cursor_visible_ ? "shown" : "hidden")
      << (alt_screen_ ? ", alternate screen" : ", normal screen");
  if (status_) out << ", exited with " << *status_;
  out << "\n";
  for (int r = 1; r <= rows_; ++r) {
    out << (r < 10 ? " " : "") << r << "|" << Row(r) << "|\n";
  }
  return out.str();
}

PipedResult RunPiped(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const Environment& env,
                     std::string_view input, std::chrono::milliseconds timeout) {
  PipedResult result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  ExecImage image(program, args, BaseEnvironment(env));
  const std::string dir_name = dir.string();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal to fall back on
    ResetSignals();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child's copy of in[1] must go too, or the program would keep its own stdin open and
    // never see the end of it.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(dir_name.c_str()) != 0) _exit(126);
    execve(image.argv[0], image.argv.data(), image.envp.data());
    _exit(127);
  }
  // Write ends of out and err left open here would keep the loop below from ever seeing the end of
  // output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Otherwise writing to a program that has already ended would kill the test process. It stays
  // set for the whole process; ResetSignals undoes it in children.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    // The program may have ended before reading; its status tells.
  }
  close(in[1]);

  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = 2;
  bool killed = false;
  // Both pipes are read as they fill: reading one to its end first could block a program that has
  // filled the other.
  while (open_fds > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // again.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well, since only a read of 0 bytes shows that the pipe is drained.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll passes over a negative descriptor, which takes the finished pipe out of the set.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (killed) {
    ADD_FAILURE() << "the program did not end within the timeout";
  } else {
    result.status = DecodeStatus(wstatus);
  }
  return result;
}

}  // namespace tapir::e2e
