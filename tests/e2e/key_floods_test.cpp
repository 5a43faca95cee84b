// What a terminal sends besides typing: escape sequences no key stands for, pastes and floods of
// keys. None of them counts as typing, and none holds up the way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <string_view>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

// Where the program used to take minutes, it answers well within this.
constexpr std::chrono::milliseconds kAnswerTimeout{5000};
constexpr int kPanelColumn = 30;
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

std::string ErrorsShown(const PtySession& s) {
  const std::string text = s.RowText(6);
  return text.size() < kPanelColumn ? std::string() : text.substr(kPanelColumn - 1);
}

bool FarewellShown(PtySession& s, std::chrono::milliseconds timeout = kAnswerTimeout) {
  return s.WaitFor(
      "the farewell screen", [&] { return s.RowText(1) == kTitle; }, timeout);
}

// A control sequence of 2003 bytes, which no key sends.
std::string LongControlSequence() { return "\x1b[" + std::string(2000, '1') + "~"; }

std::string Repeated(std::string_view text, std::size_t times) {
  std::string repeated;
  repeated.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

class KeyFloodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteLanguage(dir_);
    s_ = StartTrainer(dir_);
    line_ = WaitForLine(*s_);
    ASSERT_FALSE(line_.empty());
    ASSERT_TRUE(TypeLine(*s_, line_, 1, kTyped));
  }
  static constexpr int kTyped = 3;
  TempDir dir_;
  std::unique_ptr<PtySession> s_;
  std::string line_;
};

TEST_F(KeyFloodsTest, UnknownSequencesAreReadWholeWithoutAnEffect) {
  struct Sequence {
    const char* name;
    std::string bytes;
  };
  const Sequence kSequences[] = {
      {"a 2003-byte control sequence", LongControlSequence()},
      {"rxvt's Shift-F3", "\x1b[25~"},
      {"F13 to F20 of a VT220", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~"},
      {"the same with Alt", "\x1b\x1b[25~"},
      {"SGR mouse reports", "\x1b[<0;12;5M\x1b[<0;12;5m"},
      {"X10 mouse report", "\x1b[M ,%"},
      {"paste markers", "\x1b[200~\x1b[201~"},
      {"DCS", "\x1bP1$r0m\x1b\\"},
      {"OSC ended by BEL", "\x1b]0;title\x07"},
      {"OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
  };
  int typed = kTyped;
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.name);
    // The next character comes in the same write, right behind the sequence.
    s_->Send(sequence.bytes + line_[static_cast<std::size_t>(typed)]);
    ++typed;
    ASSERT_TRUE(WaitForEcho(*s_, line_, typed));
    EXPECT_EQ(ErrorsShown(*s_), "errors   : 0");
  }
  // Nor do they close the help window: no key was pressed.
  s_->Send(kF1);
  ASSERT_TRUE(s_->WaitFor("the help window", [&] { return HelpWindowShown(*s_); }));
  s_->Send(LongControlSequence() + "\x1b[<0;12;5M");
  s_->Send(kEnter);
  ASSERT_TRUE(
      s_->WaitFor("the help window closed by Enter", [&] { return !HelpWindowShown(*s_); }));
  EXPECT_EQ(s_->RowText(2), line_.substr(0, static_cast<std::size_t>(typed)));

  s_->Send(LongControlSequence() + std::string(kEsc));
  EXPECT_TRUE(FarewellShown(*s_));
}

TEST_F(KeyFloodsTest, APasteIsDroppedWithAllItHolds) {
  ASSERT_NE(s_->Transcript().find(kPasteOn), std::string::npos);
  s_->Paste(std::string(1 << 20, WrongKey("asd")));
  s_->Send(line_.substr(kTyped, 1));
  ASSERT_TRUE(WaitForEcho(*s_, line_, kTyped + 1));
  EXPECT_EQ(ErrorsShown(*s_), "errors   : 0");

  s_->Paste(std::string(1 << 20, WrongKey("asd")));
  s_->Send(kEsc);
  EXPECT_TRUE(FarewellShown(*s_));
}

TEST_F(KeyFloodsTest, KeysBehindABeepAreBoundAsThePcsBufferWas) {
  // The first wrong key beeps; of the others, 15 wait behind the beep and the rest are dropped.
  s_->Send(std::string(40, WrongKey("asd")));
  ASSERT_TRUE(s_->WaitFor("16 errors", [&] { return ErrorsShown(*s_) == "errors   : 16"; }));
  // A key sent now comes after any wrong key still waiting: there is none.
  s_->Send(line_.substr(kTyped, 1));
  ASSERT_TRUE(WaitForEcho(*s_, line_, kTyped + 1));
  EXPECT_EQ(ErrorsShown(*s_), "errors   : 16");
}

TEST_F(KeyFloodsTest, EscAndTheCtrlCKeyAreAnsweredAtOnceAfterAFlood) {
  struct Flood {
    const char* name;
    std::string bytes;
  };
  const Flood kFloods[] = {
      {"four megabytes of wrong keys", std::string(4 << 20, WrongKey("asd"))},
      {"warnings at the slowest tempo", Repeated(kPgDn, 20000)},
  };
  for (const Flood& flood : kFloods) {
    SCOPED_TRACE(flood.name);
    for (const bool ctrl_c : {false, true}) {
      SCOPED_TRACE(ctrl_c ? "Ctrl-C" : "Esc");
      TempDir dir;
      WriteLanguage(dir);
      auto s = StartTrainer(dir);
      const std::string line = WaitForLine(*s);
      ASSERT_FALSE(line.empty());
      s->Send(flood.bytes + std::string(ctrl_c ? kCtrlC : kEsc));
      if (ctrl_c) {
        EXPECT_EQ(s->WaitExit(kAnswerTimeout), 255);
      } else {
        EXPECT_TRUE(FarewellShown(*s));
      }
    }
  }
}

TEST(BracketedPasteTest, IsOnWhereTheTerminalHasItAndOffOnEveryWayOut) {
  struct Way {
    const char* name;
    const char* term;
    int signal_number;  // 0: Esc, then a key on the farewell screen
    bool paste_on;
  };
  const Way kWays[] = {
      {"the farewell screen", "xterm-256color", 0, true},
      {"a termination signal", "xterm-256color", SIGTERM, true},
      {"a fatal signal", "xterm-256color", SIGSEGV, true},
      {"a terminal without the mode", "screen-256color", 0, false},
  };
  // The sanitizers' own handlers would turn the fault into a report and an exit status.
  const Environment env = {"ASAN_OPTIONS=handle_segv=0"};
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    WriteLanguage(dir);
    Environment with_term = env;
    with_term.push_back(std::string("TERM=") + way.term);
    auto s = StartTrainer(dir, {}, with_term);
    ASSERT_FALSE(WaitForLine(*s).empty());
    if (way.signal_number == 0) {
      s->Send(kEsc);
      ASSERT_TRUE(FarewellShown(*s));
      s->Send("x");
    } else {
      s->Signal(way.signal_number);
    }
    ASSERT_TRUE(s->WaitExit());
    const std::string& out = s->Transcript();
    const std::size_t on = out.rfind(kPasteOn);
    if (!way.paste_on) {
      EXPECT_EQ(on, std::string::npos);
      EXPECT_EQ(out.find(kPasteOff), std::string::npos);
      continue;
    }
    ASSERT_NE(on, std::string::npos);
    EXPECT_NE(out.find(kPasteOff, on), std::string::npos);
  }
}

}  // namespace
}  // namespace tapir::e2e
