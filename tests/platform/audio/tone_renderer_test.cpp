#include "platform/audio/tone_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/tone_scheduler.hpp"

namespace tapir::platform {
namespace {

constexpr int kRate = 48000;

struct Span {
  std::int64_t first;   // first non-zero sample, -1 if none
  std::int64_t length;  // from the first non-zero sample to the last, inclusive
};

Span NonSilentSpan(const std::vector<float>& samples) {
  const auto nonzero = [](float x) { return x != 0.0f; };
  const auto first = std::find_if(samples.begin(), samples.end(), nonzero);
  if (first == samples.end()) return {-1, 0};
  const auto last = std::find_if(samples.rbegin(), samples.rend(), nonzero);
  return {first - samples.begin(), samples.rend() - last - (first - samples.begin())};
}

std::vector<float> RenderInBlocks(const std::vector<ToneEvent>& events, std::size_t total,
                                  std::size_t block) {
  ToneRenderer renderer(kRate);
  for (const ToneEvent& event : events) renderer.Push(event);
  std::vector<float> out(total);
  for (std::size_t at = 0; at < total; at += block) {
    renderer.Render(std::span<float>(out).subspan(at, std::min(block, total - at)));
  }
  return out;
}

// Magnitude of the component at hz, as the amplitude of a sine.
double Amplitude(const std::vector<float>& samples, double hz) {
  double re = 0.0;
  double im = 0.0;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double angle = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate;
    re += samples[n] * std::cos(angle);
    im -= samples[n] * std::sin(angle);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(samples.size());
}

TEST(ToneRendererTest, ToneLastsFromStartToStopWhateverTheBlockSize) {
  struct Case {
    std::string name;
    std::vector<ToneEvent> events;
    Span expected;
  };
  const Case kCases[] = {
      {"beat of 20 ms", {{1000, 1000}, {1960, 0}}, {1000, 960}},
      {"beat of 40 ms", {{333, 1000}, {2253, 0}}, {333, 1920}},
      {"click of 1 ms", {{777, 100}, {825, 0}}, {777, 48}},
      {"warning tone", {{0, 10000}, {4800, 0}}, {0, 4800}},
      {"start and stop at once", {{500, 1000}, {500, 0}}, {-1, 0}},
      // The inner beep ends the tone; the outer one's stop finds silence.
      {"beat inside a beep", {{100, 1000}, {2000, 1000}, {2960, 0}, {4900, 0}}, {100, 2860}},
      {"18 Hz", {{100, 18}, {2000, 0}}, {-1, 0}},
      {"1 Hz", {{100, 1}, {2000, 0}}, {-1, 0}},
      {"19 Hz", {{100, 19}, {2020, 0}}, {100, 1920}},
      {"18 Hz during a tone leaves it", {{100, 1000}, {500, 18}, {1060, 0}}, {100, 960}},
  };
  constexpr std::size_t kTotal = 6000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> whole = RenderInBlocks(c.events, kTotal, kTotal);
    const Span span = NonSilentSpan(whole);
    EXPECT_EQ(span.first, c.expected.first);
    EXPECT_EQ(span.length, c.expected.length);
    for (std::size_t block : {1u, 256u, 512u, 1000u}) {
      SCOPED_TRACE("block " + std::to_string(block));
      EXPECT_EQ(RenderInBlocks(c.events, kTotal, block), whole);
    }
  }
}

TEST(ToneRendererTest, SilenceAfterTheInnerStopLastsToTheEnd) {
  const std::vector<float> out =
      RenderInBlocks({{0, 1000}, {480, 1000}, {1440, 0}, {4800, 0}}, 9600, 256);
  EXPECT_TRUE(std::all_of(out.begin() + 1440, out.end(), [](float x) { return x == 0.0f; }));
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 1440, [](float x) { return x != 0.0f; }));
}

