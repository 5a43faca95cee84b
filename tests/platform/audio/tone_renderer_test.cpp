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

// Renders events arriving in clock time through a scheduler whose buffers are asked for at the
// given times; an event is added only once its time has come.
struct Stamp {
  std::int64_t time_ns;
  std::uint16_t hz;
};

std::vector<float> Schedule(const std::vector<Stamp>& events,
                            const std::vector<std::int64_t>& request_ns, int block) {
  ToneScheduler scheduler(kRate, 2 * block);
  std::vector<float> out(request_ns.size() * static_cast<std::size_t>(block));
  std::size_t next = 0;
  for (std::size_t i = 0; i < request_ns.size(); ++i) {
    while (next < events.size() && events[next].time_ns <= request_ns[i]) {
      scheduler.Add(events[next].time_ns, events[next].hz);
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

TEST(DropBeforeTest, KeepsOnlyWhatStillSoundsFromThenOn) {
  constexpr std::int64_t kAt = 1000;
  struct Case {
    std::string name;
    std::vector<StampedTone> events;
    std::vector<StampedTone> kept;
  };
  const Case kCases[] = {
      {"nothing queued", {}, {}},
      {"a click over before", {{10, 100}, {11, 0}}, {}},
      {"a tone under way starts then", {{10, 1000}, {1020, 0}}, {{kAt, 1000}, {1020, 0}}},
      {"the last frequency before counts",
       {{10, 1000}, {20, 0}, {30, 100}, {40, 440}},
       {{kAt, 440}}},
      {"a stop right then", {{10, 1000}, {kAt, 0}}, {{kAt, 1000}, {kAt, 0}}},
      {"all later, untouched", {{kAt, 1000}, {1500, 0}}, {{kAt, 1000}, {1500, 0}}},
      {"a click before, a tone after",
       {{10, 100}, {11, 0}, {1200, 1000}, {1220, 0}},
       {{1200, 1000}, {1220, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<StampedTone> events = c.events;
    DropBefore(events, kAt);
    ASSERT_EQ(events.size(), c.kept.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].time_ns, c.kept[i].time_ns);
      EXPECT_EQ(events[i].hz, c.kept[i].hz);
    }
  }
}

}  // namespace
}  // namespace tapir::platform
