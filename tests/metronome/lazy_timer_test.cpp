// The metronome on the real timer thread, which lets the ticks between beat points wait, against
// the same metronome ticked one tick at a time: the beats must fall on the same ticks with the
// same lengths.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "metronome/metronome.hpp"
#include "platform/posix/thread_timer.hpp"
#include "platform/time_of_day.hpp"
#include "support/fakes.hpp"
#include "support/virtual_sleeper.hpp"

namespace tapir::metronome {
namespace {

using platform::ThreadTimer;

struct Beat {
  std::uint32_t tick;
  std::uint16_t ms;
  friend bool operator==(const Beat&, const Beat&) = default;
};

// Takes each beat's tick from the time-of-day count (the metronome calls the counter first) and
// its length from the wait; notes a beat sounded on the thread that built it.
class BeatLog : public platform::ToneGenerator {
 public:
  explicit BeatLog(const platform::TickClock& count) : count_(count) {}
  void StartTone(std::uint16_t hz) override {
    if (hz == kBeatHz) beats.push_back({count_.Ticks(), 0});
    if (std::this_thread::get_id() == builder_) ++from_builder;
  }
  void StopTone() override {}
  void DelayMs(std::uint16_t ms) override { beats.back().ms = ms; }

  std::vector<Beat> beats;
  int from_builder = 0;