TEST(ToneRendererTest, LateEventsKeepTheToneLength) {
  ToneRenderer renderer(kRate);
  std::vector<float> out(4000);
  renderer.Render(std::span<float>(out).first(1000));
  // The whole click lies before the position reached; it sounds next, at its full length.
  renderer.Push({100, 100});
  renderer.Push({148, 0});
  // The next tone after a silence is on time again.
  renderer.Push({3000, 1000});
  renderer.Push({3480, 0});
  renderer.Render(std::span<float>(out).subspan(1000));
  const std::vector<float> click(out.begin(), out.begin() + 2000);
  const Span late = NonSilentSpan(click);
  EXPECT_EQ(late.first, 1000);
  EXPECT_EQ(late.length, 48);
  const std::vector<float> rest(out.begin() + 2000, out.end());
  const Span on_time = NonSilentSpan(rest);
  EXPECT_EQ(on_time.first, 1000);
  EXPECT_EQ(on_time.length, 480);
}

TEST(ToneRendererTest, WaveIsABandLimitedSquare) {
  // 4800 samples hold whole cycles of every frequency measured.
  const auto tone = [](std::uint16_t hz) { return RenderInBlocks({{0, hz}}, 4800, 256); };

  const std::vector<float> warning = tone(10000);
  const double fundamental = Amplitude(warning, 10000);
  EXPECT_NEAR(fundamental, 0.2 * 4 / std::numbers::pi, 0.005);
  // Odd harmonics of 10 kHz above 24 kHz would fold back to these.
  for (int k = 3; k <= 21; k += 2) {
    double folded = std::fmod(k * 10000.0, kRate);
    if (folded > kRate / 2) folded = kRate - folded;
    SCOPED_TRACE("harmonic " + std::to_string(k) + " folds to " + std::to_string(folded));
    EXPECT_LT(Amplitude(warning, folded), fundamental * 1e-4);
  }

  const std::vector<float> beat = tone(1000);
  const double first = Amplitude(beat, 1000);
  EXPECT_NEAR(Amplitude(beat, 3000) / first, 1.0 / 3, 0.01);
  EXPECT_NEAR(Amplitude(beat, 19000) / first, 1.0 / 19, 0.01);
  EXPECT_LT(Amplitude(beat, 2000), first * 1e-4);
  EXPECT_LT(Amplitude(beat, 21000), first * 1e-4);
  double energy = 0.0;
  for (float x : beat) energy += static_cast<double>(x) * x;
  EXPECT_NEAR(std::sqrt(energy / static_cast<double>(beat.size())), 0.2, 0.01);
}

// The band-limited square summed term by term at the middle of each sample's span: from silence
// the phase starts anew, at a new frequency while sounding it goes on unbroken. What the
// renderer must give, however it does it.
std::vector<float> Reference(const std::vector<ToneEvent>& events, std::size_t total) {
  std::vector<float> out(total, 0.0f);
  double phase = 0.0;
  bool sounding = false;
  for (std::size_t e = 0; e < events.size(); ++e) {
    const double hz = events[e].hz;
    if (hz == 0) {
      sounding = false;
      continue;
    }
    if (!sounding) phase = 0.5 * hz / kRate;
    sounding = true;
    const std::size_t to =
        e + 1 < events.size() ? static_cast<std::size_t>(events[e + 1].sample) : total;
    for (auto n = static_cast<std::size_t>(events[e].sample); n < to; ++n) {
      double sum = 0.0;
      for (int k = 1; k * hz < 20000.0; k += 2) {
        sum += std::sin(2 * std::numbers::pi * k * phase) / k;
      }
      out[n] = static_cast<float>(0.2 * 4 / std::numbers::pi * sum);
      phase += hz / kRate;
    }
  }
  return out;
}

TEST(ToneRendererTest, EveryToneIsTheSummedSeriesToTheLastFewBits) {
  struct Case {
    std::string name;
    std::vector<ToneEvent> events;
  };
  const Case kCases[] = {
      {"click", {{10, 100}}},
      {"beat", {{3, 1000}}},
      {"warning", {{0, 10000}}},
      {"a period that does not divide the rate evenly", {{7, 441}}},
      {"a period too long to keep", {{5, 19}}},
      {"the same tone again after a silence", {{1, 1000}, {500, 0}, {777, 1000}}},
      {"a click in a beat, the phase unbroken", {{1, 1000}, {301, 100}, {2000, 1000}}},
      {"a beat after the slowest tone, the phase unbroken", {{1, 19}, {2400, 1000}}},
      {"a click after a changed tone ended", {{1, 1000}, {99, 440}, {900, 0}, {1000, 100}}},
  };
  constexpr std::size_t kTotal = 9600;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> expected = Reference(c.events, kTotal);
    const std::vector<float> got = RenderInBlocks(c.events, kTotal, 256);
    double worst = 0.0;
    for (std::size_t n = 0; n < kTotal; ++n) {
      worst = std::max(worst, static_cast<double>(std::fabs(got[n] - expected[n])));
    }
    EXPECT_LT(worst, 1e-6);
  }
}

