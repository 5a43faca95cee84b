#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>
#include <vector>

// How the program answers everything from outside that would end it, so that the terminal is
// always left as it was found. Every signal whose default action ends the process gets one of
// three answers:
//  - SIGINT, SIGTERM, SIGHUP and SIGQUIT request the stop (stop_request.hpp): the program unwinds
//    to main, which restores everything and ends with the signal's status (255 for SIGINT, else
//    128 + its number);
//  - SIGPIPE and SIGXFSZ are ignored: the write that raised one fails instead (EPIPE, EFBIG) and
//    takes the program's error path; a recording that reaches the file size limit is a failed
//    write, not a killed program;
//  - every other one (the faults, SIGABRT, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2, the timers'
//    signals, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT, the real-time signals) cannot wait for the
//    program to unwind: an async-signal-safe handler puts back the terminal's modes and writes
//    prepared bytes while the terminal is taken over, then the signal takes the course it had at
//    start (for the default action, the process ends by the signal: 128 + its number to the shell).
//    One that the parent had ignored stays ignored.
// A terminal that hangs up counts as SIGHUP (status 129) where a stop request is checked, also
// when SIGHUP itself never comes (a parent ignoring it leads the session).
namespace tapir::platform {

// Installs these answers for the process, and the probe for a hang-up of standard input when it
// is a terminal; later calls do nothing. Called on the main thread before the data files are read;
// the restoring handler runs on a stack of its own there, so that a stack overflow is restored too.
void InstallProgramSignals();

// What the terminal adds while it is taken over: a pipe through which the stop signals and
// SIGWINCH wake the key wait, and the restore done by the signals that cannot unwind. One at a
// time; installs the program's answers if that has not been done.
class TerminalSignals {
 public:
  // Throws ProgramExit(1) when no pipe can be made.
  TerminalSignals();
  // Disarms the restore and puts SIGWINCH's disposition back.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Readable once a signal has come.
  int WakeFd() const { return read_fd_; }
  // The signals that came since the last call, oldest first.
  std::vector<int> Drain() const;

  // Has the signals that cannot unwind put back `modes` on standard input and write `bytes` to
  // standard output, up to kRestoreCapacity of them, before they take their course.
  void ArmRestore(const termios& modes, std::string_view bytes);
  void DisarmRestore();

  static constexpr std::size_t kRestoreCapacity = 1024;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  struct sigaction found_winch_ {};
};

}  // namespace tapir::platform
