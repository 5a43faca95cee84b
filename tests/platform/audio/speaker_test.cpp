// The speaker on a fake device and a virtual clock: every stream and recording here is known to
// the sample, as the stamps, waits and buffers fall on the clock's exact times.
#include "platform/audio/speaker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/fake_audio_device.hpp"
#include "platform/audio/precise_wait.hpp"
#include "platform/audio/tone_renderer.hpp"
#include "platform/program_exit.hpp"
#include "platform/stop_request.hpp"
#include "support/temp_dir.hpp"
#include "support/wav_file.hpp"

namespace tapir::platform {
namespace {

using fakes::FakeAudioDevice;
using fakes::FakeCard;
using fakes::VirtualSpeakerClock;

constexpr int kRate = 48000;
constexpr std::size_t kBuffer = 240;  // the speaker's buffers: 5 ms
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kBufferNs = 5 * kMs;
constexpr std::int64_t kIdleClose = 3000 * kMs;
// A tone sounds one buffer and the stream's lag of two more after its stamp: the buffer taken at
// time t holds the stamps of the 5 ms that ended 10 ms before t.
constexpr std::int64_t kLagSamples = 3 * kBuffer;
// The buffer with a tone's stop in it, after which the silence before closing counts.
constexpr std::int64_t kStopHeardAfter = 15 * kMs;

// The speaker on its fake device and virtual clock, and the test as the sound card's pace: the
// clock moves on buffer by buffer, the card taking one at every 5 ms of its time.
class Machine {
 public:
  explicit Machine(SpeakerOptions options = {}, bool card_available = true,
                   FakeCard::Stream stream = FakeCard::Stream::kFedAllTheTime)
      : card_(card_available, stream) {
    if (!options.sound.off) clock_.ExpectSpeakerThread();
    speaker_.emplace(std::make_unique<FakeAudioDevice>(card_), std::move(options), &clock_);
    clock_.Settle();
  }

  Speaker& speaker() { return *speaker_; }
  ToneGenerator& timer() { return speaker_->FromTimerRoutine(); }
  FakeCard& card() { return card_; }
  VirtualSpeakerClock& clock() { return clock_; }
  std::int64_t Now() { return clock_.Now(); }

  // Moves the clock to t; at every 5 ms on the way, once the speaker's threads have done what
  // fell due, the card takes a buffer.
  void RunTo(std::int64_t t) {
    while (Now() < t) {
      const std::int64_t boundary = (Now() / kBufferNs + 1) * kBufferNs;
      clock_.MoveTo(std::min(t, boundary));
      clock_.Settle();
      if (Now() == boundary) card_.Pull(boundary);
    }
  }
  void RunFor(std::int64_t ns) { RunTo(Now() + ns); }

  // Runs `voice` on a thread of its own and returns once it waits on the clock or has ended.
  std::thread Start(std::function<void(ToneGenerator&)> voice, ToneGenerator& face) {
    std::thread thread = clock_.Spawn([voice = std::move(voice), &face] { voice(face); });
    clock_.Settle();
    return thread;
  }

  // A foreground Beep, its wait run on the clock to its end; returns the time its wait ended.
  std::int64_t Beep(std::uint16_t hz, std::uint16_t ms) {
    std::int64_t ended = 0;
    std::thread voice = Start(
        [&](ToneGenerator& tone) {
          tone.StartTone(hz);
          tone.DelayMs(ms);
          ended = Now();
          tone.StopTone();
        },
        speaker());
    RunFor(ms * kMs);
    voice.join();
    return ended;
  }

  // Ends the speaker, its recording closed.
  void End() { speaker_.reset(); }