// Renders events arriving in clock time through a scheduler whose buffers are asked for at the
// given times; an event is added only once its time has come.
using Stamp = StampedTone;

std::vector<float> Schedule(const std::vector<Stamp>& events,
                            const std::vector<std::int64_t>& request_ns, int block) {
  ToneScheduler scheduler(kRate, 2 * block);
  std::vector<float> out(request_ns.size() * static_cast<std::size_t>(block));
  std::size_t next = 0;
  for (std::size_t i = 0; i < request_ns.size(); ++i) {
    while (next < events.size() && events[next].time_ns <= request_ns[i]) {
      scheduler.Add(events[next]);
      ++next;
    }
    scheduler.Render(request_ns[i],
                     std::span<float>(out).subspan(i * static_cast<std::size_t>(block), block));
  }
  return out;
}

std::vector<Span> Tones(const std::vector<float>& samples) {
  std::vector<Span> tones;
  std::int64_t start = -1;
  for (std::size_t n = 0; n <= samples.size(); ++n) {
    const bool sounding = n < samples.size() && samples[n] != 0.0f;
    const auto at = static_cast<std::int64_t>(n);
    if (sounding && start < 0) start = at;
    if (!sounding && start >= 0) {
      tones.push_back({start, at - start});
      start = -1;
    }
  }
  return tones;
}

TEST(ToneSchedulerTest, ClockLengthsBecomeSampleLengthsWhateverTheRequestTimes) {
  constexpr std::int64_t kMs = 1'000'000;
  // A click, a light beat and a heavy beat at odd times; 1 ms is 48 samples.
  const std::vector<Stamp> events = {
      {10 * kMs + 300'000, 100}, {11 * kMs + 300'000, 0}, {53 * kMs + 1234, 1000},
      {73 * kMs + 1234, 0},      {141 * kMs + 77, 1000},  {181 * kMs + 77, 0},
  };
  struct Case {
    std::string name;
    int block;
    // Offset of each request from a steady schedule, cycling; a repeat is a burst of two.
    std::vector<std::int64_t> jitter_ns;
  };
  const Case kCases[] = {
      {"steady 256", 256, {0}},
      {"steady 512", 512, {0}},
      {"jitter 256", 256, {0, 3 * kMs, -2 * kMs, 1 * kMs, -4 * kMs}},
      {"jitter 512", 512, {2 * kMs, -5 * kMs, 0, 7 * kMs}},
      {"bursts of two 256", 256, {0, -5'333'333}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::int64_t period_ns = std::int64_t{c.block} * 1'000'000'000 / kRate;
    std::vector<std::int64_t> requests;
    for (std::int64_t k = 0; k * period_ns < 300 * kMs; ++k) {
      requests.push_back(k * period_ns + c.jitter_ns[k % c.jitter_ns.size()]);
    }
    const std::vector<Span> tones = Tones(Schedule(events, requests, c.block));
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0].length, 48);
    EXPECT_EQ(tones[1].length, 960);
    EXPECT_EQ(tones[2].length, 1920);
    // The gaps keep their clock lengths within a buffer and the lag's slack.
    EXPECT_NEAR(tones[1].first - tones[0].first, (53 * kMs + 1234 - 10'300'000) * kRate / 1e9,
                3 * c.block);
  }
}

TEST(ToneSchedulerTest, ToneAfterAGapInRequestsSoundsSoonAtFullLength) {
  constexpr std::int64_t kMs = 1'000'000;
  constexpr int kBlock = 256;
  std::vector<std::int64_t> requests;
  for (int k = 0; k < 10; ++k) requests.push_back(k * 5 * kMs);
  // The stream was paused for ten seconds; the beat came 30 ms before it resumed.
  constexpr std::int64_t kResume = 10'000 * kMs;
  for (int k = 0; k < 20; ++k) requests.push_back(kResume + k * 5 * kMs);
  const std::vector<float> out =
      Schedule({{kResume - 30 * kMs, 1000}, {kResume - 10 * kMs, 0}}, requests, kBlock);
  const std::vector<Span> tones = Tones(out);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].length, 960);
  EXPECT_EQ(tones[0].first, 10 * kBlock);  // the first sample rendered after the resume
}