 private:
  const platform::TickClock& count_;
  const std::thread::id builder_ = std::this_thread::get_id();
};

// What the foreground does after a tick: the flags and the period.
struct Step {
  std::uint32_t after_tick;
  std::function<void(Metronome&)> act;
};

struct Scenario {
  std::string name;
  std::uint32_t ticks;
  std::vector<Step> steps;
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

void Off(Metronome& m) { m.SetMetronomeOn(false); }
void On(Metronome& m) { m.SetMetronomeOn(true); }
void Typing(Metronome& m) { m.SetTypingActive(true); }
void LineDone(Metronome& m) { m.SetTypingActive(false); }
std::function<void(Metronome&)> Period(std::int16_t period) {
  return [period](Metronome& m) { m.SetBeatPeriod(period); };
}

// The steps of a scenario due after `tick`.
void ActAfter(const Scenario& s, std::uint32_t tick, Metronome& m) {
  for (const Step& step : s.steps) {
    if (step.after_tick == tick) step.act(m);
  }
}

struct Outcome {
  std::vector<Beat> beats;
  std::int16_t ticks_since_beat;
  std::uint16_t parity;
  std::uint32_t count;
};

Outcome TickedOneByOne(const Scenario& s) {
  fakes::ManualTimer timer;
  BeatLog log(timer);
  Metronome m(timer, log);
  m.InstallMetronome();
  ActAfter(s, 0, m);
  for (std::uint32_t n = 1; n <= s.ticks; ++n) {
    timer.Tick();
    ActAfter(s, n, m);
  }
  return {log.beats, m.TicksSinceBeat(), m.TickParity(), timer.Ticks()};
}

// The thread timer on a virtual clock moved in 10 ms steps, the foreground acting just after
// the deadline of its tick; returns the timer thread's wake-ups through `wake_ups`.
Outcome OnTheLazyTimer(const Scenario& s, int& wake_ups) {
  fakes::VirtualSleeper sleeper;
  platform::TimeOfDayCounter counter(0);
  ThreadTimer timer(&counter, &sleeper);
  BeatLog log(counter);
  Metronome m(timer, log);
  m.InstallMetronome();
  sleeper.Settle();
  const int wake_ups_before = sleeper.WakeUps();
  ActAfter(s, 0, m);
  auto now = timer.Start();
  for (std::uint32_t n = 1; n <= s.ticks; ++n) {
    const auto due = timer.Start() + ThreadTimer::Deadline(n);
    while (now + std::chrono::milliseconds(10) < due) {
      now += std::chrono::milliseconds(10);
      sleeper.AdvanceTo(now);
    }
    now = due;
    sleeper.AdvanceTo(now);
    ActAfter(s, n, m);
  }
  timer.CatchUp();
  wake_ups = sleeper.WakeUps() - wake_ups_before;
  EXPECT_EQ(log.from_builder, 0) << "a beat sounded outside the timer thread";
  Outcome outcome{log.beats, m.TicksSinceBeat(), m.TickParity(), counter.Ticks()};
  m.RemoveMetronome();
  return outcome;
}

class LazyMetronomeTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(LazyMetronomeTest, BeatsOnTheSameTicksWithTheSameLengthsAsTickedOneByOne) {
  const Scenario& s = GetParam();
  const Outcome expected = TickedOneByOne(s);
  ASSERT_FALSE(expected.beats.empty());
  int wake_ups = 0;
  const Outcome lazy = OnTheLazyTimer(s, wake_ups);
  EXPECT_EQ(lazy.beats, expected.beats);
  EXPECT_EQ(lazy.ticks_since_beat, expected.ticks_since_beat);
  EXPECT_EQ(lazy.parity, expected.parity);
  EXPECT_EQ(lazy.count, s.ticks);
  // The thread woke for the beat points alone, far fewer than the ticks.
  EXPECT_LT(wake_ups, static_cast<int>(s.ticks) / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, LazyMetronomeTest,
    ::testing::Values(
        Scenario{"DefaultPeriodWithTheLinePaused", 200,
                 {{0, On}, {0, Typing}, {40, LineDone}, {61, Typing}, {130, Off}, {150, On}}},
        Scenario{"OddPeriodAlternatesLengths", 160, {{0, On}, {0, Typing}, {0, Period(19)}}},
        Scenario{"PeriodLoweredBelowTheCountMidWay",
                 200,
                 {{0, On}, {0, Typing}, {30, Period(25)}, {48, Period(7)}, {90, Period(5)}}},
        Scenario{"PeriodRaisedMidWayAndSwitchedOnLate",
                 240,
                 {{0, Typing}, {20, Period(3)}, {27, Period(36)}, {44, On}, {101, Period(11)}}},
        Scenario{"TempoKeysAtEveryTick",
                 120,
                 {{0, On}, {0, Typing}, {50, Period(17)}, {51, Period(16)}, {52, Period(15)},
                  {53, Period(14)}, {54, Period(13)}, {55, Period(14)}, {56, Period(15)}}}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

// Idle: the metronome installed, its beat on or off; the thread wakes once a beat period, and
// for every tick only under a routine that needs every tick on time.
TEST(LazyMetronomeIdleTest, WakesOncePerBeatPeriodNotOncePerTick) {
  // Needs every tick on time.
  class EveryTick : public platform::TimerRoutine {
   public:
    explicit EveryTick(platform::TimerRoutine* previous) : previous_(previous) {}
    void OnTick() override { previous_->OnTick(); }

   private:
    platform::TimerRoutine* previous_;
  };
  struct Case {
    const char* what;
    bool every_tick_below;
    bool on;
    int wake_ups;
  };
  // 10 s are 182 ticks: beat points at 18, 36, ..., 180.
  for (const Case& c : {Case{"off", false, false, 10}, Case{"on, no line", false, true, 10},
                        Case{"under a routine needing every tick", true, false, 182}}) {
    SCOPED_TRACE(c.what);
    fakes::VirtualSleeper sleeper;
    platform::TimeOfDayCounter counter(0);
    ThreadTimer timer(&counter, &sleeper);
    EveryTick every_tick(&counter);
    if (c.every_tick_below) timer.SetRoutine(&every_tick);
    fakes::RecordingToneGenerator tone;
    Metronome m(timer, tone);
    m.InstallMetronome();
    m.SetMetronomeOn(c.on);
    sleeper.Settle();
    const int before = sleeper.WakeUps();
    for (int ms = 1; ms <= 10'000; ++ms) {
      sleeper.AdvanceTo(timer.Start() + std::chrono::milliseconds(ms));
    }
    EXPECT_EQ(sleeper.WakeUps() - before, c.wake_ups);
    timer.CatchUp();
    EXPECT_EQ(counter.Ticks(), 182u);
    m.RemoveMetronome();
  }
}

// The process stopped (Ctrl-Z, SIGSTOP, a debugger) for a spell, then going on: the thread finds
// every tick of the spell due at once. A beat point found a beat period late or more is silent,
// with every beat point due with it, and the next beat falls on its own deadline; a shorter delay
// only makes the beat late. The count takes every tick either way.
TEST(LazyMetronomeStopTest, BeatPointsOverdueAfterAStopPassInSilenceAndTheNextFallsOnTime) {
  struct Case {
    const char* name;
    std::int16_t period;
    std::chrono::milliseconds stop;  // from 2 s on
    bool late_beat_sounds;           // the first beat point of the spell, run at its end
  };
  using std::chrono::milliseconds;
  const Case kCases[] = {
      // The beat point of tick 54 found 17 ticks late, then 18.
      {"a beat point late by less than its period", 18, milliseconds(1950), true},
      {"a beat point late by its period", 18, milliseconds(2010), false},
      {"15 s, default tempo", 18, milliseconds(15'000), false},
      {"an hour, default tempo", 18, milliseconds(3'600'000), false},
      {"3 s, slowest tempo: tick 72 late by 19", 36, milliseconds(3000), true},
      {"half a second, fastest tempo", 3, milliseconds(500), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::VirtualSleeper sleeper;
    platform::TimeOfDayCounter counter(0);
    ThreadTimer timer(&counter, &sleeper);
    // Each beat with the tick it fell on and when it sounded.
    struct Heard {
      std::uint32_t tick;
      ThreadTimer::Clock::time_point at;
    };
    std::vector<Heard> heard;
    class Log : public platform::ToneGenerator {
     public:
      Log(const platform::TickClock& count, platform::TimerSleeper& clock,
          std::vector<Heard>& heard)
          : count_(count), clock_(clock), heard_(heard) {}
      void StartTone(std::uint16_t) override { heard_.push_back({count_.Ticks(), clock_.Now()}); }
      void StopTone() override {}
      void DelayMs(std::uint16_t) override {}

     private:
      const platform::TickClock& count_;
      platform::TimerSleeper& clock_;
      std::vector<Heard>& heard_;
    } log(counter, sleeper, heard);
    Metronome m(timer, log);
    m.InstallMetronome();
    m.SetBeatPeriod(c.period);
    m.SetMetronomeOn(true);
    m.SetTypingActive(true);
    sleeper.Settle();
    const auto advance_for = [&](std::chrono::milliseconds span) {
      const auto end = sleeper.Now() + span;
      for (auto t = sleeper.Now(); t < end;) {
        t = std::min(end, t + milliseconds(10));
        sleeper.AdvanceTo(t);
      }
    };
    advance_for(milliseconds(2000));
    const std::uint32_t before_stop = counter.Ticks();
    const std::size_t heard_before = heard.size();
    sleeper.AdvanceTo(sleeper.Now() + c.stop);  // every tick of the spell due at once
    const auto resumed = sleeper.Now();
    advance_for(milliseconds(3000));
    timer.CatchUp();
    m.RemoveMetronome();

    ASSERT_EQ(before_stop, 36u);
    // Every tick counted, the stop's among them.
    std::uint32_t due = 0;
    while (timer.Start() + ThreadTimer::Deadline(due + 1) <= sleeper.Now()) ++due;
    EXPECT_EQ(counter.Ticks(), due);
    const std::uint32_t first_point = (before_stop / c.period + 1) * c.period;
    std::vector<std::uint32_t> expected;
    for (std::uint32_t tick = c.period; tick <= due; tick += c.period) {
      const bool in_spell = tick > before_stop && timer.Start() + ThreadTimer::Deadline(tick) <=
                                                      resumed;
      if (in_spell && !(c.late_beat_sounds && tick == first_point)) continue;
      expected.push_back(tick);
    }
    std::vector<std::uint32_t> ticks;
    for (const Heard& h : heard) ticks.push_back(h.tick);
    EXPECT_EQ(ticks, expected);
    // Those after the spell sound on their own deadlines (to the 10 ms step of the clock).
    for (std::size_t i = heard_before; i < heard.size(); ++i) {
      const auto deadline = timer.Start() + ThreadTimer::Deadline(heard[i].tick);
      if (deadline <= resumed) continue;
      EXPECT_LT(heard[i].at - deadline, milliseconds(10)) << "beat at tick " << heard[i].tick;
    }
  }
}

}  // namespace
}  // namespace tapir::metronome