 private:
  VirtualSpeakerClock clock_;
  FakeCard card_;
  std::optional<Speaker> speaker_;
};

// The beat of the timer routine's face: on, its wait, off.
void Beat(ToneGenerator& timer, std::uint16_t ms) {
  timer.StartTone(1000);
  timer.DelayMs(ms);
  timer.StopTone();
}

// Where a time falls in an opening's stream.
std::int64_t SampleAt(const FakeCard::Opening& opening, std::int64_t t) {
  return (t - opening.first_buffer_ns) * kRate / 1'000'000'000 + kLagSamples;
}

// What a renderer of its own makes of these events, buffer by buffer, for `size` samples.
std::vector<float> Rendered(const std::vector<ToneEvent>& events, std::size_t size) {
  ToneRenderer renderer(kRate);
  for (const ToneEvent& event : events) renderer.Push(event);
  std::vector<float> out(size);
  for (std::size_t at = 0; at < size; at += kBuffer) {
    renderer.Render(std::span<float>(out).subspan(at, std::min(kBuffer, size - at)));
  }
  return out;
}

// The two streams are the same sample for sample; the first difference is told.
void ExpectSameStream(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t n = 0; n < actual.size(); ++n) {
    if (actual[n] != expected[n]) {
      ADD_FAILURE() << "first difference at sample " << n << ": " << actual[n] << " instead of "
                    << expected[n];
      return;
    }
  }
}

// The stream of the one opening there was is what a renderer makes of `events`.
void ExpectHeard(const FakeCard& card, const std::vector<ToneEvent>& events) {
  const std::vector<FakeCard::Opening> openings = card.Openings();
  ASSERT_EQ(openings.size(), 1u);
  ExpectSameStream(openings[0].samples, Rendered(events, openings[0].samples.size()));
}

// The speaker's stream on a card fed all the time, and on one whose stream stands while nothing
// sounds, which plays silence meanwhile: both play the same, sample for sample.
class SpeakerStreamTest : public ::testing::TestWithParam<FakeCard::Stream> {};

INSTANTIATE_TEST_SUITE_P(Streams, SpeakerStreamTest,
                         ::testing::Values(FakeCard::Stream::kFedAllTheTime,
                                           FakeCard::Stream::kStartedOnDemand),
                         [](const ::testing::TestParamInfo<FakeCard::Stream>& param) {
                           return param.param == FakeCard::Stream::kFedAllTheTime
                                      ? "FedAllTheTime"
                                      : "StartedOnDemand";
                         });

TEST_P(SpeakerStreamTest, BeepSoundsItsTimeToTheSampleAFixedLagAfterItsStart) {
  struct Case {
    const char* name;
    std::uint16_t hz;
    std::uint16_t ms;
    bool heard;
  };
  const Case kCases[] = {
      {"click", 100, 1, true},
      {"error beep", 1000, 100, true},
      {"warning", 10000, 500, true},
      {"18 Hz gives no tone", 18, 20, false},
      {"0 ms starts and stops at once", 1000, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Machine m({}, true, GetParam());
    ASSERT_EQ(m.speaker().State(), ToneOutputState::kRunning);
    m.RunFor(20 * kMs);
    const std::int64_t start = m.Now();
    EXPECT_EQ(m.Beep(c.hz, c.ms), start + c.ms * kMs);
    m.RunFor(50 * kMs);
    const FakeCard::Opening opening = m.card().Openings().at(0);
    std::vector<ToneEvent> events;
    if (c.heard) {
      events = {{SampleAt(opening, start), c.hz}, {SampleAt(opening, start + c.ms * kMs), 0}};
    }
    ExpectHeard(m.card(), events);
  }
}

TEST_P(SpeakerStreamTest, BeatInsideABeepSilencesItsRestAndLengthensItsWaitByTheBeat) {
  Machine m({}, true, GetParam());
  m.RunFor(20 * kMs);
  const std::int64_t start = m.Now();
  std::int64_t beep_ended = 0;
  std::thread beep = m.Start(
      [&](ToneGenerator& tone) {
        tone.StartTone(440);
        tone.DelayMs(100);
        beep_ended = m.Now();
        tone.StopTone();
      },
      m.speaker());
  m.RunTo(start + 30 * kMs);
  std::thread beat = m.Start([](ToneGenerator& timer) { Beat(timer, 20); }, m.timer());
  m.RunTo(start + 200 * kMs);
  beat.join();
  beep.join();
  EXPECT_EQ(beep_ended, start + 120 * kMs);
  const FakeCard::Opening opening = m.card().Openings().at(0);
  // The beat takes the speaker over, keeping the wave's phase, and its stop silences it.
  ExpectHeard(m.card(), {{SampleAt(opening, start), 440},
                         {SampleAt(opening, start + 30 * kMs), 1000},
                         {SampleAt(opening, start + 50 * kMs), 0}});
}

TEST_P(SpeakerStreamTest, BeepCalledDuringABeatStartsWhenTheBeatEndsAndSoundsWhole) {
  Machine m({}, true, GetParam());
  m.RunFor(20 * kMs);
  const std::int64_t start = m.Now();
  std::thread beat = m.Start([](ToneGenerator& timer) { Beat(timer, 20); }, m.timer());
  std::int64_t beep_ended = 0;
  std::thread beep = m.Start(
      [&](ToneGenerator& tone) {
        tone.StartTone(440);
        tone.DelayMs(100);
        beep_ended = m.Now();
        tone.StopTone();
      },
      m.speaker());
  m.RunTo(start + 200 * kMs);
  beat.join();
  beep.join();
  EXPECT_EQ(beep_ended, start + 120 * kMs);
  const FakeCard::Opening opening = m.card().Openings().at(0);
  const std::int64_t beat_end = SampleAt(opening, start + 20 * kMs);
  ExpectHeard(m.card(), {{SampleAt(opening, start), 1000},
                         {beat_end, 0},
                         {beat_end, 440},
                         {SampleAt(opening, start + 120 * kMs), 0}});
}

TEST_P(SpeakerStreamTest, ToneWhoseThreadWakesLateStillEndsOnTime) {
  struct Case {
    const char* name;
    bool beat;
    std::int64_t late;
  };
  const Case kCases[] = {
      // Its stop was queued ahead, at its wait's start.
      {"a beat, long after the stream passed its end", true, 40 * kMs},
      // Its stop is stamped with its wait's end, and reaches the stream within its lag.
      {"a beep, within the stream's lag", false, 5 * kMs},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Machine m({}, true, GetParam());
    m.RunFor(20 * kMs);
    const std::int64_t start = m.Now();
    m.clock().HoldWaits(true);
    const auto tone = [&c](ToneGenerator& face) {
      face.StartTone(c.beat ? 1000 : 440);
      face.DelayMs(20);
      face.StopTone();
    };
    std::thread voice = m.Start(tone, c.beat ? m.timer() : m.speaker());
    m.RunTo(start + 20 * kMs + c.late);
    m.clock().HoldWaits(false);
    m.RunFor(50 * kMs);
    voice.join();
    const FakeCard::Opening opening = m.card().Openings().at(0);
    ExpectHeard(m.card(),
                {{SampleAt(opening, start), static_cast<std::uint16_t>(c.beat ? 1000 : 440)},
                 {SampleAt(opening, start + 20 * kMs), 0}});
  }
}

TEST_P(SpeakerStreamTest, OpensOnTheFirstToneClosesAfterTheIdleTimeAndReopensForTheNext) {
  Machine m(SpeakerOptions{.open_on_first_tone = true}, true, GetParam());
  Speaker& speaker = m.speaker();
  EXPECT_EQ(speaker.State(), ToneOutputState::kClosed);
  speaker.StopTone();  // nothing to stop
  m.RunFor(5000 * kMs);
  EXPECT_EQ(speaker.State(), ToneOutputState::kClosed);
  EXPECT_EQ(m.card().Opens(), 0);

  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    const std::int64_t start = m.Now();
    m.Beep(1000, 100);
    EXPECT_EQ(speaker.State(), ToneOutputState::kRunning);
    EXPECT_EQ(m.card().Opens(), opening);
    // Closed after 3 s of silence from the buffer that held the stop, not a buffer sooner.
    const std::int64_t silent_from = start + 100 * kMs + kStopHeardAfter;
    m.RunTo(silent_from + kIdleClose - kBufferNs);
    EXPECT_EQ(speaker.State(), ToneOutputState::kRunning);
    m.RunTo(silent_from + kIdleClose);
    EXPECT_EQ(speaker.State(), ToneOutputState::kClosed);
    EXPECT_EQ(m.card().Closes(), opening);
    // Heard whole, though it started the device.
    const FakeCard::Opening heard = m.card().Openings().back();
    ExpectSameStream(heard.samples, Rendered({{SampleAt(heard, start), 1000},
                                              {SampleAt(heard, start + 100 * kMs), 0}},
                                             heard.samples.size()));
    m.RunFor(200 * kMs);
  }
  m.End();
  // The device lived on the speaker's own thread.
  const std::set<std::thread::id> callers = m.card().Callers();
  EXPECT_EQ(callers.size(), 1u);
  EXPECT_EQ(callers.count(std::this_thread::get_id()), 0u);
}

TEST_P(SpeakerStreamTest, KeptRunningTheDeviceOpensWithoutAToneAndStaysOpenThroughSilence) {
  Machine m(SpeakerOptions{.open_on_first_tone = true}, true, GetParam());
  m.speaker().KeepRunning(true);
  m.clock().Settle();
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kRunning);
  m.RunFor(10 * kIdleClose);
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kRunning);
  EXPECT_EQ(m.card().Closes(), 0);
  // Silent for longer than the idle time already: closed at once.
  m.speaker().KeepRunning(false);
  m.clock().Settle();
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kClosed);
  EXPECT_EQ(m.card().Opens(), 1);
}