// The foreground's Beep and the timer routine's beat on the one speaker, in virtual time. Each
// flow's calls are stamped as the generator stamps them: a beat's start and stop at its tick and
// its end; a foreground Beep's start when it is called, and its stop when its wait ends, held up
// by the beats as HoldTime reckons it.
struct Beep {
  int at_ms;  // when it is called (a foreground Beep not before the one before it has returned)
  std::uint16_t hz;
  int ms;
};

std::int64_t Ns(int ms) { return std::int64_t{ms} * 1'000'000; }

// The stamps of both flows in time order; `returned_ns` gets when the last foreground Beep
// returned.
std::vector<Stamp> StampBothFlows(const std::vector<Beep>& foreground,
                                  const std::vector<Beep>& beats, std::int64_t& returned_ns) {
  std::vector<Stamp> timer;
  for (const Beep& beat : beats) {
    timer.push_back({Ns(beat.at_ms), beat.hz, Voice::kTimerRoutine});
    timer.push_back({Ns(beat.at_ms + beat.ms), 0, Voice::kTimerRoutine});
  }
  HoldTime hold;
  std::size_t applied = 0;
  const auto advance = [&](std::int64_t now) {
    for (; applied < timer.size() && timer[applied].time_ns <= now; ++applied) {
      if (timer[applied].hz != 0) {
        hold.Begin(timer[applied].time_ns);
      } else {
        hold.End(timer[applied].time_ns);
      }
    }
  };
  std::vector<Stamp> stamps = timer;
  std::int64_t now = 0;
  for (const Beep& beep : foreground) {
    now = std::max(now, Ns(beep.at_ms));
    stamps.push_back({now, beep.hz, Voice::kForeground});
    advance(now);
    const std::int64_t start = now;
    const std::int64_t held_at_start = hold.HeldUntil(start);
    while (true) {
      if (hold.Holding()) {  // stands still until the beat stops
        now = timer[applied].time_ns;
        advance(now);
        continue;
      }
      const std::int64_t end = hold.WaitEnd(start, Ns(beep.ms), held_at_start, now);
      if (applied < timer.size() && timer[applied].time_ns < end) {
        now = timer[applied].time_ns;
        advance(now);
        continue;
      }
      now = end;
      break;
    }
    stamps.push_back({now, 0, Voice::kForeground});
  }
  returned_ns = now;
  std::stable_sort(stamps.begin(), stamps.end(),
                   [](const Stamp& a, const Stamp& b) { return a.time_ns < b.time_ns; });
  return stamps;
}

