/*
 * Drives the metronome by hand, one tick at a time, and reads its beats back from a recording tone
 * generator. The fixture installs the metronome on a manual timer, and RunTicks turns each start
 * and stop of the tone into a beat with its tick and length. The tests cover when beats fall and
 * how long they last, how many ticks may wait before the next beat point, and how the metronome
 * hooks into and leaves the chain of timer routines.
 */
#include "metronome/metronome.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/fakes.hpp"

namespace tapir::metronome {
namespace {

struct Beat {
  int tick;
  long long ms;
  friend bool operator==(const Beat&, const Beat&) = default;
};

// The timer and tone are declared before the metronome because it is constructed from them.
// `ticks_run` carries over from one RunTicks call to the next, so expected ticks count from
// installation, not from the latest call.
class MetronomeTest : public ::testing::Test {
 protected:
  void SetUp() override { metronome.InstallMetronome(); }

  // Runs n ticks and returns the beats they sounded, with the tick (counted from installation)
  // each fell on and its length.
  std::vector<Beat> RunTicks(int n) {
    std::vector<Beat> beats;
    for (int i = 0; i < n; ++i) {
      const std::size_t before = tone.events.size();
      timer.Tick();
      ++ticks_run;
      if (tone.events.size() == before) continue;
      // A beat is exactly two events, the tone's start and its stop, recorded as 0 Hz; the time
      // between them is its length.
      EXPECT_EQ(tone.events.size(), before + 2);
      EXPECT_EQ(tone.events[before].hz, kBeatHz);
      EXPECT_EQ(tone.events[before + 1].hz, 0);
      beats.push_back({ticks_run, tone.events[before + 1].time_ms - tone.events[before].time_ms});
    }
    return beats;
  }

  void SwitchOn() {
    metronome.SetMetronomeOn(true);
    metronome.SetTypingActive(true);
  }