TEST_P(SpeakerStreamTest, StalledStreamIsNotClosedWhileAToneWaitsAndPlaysItWholeWhenItGoesOn) {
  Machine m({}, true, GetParam());
  m.card().Stall(true);
  m.Beep(1000, 100);
  m.RunFor(10 * kIdleClose);
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kRunning);
  m.card().Stall(false);
  // Long past its time, the tone sounds at once from the next buffer, at its whole length; the
  // buffer after it, which holds its stop, is the last before the silence.
  const std::int64_t silent_from = m.Now() + kBufferNs + 100 * kMs;
  m.RunTo(silent_from + kIdleClose - kBufferNs);
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kRunning);
  m.RunTo(silent_from + kIdleClose);
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kClosed);
  ExpectHeard(m.card(), {{0, 1000}, {4800, 0}});
}

// Kept running, as the metronome keeps it, the device stays open, but its stream started on
// demand is asked for nothing while nothing sounds; each tone, its start and stop together, wakes
// it once; and the recording is what the card played, the stood spells as the silence they were.
TEST(SpeakerTest, StreamStartedOnDemandIsAskedForNothingWhileSilentAndWokenOnceForEachTone) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  Machine m(SpeakerOptions{.sound = {.file = file}}, true, FakeCard::Stream::kStartedOnDemand);
  m.speaker().KeepRunning(true);
  FakeCard& card = m.card();
  // Three silent buffers, then the stream stands.
  m.RunFor(20 * kMs);
  EXPECT_TRUE(card.Standing());
  EXPECT_EQ(card.Fills(), FakeCard::kSilenceBeforeStanding);
  m.RunFor(1000 * kMs);
  EXPECT_EQ(card.Fills(), FakeCard::kSilenceBeforeStanding);
  const std::int64_t beep = m.Now();
  m.Beep(1000, 100);
  m.RunFor(500 * kMs);
  EXPECT_EQ(card.Wakes(), 1);
  EXPECT_TRUE(card.Standing());
  const long fills = card.Fills();
  const std::int64_t beat = m.Now();
  std::thread timer = m.Start([](ToneGenerator& tone) { Beat(tone, 20); }, m.timer());
  m.RunFor(500 * kMs);
  timer.join();
  EXPECT_EQ(card.Wakes(), 2);
  // The beat and its lag, and the silence before the stream stands: 9 buffers, not 100.
  EXPECT_LE(card.Fills() - fills, 10);
  EXPECT_EQ(card.Opens(), 1);
  const std::int64_t end = m.Now();
  m.End();

  const FakeCard::Opening played = card.Openings().at(0);
  ExpectHeard(card, {{SampleAt(played, beep), 1000},
                     {SampleAt(played, beep + 100 * kMs), 0},
                     {SampleAt(played, beat), 1000},
                     {SampleAt(played, beat + 20 * kMs), 0}});
  // To the end, which the card's last buffer is past.
  const std::vector<float> recorded = support::ReadRecording(file);
  ASSERT_EQ(static_cast<std::int64_t>(recorded.size()),
            (end - played.first_buffer_ns) * kRate / 1'000'000'000);
  ExpectSameStream(recorded, std::vector<float>(played.samples.begin(),
                                                played.samples.begin() +
                                                    static_cast<std::ptrdiff_t>(recorded.size())));
}