TEST(ToneSchedulerTest, TimerRoutineToneCutsIntoTheForegroundAsAnInterruptWould) {
  struct Sound {
    int at_ms;
    std::uint16_t hz;  // 0: silence from then on
  };
  struct Case {
    std::string name;
    std::vector<Beep> foreground;
    std::vector<Beep> beats;
    std::vector<Sound> heard;
    int returned_ms;  // when the last foreground Beep returned
  };
  const Case kCases[] = {
      // The beat sounds whole; the error beep waits out its rest in silence, 20 ms longer.
      {"a beat inside an error beep",
       {{20, 1000, 100}},
       {{50, 1000, 20}},
       {{20, 1000}, {70, 0}},
       140},
      // The error beep starts when the beat ends and sounds its whole 100 ms.
      {"an error beep 5 ms into a beat",
       {{25, 1000, 100}},
       {{20, 1000, 40}},
       {{20, 1000}, {60, 0}, {60, 1000}, {160, 0}},
       160},
      // The beat is not cut by the beep's stop: that stop comes 20 ms later, into silence.
      {"a beat 10 ms before an error beep's end",
       {{20, 1000, 100}},
       {{110, 1000, 20}},
       {{20, 1000}, {130, 0}},
       140},
      {"the warning during a beat",
       {{30, 10000, 500}},
       {{20, 1000, 40}},
       {{20, 1000}, {60, 0}, {60, 10000}, {560, 0}},
       560},
      {"two beats inside the warning",
       {{20, 10000, 500}},
       {{100, 1000, 20}, {265, 1000, 40}},
       {{20, 10000}, {100, 1000}, {120, 0}, {265, 1000}, {305, 0}},
       580},
      {"a click during a beat",
       {{30, 100, 1}},
       {{20, 1000, 20}},
       {{20, 1000}, {40, 0}, {40, 100}, {41, 0}},
       41},
      {"a beep of 0 ms during a beat",
       {{25, 1000, 0}},
       {{20, 1000, 20}},
       {{20, 1000}, {40, 0}},
       40},
      // Each of the typist's next Beeps waits for the one before.
      {"clicks around a beat",
       {{15, 100, 1}, {21, 100, 1}, {45, 100, 1}},
       {{20, 1000, 20}},
       {{15, 100}, {16, 0}, {20, 1000}, {40, 0}, {40, 100}, {41, 0}, {45, 100}, {46, 0}},
       46},
  };
  // Buffers of 5 ms asked for every 5 ms from time 0, a lag of two: time t lands on sample
  // 720 + 48 t / ms.
  constexpr int kBlock = 240;
  std::vector<std::int64_t> requests;
  for (int k = 0; k < 140; ++k) requests.push_back(Ns(5 * k));
  const auto sample_at = [](int ms) { return std::int64_t{720} + 48 * ms; };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::int64_t returned_ns = 0;
    const std::vector<Stamp> stamps = StampBothFlows(c.foreground, c.beats, returned_ns);
    EXPECT_EQ(returned_ns, Ns(c.returned_ms));
    std::vector<ToneEvent> expected;
    for (const Sound& sound : c.heard) expected.push_back({sample_at(sound.at_ms), sound.hz});
    const std::vector<float> heard = Schedule(stamps, requests, kBlock);
    const std::vector<float> wanted = RenderInBlocks(expected, heard.size(), heard.size());
    const auto differ = std::mismatch(heard.begin(), heard.end(), wanted.begin());
    EXPECT_EQ(differ.first - heard.begin(), std::ssize(heard)) << "first sample that differs";
  }
}

TEST(ToneSchedulerTest, BeatWhoseStopComesLateEndsAtItsPlannedStop) {
  // The beat's thread wakes 30 ms late: its stop, stamped at the end of its 20 ms, arrives after
  // the stream has passed that time. The planned stop ends the beat on time; the error beep held
  // meanwhile starts once the stop is there, at its whole length.
  struct Arrival {
    int at_ms;  // when it reaches the scheduler
    Stamp event;
  };
  const Arrival kArrivals[] = {
      {20, {Ns(20), 1000, Voice::kTimerRoutine}}, {20, {Ns(40), 0, Voice::kTimerRoutine, true}},
      {25, {Ns(25), 440, Voice::kForeground}},    {70, {Ns(40), 0, Voice::kTimerRoutine}},
      {140, {Ns(140), 0, Voice::kForeground}},
  };
  constexpr int kBlock = 240;
  ToneScheduler scheduler(kRate, 2 * kBlock);
  std::vector<float> heard(60 * kBlock);
  std::size_t next = 0;
  for (int k = 0; k < 60; ++k) {
    for (; next < std::size(kArrivals) && kArrivals[next].at_ms <= 5 * k; ++next) {
      scheduler.Add(kArrivals[next].event);
    }
    scheduler.Render(Ns(5 * k), std::span<float>(heard).subspan(k * kBlock, kBlock));
  }
  // Time t lands on sample 720 + 48 t / ms; the stop arrived with the buffer from sample 3360.
  const std::vector<float> wanted =
      RenderInBlocks({{720 + 48 * 20, 1000}, {720 + 48 * 40, 0}, {3360, 440}, {3360 + 4800, 0}},
                     heard.size(), heard.size());
  const auto differ = std::mismatch(heard.begin(), heard.end(), wanted.begin());
  EXPECT_EQ(differ.first - heard.begin(), std::ssize(heard)) << "first sample that differs";
}

}  // namespace
}  // namespace tapir::platform
