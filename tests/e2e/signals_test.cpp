// Every way the program is told to end from outside, in every state it can be in: it ends
// promptly, with its status, and the terminal's modes, screen and cursor are as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

constexpr int kSendCtrlC = 0;  // the Ctrl-C key instead of a signal

// How the program takes an ending.
enum class Course {
  kStop,     // a stop request: the program unwinds and ends with its status
  kKilled,   // the terminal put back, then the signal's default action ends the program
  kIgnored,  // nothing; a SIGTERM sent after it still ends the program with 143
  kHangUp,   // the terminal closed while the session's leader ignores SIGHUP: status 129
};

struct Ending {
  const char* name;
  int signal_number;  // kSendCtrlC: the key
  Course course;
  int status;  // as PtySession::WaitExit tells it
};

Ending Killed(const char* name, int signal_number) {
  return {name, signal_number, Course::kKilled, -signal_number};
}

const Ending kEndings[] = {
    {"SIGTERM", SIGTERM, Course::kStop, 143},
    {"SIGHUP", SIGHUP, Course::kStop, 129},
    {"SIGINT", SIGINT, Course::kStop, 255},
    {"CtrlC", kSendCtrlC, Course::kStop, 255},
    {"SIGQUIT", SIGQUIT, Course::kStop, 131},
    Killed("SIGSEGV", SIGSEGV),
    Killed("SIGBUS", SIGBUS),
    Killed("SIGFPE", SIGFPE),
    Killed("SIGILL", SIGILL),
    Killed("SIGABRT", SIGABRT),
    Killed("SIGTRAP", SIGTRAP),
    Killed("SIGSYS", SIGSYS),
    Killed("SIGUSR1", SIGUSR1),
    Killed("SIGUSR2", SIGUSR2),
    Killed("SIGALRM", SIGALRM),
    Killed("SIGVTALRM", SIGVTALRM),
    Killed("SIGPROF", SIGPROF),
    Killed("SIGXCPU", SIGXCPU),
    Killed("SIGIO", SIGIO),
    Killed("SIGPWR", SIGPWR),
    Killed("SIGSTKFLT", SIGSTKFLT),
    Killed("SIGRTMIN", SIGRTMIN),
    Killed("SIGRTMAX", SIGRTMAX),
    {"SIGPIPE", SIGPIPE, Course::kIgnored, 143},
    {"SIGXFSZ", SIGXFSZ, Course::kIgnored, 143},
    {"HangUp", 0, Course::kHangUp, 129},
};

// The trainer behind a shell that leads the session and ignores SIGHUP: when the terminal
// closes, no SIGHUP reaches the trainer. The shell waits for it and ends with its status.
const std::vector<std::string> kShellIgnoringHangUp = {"/bin/sh", "-c",
                                                       "trap '' HUP; \"$@\"; exit $?", "sh"};