TEST(SpeakerTest, WithoutADeviceTonesAreDroppedAndDelaysStillWait) {
  Machine m(SpeakerOptions{.open_on_first_tone = true}, /*card_available=*/false);
  const std::int64_t start = m.Now();
  EXPECT_EQ(m.Beep(1000, 100), start + 100 * kMs);
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kUnavailable);
  // Tried once, not for every tone.
  m.Beep(440, 20);
  m.speaker().KeepRunning(true);
  m.clock().Settle();
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kUnavailable);
  EXPECT_EQ(m.card().Opens(), 1);
}

TEST(SpeakerTest, AMissingDeviceIsToldOnlyWhenAToneWantedIt) {
  struct Case {
    const char* name;
    bool off;
    bool card;
    bool tone;
    bool told;
  };
  const Case kCases[] = {
      {"a tone, no device", false, false, true, true},
      {"no tone, no device", false, false, false, false},
      {"a tone on a device", false, true, true, false},
      {"sound off", true, false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool no_device = false;
    Machine m(SpeakerOptions{
                  .sound = {.off = c.off}, .open_on_first_tone = true, .no_device = &no_device},
              c.card);
    if (c.tone) m.Beep(1000, 30);
    m.RunFor(100 * kMs);
    EXPECT_FALSE(no_device) << "told before the end";
    m.End();
    EXPECT_EQ(no_device, c.told);
  }
}

TEST(SpeakerTest, WithoutADeviceTheRecordingStillHoldsTheSessionAtTheOutputsPace) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  bool no_device = false;
  Machine m(SpeakerOptions{.sound = {.file = file}, .open_on_first_tone = true,
                           .no_device = &no_device},
            /*card_available=*/false);
  m.RunFor(1000 * kMs);
  // A beep, then a beat inside a second beep after a silence long enough to close the stream.
  const std::int64_t first = m.Now();
  m.Beep(440, 100);
  m.RunFor(kStopHeardAfter + kIdleClose + 500 * kMs);
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kClosed);
  const std::int64_t second = m.Now();
  std::thread beat;
  std::thread beep = m.Start(
      [&](ToneGenerator& tone) {
        tone.StartTone(1000);
        tone.DelayMs(100);
        tone.StopTone();
      },
      m.speaker());
  m.RunFor(20 * kMs);
  beat = m.Start([](ToneGenerator& timer) { Beat(timer, 30); }, m.timer());
  m.RunFor(200 * kMs);
  beep.join();
  beat.join();
  m.RunFor(300 * kMs);
  const std::int64_t end = m.Now();
  m.End();
  EXPECT_TRUE(no_device);
  EXPECT_EQ(m.card().Opens(), 1);  // tried once; the speaker's thread renders from then on

  // From the first tone's opening to the last buffer, the closed spell as silence of its length.
  const FakeCard::Opening timeline{.first_buffer_ns = first};
  const std::vector<float> recorded = support::ReadRecording(file);
  EXPECT_EQ(static_cast<std::int64_t>(recorded.size()),
            (end - first) * kRate / 1'000'000'000 + static_cast<std::int64_t>(kBuffer));
  // The beat cuts the second beep at 20 ms for 30 ms; the beep's wait stands still meanwhile, so
  // it ends 130 ms after its start, its rest silenced.
  ExpectSameStream(recorded, Rendered({{SampleAt(timeline, first), 440},
                                       {SampleAt(timeline, first + 100 * kMs), 0},
                                       {SampleAt(timeline, second), 1000},
                                       {SampleAt(timeline, second + 20 * kMs), 1000},
                                       {SampleAt(timeline, second + 50 * kMs), 0}},
                                      recorded.size()));
}

