#include "platform/terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/program_exit.hpp"
#include "platform/stop_request.hpp"

namespace tapir::platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// Raised by an instruction, these come again when their handler returns.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The other signals whose default action ends the process, which cannot wait for the program to
// unwind: the faults, the rest by name, then the real-time signals, whose range is known at run
// time only.
std::vector<int> RestoringSignals() {
  std::vector<int> signals(std::begin(kFaultSignals), std::end(kFaultSignals));
  signals.insert(signals.end(), {SIGABRT, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGIO});
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGEMT
  signals.push_back(SIGEMT);
#endif
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

// The write end of the wake-up pipe while a terminal is taken over, for the handler.
volatile std::sig_atomic_t g_wake_fd = -1;

// A stop signal requests the stop at once, for work that runs long between key waits; the pipe
// wakes the key wait. SIGWINCH only wakes it.
extern "C" void OnWakingSignal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number != SIGWINCH) RequestStop(StatusOfSignal(signal_number));
  const int fd = g_wake_fd;
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

// What the restoring handler needs to give the terminal back, prepared while the terminal is
// taken over, and the dispositions found at start that each signal goes on to.
struct Restore {
  volatile std::sig_atomic_t armed = 0;
  termios modes{};
  char bytes[TerminalSignals::kRestoreCapacity]{};
  std::size_t length = 0;
  struct sigaction found[NSIG] {};
};
Restore g_restore;

// Async-signal-safe only: the terminal is put back with tcsetattr and one write, then the signal
// goes on to the disposition found at start. A fault raised by an instruction comes again when
// the handler returns; any other signal is raised once more.
extern "C" void OnRestoringSignal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (g_restore.armed != 0) {
    g_restore.armed = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.modes);
    std::size_t done = 0;
    while (done < g_restore.length) {
      const ssize_t n = write(STDOUT_FILENO, g_restore.bytes + done, g_restore.length - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
  }
  sigaction(signal_number, &g_restore.found[signal_number], nullptr);
  const bool comes_again = info != nullptr && info->si_code > 0 &&
                           std::find(std::begin(kFaultSignals), std::end(kFaultSignals),
                                     signal_number) != std::end(kFaultSignals);
  if (!comes_again) raise(signal_number);
  errno = saved_errno;
}

// A stack for the restoring handler, so that it runs even when the fault is a stack overflow;
// installed only where the thread has none yet.
alignas(16) char g_signal_stack[64 * 1024];

void InstallSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  sigaltstack(&stack, nullptr);
}

struct sigaction WakingAction() {
  struct sigaction action {};
  action.sa_handler = OnWakingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other system calls go on undisturbed
  return action;
}

// True once standard input reports a hang-up (or an error) instead of keys.
bool StandardInputHungUp() noexcept {
  pollfd input{STDIN_FILENO, 0, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void InstallOnce() {
  const struct sigaction waking = WakingAction();
  for (const int signal_number : kStopSignals) sigaction(signal_number, &waking, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal_number : kIgnoredSignals) sigaction(signal_number, &ignore, nullptr);

  struct sigaction restoring {};
  restoring.sa_sigaction = OnRestoringSignal;
  sigfillset(&restoring.sa_mask);  // no other handler writes to the terminal meanwhile
  restoring.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (const int signal_number : RestoringSignals()) {
    struct sigaction& found = g_restore.found[signal_number];
    if (sigaction(signal_number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &restoring, nullptr);
  }
  InstallSignalStack();

  if (isatty(STDIN_FILENO)) SetStopProbe(StandardInputHungUp, 128 + SIGHUP);
}

}  // namespace

void InstallProgramSignals() {
  static std::once_flag installed;
  std::call_once(installed, InstallOnce);
}

TerminalSignals::TerminalSignals() {
  InstallProgramSignals();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw ProgramExit(1, std::string("Tapir: cannot create a pipe: ") + std::strerror(errno));
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  g_wake_fd = write_fd_;
  const struct sigaction waking = WakingAction();
  sigaction(SIGWINCH, &waking, &found_winch_);
}

TerminalSignals::~TerminalSignals() {
  DisarmRestore();
  sigaction(SIGWINCH, &found_winch_, nullptr);
  g_wake_fd = -1;
  close(read_fd_);
  close(write_fd_);
}

std::vector<int> TerminalSignals::Drain() const {
  std::vector<int> signals;
  unsigned char buffer[64];
  ssize_t n;
  while ((n = read(read_fd_, buffer, sizeof buffer)) > 0) {
    signals.insert(signals.end(), buffer, buffer + n);
  }
  return signals;
}

void TerminalSignals::ArmRestore(const termios& modes, std::string_view bytes) {
  g_restore.armed = 0;
  g_restore.modes = modes;
  g_restore.length = std::min(bytes.size(), sizeof g_restore.bytes);
  std::memcpy(g_restore.bytes, bytes.data(), g_restore.length);
  std::atomic_signal_fence(std::memory_order_seq_cst);  // all of it in place before the flag
  g_restore.armed = 1;
}

void TerminalSignals::DisarmRestore() { g_restore.armed = 0; }

}  // namespace tapir::platform
