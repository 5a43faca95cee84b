// Every way the program is told to end from outside, in every state it can be in: it ends
// promptly, with its status, and the terminal's modes, screen and cursor are as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <ostream>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

constexpr int kSendCtrlC = 0;  // the Ctrl-C key instead of a signal

struct Ending {
  const char* name;
  int signal_number;  // kSendCtrlC: the key
  int status;
};
constexpr Ending kEndings[] = {
    {"SIGTERM", SIGTERM, 143},   {"SIGHUP", SIGHUP, 129},   {"SIGINT", SIGINT, 255},
    {"Ctrl-C", kSendCtrlC, 255}, {"SIGQUIT", SIGQUIT, 131},
};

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

class SignalsTest : public ::testing::TestWithParam<State> {};

TEST_P(SignalsTest, EndsPromptlyWithItsStatusAndTheTerminalRestored) {
  const State& state = GetParam();
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    TempDir dir;
    state.files(dir);
    auto s = StartTrainer(dir, {}, {}, state.columns, state.rows);
    ASSERT_TRUE(state.reach(*s));
    if (ending.signal_number == kSendCtrlC) {
      s->Send(kCtrlC);
    } else {
      s->Signal(ending.signal_number);
    }
    EXPECT_EQ(s->WaitExit(), ending.status);
    EXPECT_TRUE(s->ModesRestored());
    EXPECT_FALSE(s->AltScreen());
    EXPECT_TRUE(s->CursorVisible());
  }
}

INSTANTIATE_TEST_SUITE_P(States, SignalsTest, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<State>& param_info) {
                           std::string name;
                           bool word_start = true;
                           for (const char* c = param_info.param.name; *c != '\0'; ++c) {
                             const auto ch = static_cast<unsigned char>(*c);
                             if (std::isalnum(ch)) {
                               name += word_start ? static_cast<char>(std::toupper(ch)) : *c;
                             }
                             word_start = ch == ' ';
                           }
                           return name;
                         });

TEST(FatalSignalTest, TerminalIsRestoredAndTheSignalTakesItsDefaultCourse) {
  // The sanitizers' own handlers would turn these signals into a report and an exit status.
  const Environment env = {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0"};
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    WriteLanguage(dir);
    auto s = StartTrainer(dir, {}, env);
    ASSERT_TRUE(Typing(*s));
    s->Signal(signal_number);
    EXPECT_EQ(s->WaitExit(), -signal_number);
    EXPECT_TRUE(s->ModesRestored());
    EXPECT_FALSE(s->AltScreen());
    EXPECT_TRUE(s->CursorVisible());
  }
}

}  // namespace
}  // namespace tapir::e2e