TEST(SpeakerTest, SoundTurnedOffTouchesNoDeviceRecordsNothingAndDelaysStillWait) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  Machine m(SpeakerOptions{.sound = {.off = true, .file = file}});
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kOff);
  m.speaker().KeepRunning(true);
  const std::int64_t start = m.Now();
  EXPECT_EQ(m.Beep(1000, 30), start + 30 * kMs);
  EXPECT_EQ(m.speaker().State(), ToneOutputState::kOff);
  m.End();
  EXPECT_EQ(m.card().Opens(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SpeakerTest, RequestedStopEndsAForegroundWaitAtItsNextLook) {
  struct Case {
    const char* name;
    bool held;  // by a beat under way
    std::int64_t look;
  };
  // A held wait looks every 10 ms.
  const Case kCases[] = {{"waiting", false, 0}, {"held up by a beat", true, 10 * kMs}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Machine m;
    const std::int64_t start = m.Now();
    std::thread beat;
    if (c.held) beat = m.Start([](ToneGenerator& timer) { Beat(timer, 50); }, m.timer());
    std::atomic<std::int64_t> returned = 0;
    std::thread beep = m.Start(
        [&](ToneGenerator& tone) {
          tone.StartTone(440);
          tone.DelayMs(60000);
          returned = m.Now();
        },
        m.speaker());
    RequestStop(143);
    m.RunFor(c.look);
    m.clock().Settle();
    EXPECT_EQ(returned, start + c.look);
    // Otherwise still waiting: the beat's end lets it go.
    m.RunFor(50 * kMs);
    ClearStopRequest();
    beep.join();
    if (beat.joinable()) beat.join();
  }
}

// Counts how often a wait has it take the keys that arrived.
class CountingKeyboard : public Keyboard {
 public:
  std::uint8_t ReadKey() override { return 0; }
  void TakeArrivedKeys() override { ++taken; }
  std::atomic<int> taken = 0;
};

TEST(SpeakerTest, OnlyTheClicksWaitEndsOnWakingTheOthersOnTime) {
  // The click comes with every key, and its tone's length is set by its stamps, so its wait ends
  // whenever its thread wakes; a beep or a warning, which a beat may hold up, and the beat, on
  // whose end a held-up wait goes on, end on time.
  struct Case {
    const char* name;
    std::uint16_t ms;
    bool timer_routine;
    WaitEnd end;
  };
  const Case kCases[] = {
      {"the click", 1, false, WaitEnd::kOnWaking},
      {"the shortest wait that holds the program up", kKeyServingWaitMs, false, WaitEnd::kOnTime},
      {"the error beep", 100, false, WaitEnd::kOnTime},
      {"the warning", 500, false, WaitEnd::kOnTime},
      {"a beat", 20, true, WaitEnd::kOnTime},
  };
  Machine m;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::thread voice = m.Start([&](ToneGenerator& tone) { tone.DelayMs(c.ms); },
                                c.timer_routine ? m.timer() : m.speaker());
    m.RunFor(c.ms * kMs);
    voice.join();
    EXPECT_EQ(m.clock().TakeWaitEnds(), std::vector<WaitEnd>{c.end});
  }
}