  fakes::ManualTimer timer;
  fakes::RecordingToneGenerator tone;
  Metronome metronome{timer, tone};
  int ticks_run = 0;
};

TEST_F(MetronomeTest, DefaultPeriodBeatsEvery18TicksFor20Ms) {
  SwitchOn();
  const std::vector<Beat> expected{{18, 20}, {36, 20}, {54, 20}};
  EXPECT_EQ(RunTicks(60), expected);
  // The system's routine ran first on every tick.
  EXPECT_EQ(timer.Ticks(), 60u);
}

// The length follows the tick the beat falls on: 40 ms on odd ticks, 20 ms on even ones. A period
// of 19 lands on 19, 38, 57 and 76, so the two alternate.
TEST_F(MetronomeTest, OddPeriodAlternatesLightAndHeavyBeats) {
  metronome.SetBeatPeriod(19);
  SwitchOn();
  const std::vector<Beat> expected{{19, 40}, {38, 20}, {57, 40}, {76, 20}};
  EXPECT_EQ(RunTicks(76), expected);
}

// The count stands at 14 when the period drops to 10, so it never equals the new period. The beat
// must fall once the count is at or past it: at tick 15, after which the count is 0.
TEST_F(MetronomeTest, LoweredPeriodBeatsAtTheNextTick) {
  SwitchOn();
  EXPECT_TRUE(RunTicks(14).empty());
  EXPECT_EQ(metronome.TicksSinceBeat(), 14);
  metronome.SetBeatPeriod(10);
  const std::vector<Beat> expected{{15, 40}};
  EXPECT_EQ(RunTicks(1), expected);
  EXPECT_EQ(metronome.TicksSinceBeat(), 0);
}

TEST_F(MetronomeTest, SilentUnlessBothFlagsOnAndThePhaseKeepsRunning) {
  metronome.SetMetronomeOn(true);  // on, but no line being typed
  EXPECT_TRUE(RunTicks(20).empty());
  metronome.SetTypingActive(true);
  metronome.SetMetronomeOn(false);
  EXPECT_TRUE(RunTicks(10).empty());
  // Switched on at tick 30: the first beat falls on the running count's next beat point.
  metronome.SetMetronomeOn(true);
  // Had switching on restarted the count at tick 30, the first beat would come at 48, outside
  // these 8 ticks.
  const std::vector<Beat> expected{{36, 20}};
  EXPECT_EQ(RunTicks(8), expected);
  // The line is done: the beat pauses, and resumes at the running phase.
  metronome.SetTypingActive(false);
  // Ticks 39 to 56 pass the beat point at 54 in silence; the next is 72.
  EXPECT_TRUE(RunTicks(18).empty());
  metronome.SetTypingActive(true);
  const std::vector<Beat> resumed{{72, 20}};
  EXPECT_EQ(RunTicks(18), resumed);
  EXPECT_EQ(metronome.TickParity(), 0u);
}

// The answer is the period less one less the ticks since the last beat: at period 18 after 20
// ticks, 2 have passed since the beat, so 18 - 1 - 2 = 15.
TEST_F(MetronomeTest, TicksBeforeTheNextBeatPointMayWaitWhetherOnOrOff) {
  struct Case {
    std::int16_t period;
    int ticks_run;
    bool on;
    std::uint32_t may_wait;
  };
  for (const Case& c : {Case{18, 0, false, 17}, Case{18, 0, true, 17}, Case{18, 17, true, 0},
                        Case{18, 18, false, 17}, Case{18, 20, true, 15}, Case{3, 2, false, 0},
                        Case{19, 5, true, 13}}) {
    SCOPED_TRACE(::testing::Message() << c.period << " " << c.ticks_run << " " << c.on);
    fakes::ManualTimer manual;
    Metronome m(manual, tone);
    m.InstallMetronome();
    m.SetBeatPeriod(c.period);
    m.SetMetronomeOn(c.on);
    m.SetTypingActive(true);
    manual.Tick(c.ticks_run);
    EXPECT_EQ(m.TicksThatMayWait(), c.may_wait);
  }
}

// The same sum would give 10 - 1 - 14 = -5 here; the answer has to stop at 0.
TEST_F(MetronomeTest, PeriodLoweredBelowTheCountLetsNoTickWait) {
  RunTicks(14);
  metronome.SetBeatPeriod(10);
  EXPECT_EQ(metronome.TicksThatMayWait(), 0u);
}

// Needs every tick on time.
class EveryTickRoutine : public platform::TimerRoutine {
 public:
  void OnTick() override {}
};

// By itself the metronome would let 17 ticks wait, but the stricter routine beneath it must still
// get each tick on time.
TEST_F(MetronomeTest, AnswersNoMoreThanTheRoutineItCalls) {
  EveryTickRoutine strict;
  fakes::ManualTimer manual;
  manual.SetRoutine(&strict);
  Metronome m(manual, tone);
  m.InstallMetronome();
  EXPECT_EQ(m.TicksThatMayWait(), 0u);
}

// SetUp has already installed it once. Saving the current routine again would make the metronome
// its own predecessor, and a tick would then call it without end.
TEST_F(MetronomeTest, SecondInstallKeepsThePreviousRoutine) {
  platform::TimerRoutine* const system = timer.SystemRoutine();
  EXPECT_EQ(metronome.PreviousTimerRoutine(), system);
  metronome.InstallMetronome();
  EXPECT_EQ(metronome.PreviousTimerRoutine(), system);
  EXPECT_EQ(timer.Routine(), &metronome);
}

TEST_F(MetronomeTest, RemoveSilencesAndUnhooksWhileTheCountGoesOn) {
  SwitchOn();
  RunTicks(5);
  metronome.RemoveMetronome();
  // Five ticks are too few for a beat at period 18, so the recorded event comes from the removal
  // itself.
  ASSERT_FALSE(tone.events.empty());
  EXPECT_EQ(tone.events.back().hz, 0);  // the tone was stopped
  EXPECT_FALSE(metronome.HookInstalled());
  EXPECT_EQ(timer.Routine(), timer.SystemRoutine());
  const std::uint32_t count = timer.Ticks();
  // Still hooked, the metronome would have beaten twice in these 40 ticks. Its own count stays at
  // 5 while the timer's goes on.
  EXPECT_TRUE(RunTicks(40).empty());
  EXPECT_EQ(metronome.TicksSinceBeat(), 5);
  EXPECT_EQ(timer.Ticks(), count + 40);
}

}  // namespace
}  // namespace tapir::metronome