// The sanitizers' own handlers would turn the faults into a report and an exit status.
const Environment kNoSanitizerHandlers = {
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0"};

// Generous for any ending: one that goes unnoticed takes minutes.
constexpr std::chrono::seconds kPromptly{5};

// A state to end the program in: the files it is started with, the terminal's size, and how it
// is brought there. Each returns false after a recorded failure.
struct State {
  const char* name;
  std::function<void(const TempDir&)> files;
  std::function<bool(PtySession&)> reach;
  int columns = 80;
  int rows = 25;
};

void Language(const TempDir& dir) { WriteLanguage(dir); }

bool Typing(PtySession& s) {
  const std::string line = WaitForLine(s);
  return !line.empty() && TypeLine(s, line, 1, 3);
}

const State kStates[] = {
    {"reading a huge alphabet before the screen is taken",
     [](const TempDir& dir) {
       Language(dir);
       WriteSparse(dir, "eng.alp", std::uint64_t{64} << 30);
     },
     [](PtySession& s) {
       return s.WaitFor("the signals caught", [&] { return s.Catches(SIGQUIT); });
     }},
    {"reading a huge colour file at start-up",
     [](const TempDir& dir) {
       Language(dir);
       WriteSparse(dir, "color.ini", std::uint64_t{64} << 30);  // minutes of reading
     },
     [](PtySession& s) {
       return s.WaitFor("the terminal taken over", [&] { return !s.TerminalCooked(); });
     }},
    {"composing from a table where letters are rare",
     [](const TempDir& dir) {
       dir.Write("eng.alp", AlphabetFile(std::string(99, 'a')));
       WriteOneContextTable(dir, 99);  // about a million empty contexts for every letter
     },
     [](PtySession& s) {
       return s.WaitFor("the banner", [&] { return s.Row(25).find("F1") != std::string::npos; });
     }},
    {"typing a line", Language, Typing},
    {"waiting for Enter", Language,
     [](PtySession& s) {
       const std::string line = WaitForLine(s);
       return !line.empty() && TypeLine(s, line, 1, kLineLength);
     }},
    {"in the help window", Language,
     [](PtySession& s) {
       if (!Typing(s)) return false;
       s.Send(kF1);
       return s.WaitFor("the help window", [&] { return HelpWindowShown(s); });
     }},
    {"during warning beeps at the slowest tempo", Language,
     [](PtySession& s) {
       if (!Typing(s)) return false;
       // 18 steps reach the slowest tempo; each further PgDn beeps for half a second.
       std::string keys;
       for (int i = 0; i < 18 + 40; ++i) keys += kPgDn;
       s.Send(keys);
       return true;
     }},
    {"on the farewell screen", Language,
     [](PtySession& s) {
       if (!Typing(s)) return false;
       s.Send(kEsc);
       return s.WaitFor("the farewell screen", [&] { return s.RowText(1) == kTitle; });
     }},
    {"in a terminal too small", Language,
     [](PtySession& s) {
       return s.WaitFor("the size message", [&] { return s.ScreenContains("Esc quits"); });
     },
     79, 25},
};

void PrintTo(const State& state, std::ostream* out) { *out << state.name; }
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

std::string CamelCase(const char* words) {
  std::string name;
  bool word_start = true;
  for (const char* c = words; *c != '\0'; ++c) {
    const auto ch = static_cast<unsigned char>(*c);
    if (std::isalnum(ch)) name += word_start ? static_cast<char>(std::toupper(ch)) : *c;
    word_start = ch == ' ';
  }
  return name;
}

class SignalsTest : public ::testing::TestWithParam<std::tuple<State, Ending>> {};

TEST_P(SignalsTest, EndsPromptlyWithItsStatusAndTheTerminalAsItWas) {
  const auto& [state, ending] = GetParam();
  TempDir dir;
  state.files(dir);
  const bool hang_up = ending.course == Course::kHangUp;
  auto s = StartTrainer(dir, {}, kNoSanitizerHandlers, state.columns, state.rows,
                        hang_up ? kShellIgnoringHangUp : std::vector<std::string>{});
  const int column = s->CursorColumn();
  const int row = s->CursorRow();
  ASSERT_TRUE(state.reach(*s));
  // A terminal not taken over yet echoes the key as "^C" itself.
  const bool echoed = ending.signal_number == kSendCtrlC && s->TerminalCooked();
  if (hang_up) {
    s->HangUp();
  } else if (ending.signal_number == kSendCtrlC) {
    s->Send(kCtrlC);
  } else {
    s->Signal(ending.signal_number);
  }
  if (ending.course == Course::kIgnored) s->Signal(SIGTERM);
  EXPECT_EQ(s->WaitExit(kPromptly), ending.status);
  if (hang_up) return;  // no terminal is left to look at
  EXPECT_TRUE(s->ModesRestored());
  EXPECT_FALSE(s->AltScreen());
  EXPECT_TRUE(s->CursorVisible());
  if (!echoed) {
    EXPECT_EQ(s->CursorColumn(), column);
  }
  EXPECT_EQ(s->CursorRow(), row);
}

INSTANTIATE_TEST_SUITE_P(States, SignalsTest,
                         ::testing::Combine(::testing::ValuesIn(kStates),
                                            ::testing::ValuesIn(kEndings)),
                         [](const ::testing::TestParamInfo<SignalsTest::ParamType>& param_info) {
                           return CamelCase(std::get<0>(param_info.param).name) + "_" +
                                  std::get<1>(param_info.param).name;
                         });

// A signal that would end the program but that its parent ignores stays ignored, as it did
// before the program took the terminal over: it neither restores nor ends anything.
TEST(InheritedSignalTest, SignalIgnoredByTheParentStaysIgnored) {
  TempDir dir;
  WriteLanguage(dir);
  auto s =
      StartTrainer(dir, {}, {}, 80, 25, {"/bin/sh", "-c", "trap '' USR1; \"$@\"; exit $?", "sh"});
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_GT(s->ProgramPid(), 0);
  s->Signal(SIGUSR1);
  EXPECT_TRUE(TypeLine(*s, line, 1, 3));  // still there and taking keys
  EXPECT_TRUE(s->AltScreen());
  s->Signal(SIGTERM);
  EXPECT_EQ(s->WaitExit(kPromptly), 143);
  EXPECT_TRUE(s->ModesRestored());
}

// Standard input on a pipe that is closed is no terminal that hung up: the program says so.
TEST(HangUpTest, ClosedPipeOnStandardInputIsRefusedAsNoTerminal) {
  TempDir dir;
  WriteLanguage(dir);
  const PipedResult r = RunPiped(TrainerBinary(), {}, dir.path(), {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Tapir: standard input and output must be a terminal\n");
}

}  // namespace
}  // namespace tapir::e2e