TEST(SpeakerTest, AForegroundWaitHasTheKeyboardTakeItsKeysAsItGoesAndAClickHasNot) {
  Machine m;
  CountingKeyboard keyboard;
  m.speaker().ServeKeyboard(&keyboard);
  m.Beep(100, 1);  // a click holds nothing up
  EXPECT_EQ(keyboard.taken, 0);
  m.Beep(1000, 100);
  EXPECT_GE(keyboard.taken, 1);
  // Held up by a beat, the wait takes them at each of its looks, every 10 ms.
  std::thread beat = m.Start([](ToneGenerator& timer) { Beat(timer, 50); }, m.timer());
  const int before = keyboard.taken;
  std::thread beep = m.Start([](ToneGenerator& tone) { tone.DelayMs(20); }, m.speaker());
  m.RunFor(40 * kMs);
  EXPECT_GE(keyboard.taken - before, 3);
  m.RunFor(40 * kMs);
  beep.join();
  beat.join();
  // The timer routine's waits take none.
  const int taken = keyboard.taken;
  std::thread timer_beat = m.Start([](ToneGenerator& timer) { Beat(timer, 30); }, m.timer());
  m.RunFor(40 * kMs);
  timer_beat.join();
  EXPECT_EQ(keyboard.taken, taken);
  m.speaker().ServeKeyboard(nullptr);
}

TEST_P(SpeakerStreamTest, RecordingHoldsTheWholeSessionOnTheClocksTimeAcrossClosedSpells) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  Machine m(SpeakerOptions{.sound = {.file = file}, .open_on_first_tone = true}, true,
            GetParam());
  // Silence before the first tone is not recorded: the recording begins with the first buffer.
  m.RunFor(1000 * kMs);
  std::vector<std::int64_t> starts;
  for (std::uint16_t hz : {440, 1000}) {
    starts.push_back(m.Now());
    m.Beep(hz, 100);
    m.RunFor(kStopHeardAfter + kIdleClose);
    ASSERT_EQ(m.speaker().State(), ToneOutputState::kClosed);
    m.RunFor(200 * kMs);
  }
  m.End();
  const std::vector<FakeCard::Opening> openings = m.card().Openings();
  ASSERT_EQ(openings.size(), 2u);
  // From the first buffer to the end of the last, the closed spell as silence of its length.
  const FakeCard::Opening& last = openings.back();
  const std::int64_t end_ns =
      last.first_buffer_ns + static_cast<std::int64_t>(last.samples.size()) * kBufferNs / kBuffer;
  const FakeCard::Opening timeline{.first_buffer_ns = openings[0].first_buffer_ns};
  const auto length =
      static_cast<std::size_t>((end_ns - timeline.first_buffer_ns) * kRate / 1'000'000'000);
  ExpectSameStream(support::ReadRecording(file),
                   Rendered({{SampleAt(timeline, starts[0]), 440},
                             {SampleAt(timeline, starts[0] + 100 * kMs), 0},
                             {SampleAt(timeline, starts[1]), 1000},
                             {SampleAt(timeline, starts[1] + 100 * kMs), 0}},
                            length));
}

TEST(SpeakerTest, SoundFileThatCannotBeCreatedStopsTheProgramNamingIt) {
  support::TempDir dir;
  const std::string path = dir / "no_such_folder/session.wav";
  FakeCard card;
  try {
    Speaker speaker(std::make_unique<FakeAudioDevice>(card),
                    SpeakerOptions{.sound = {.file = path}});
    ADD_FAILURE() << "no stop";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), kRecordingStatus);
    EXPECT_NE(exit.message().find("\"" + path + "\": No such file or directory"), std::string::npos)
        << exit.message();
  }
  EXPECT_EQ(card.Opens(), 0);
}

}  // namespace
}  // namespace tapir::platform
