// The ALSA device under the speaker, on the real clock, through the real libasound into a PCM of
// ALSA's own file plugin paced like a card (support/alsa_sink.hpp): what reaches the PCM, what of
// ALSA is left between tones, and that nothing is printed. The speaker's own behaviour is tested
// on a fake device (speaker_test.cpp).
#include "platform/audio/alsa_audio_device.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/speaker.hpp"
#include "support/alsa_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_switches.hpp"
#include "support/tone_finder.hpp"
#include "support/wav_file.hpp"

namespace tapir::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using support::AlsaFileSink;
using support::FoundTone;

// Waits for conditions, never for time: generous, since a loaded machine may be slow.
constexpr milliseconds kPatience{20000};

// Sets one of ALSA's variables for the test's time, putting back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    Set(value);
  }
  ~ScopedVariable() { Set(before_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> before_;
};

std::unique_ptr<Speaker> AlsaSpeaker(SpeakerOptions options = {}, std::string pcm = {}) {
  return std::make_unique<Speaker>(std::make_unique<AlsaAudioDevice>(std::move(pcm)),
                                   std::move(options));
}

void Play(Speaker& speaker, std::uint16_t hz, std::uint16_t ms) {
  speaker.StartTone(hz);
  speaker.DelayMs(ms);
  speaker.StopTone();
}

int ThreadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// An ended thread leaves the task list a moment after it has been joined.
void ExpectThreadsBack(int count) {
  const auto deadline = steady_clock::now() + kPatience;
  while (ThreadCount() != count && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(ThreadCount(), count);
}

// Both the "default" PCM and one named, whose tones reach the card whole, at their frequency.
TEST(AlsaAudioDeviceTest, TonesReachThePcmWithTheirFrequencyAndLength) {
  for (const std::string pcm : {"", AlsaFileSink::kPcmName}) {
    SCOPED_TRACE("PCM \"" + pcm + "\"");
    support::TempDir dir;
    AlsaFileSink card(dir.path());
    ScopedVariable config("ALSA_CONFIG_PATH", card.ConfigPath());
    {
      const std::unique_ptr<Speaker> speaker = AlsaSpeaker({}, pcm);
      ASSERT_EQ(speaker->WaitWhile(ToneOutputState::kOpening, kPatience),
                ToneOutputState::kRunning);
      Play(*speaker, 1000, 100);
      speaker->DelayMs(100);
      Play(*speaker, 440, 200);
      // Past the lag, so the last stop has been rendered: the stream stands after it.
      speaker->DelayMs(100);
    }
    card.Drain();
    const std::vector<float> samples = card.Samples();
    for (float x : samples) ASSERT_LE(std::abs(x), 0.3f);
    const std::vector<FoundTone> tones = support::FindTones(samples);
    SCOPED_TRACE("tones:" + support::Describe(tones));
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hz, 1000, 20);
    EXPECT_NEAR(tones[1].hz, 440, 9);
    // Never shorter than its wait, however busy the machine; how much longer depends on the
    // machine's delays, so only its end is asserted: the stop reached the card.
    for (const auto& [tone, ms] : {std::pair{tones[0], 100u}, {tones[1], 200u}}) {
      EXPECT_GE(tone.length, 48u * ms - 2);
      EXPECT_LT(tone.first + tone.length, samples.size());
    }
    // The pause between them is there, at the card's pace: the stream did not run ahead.
    EXPECT_GE(tones[1].first - tones[0].first, 48u * 195);
  }
}

// ALSA's null PCM takes samples as fast as they come: the stream is held to the clock's pace
// instead of spinning ahead of it, and the recording of it holds every tone whole.
TEST(AlsaAudioDeviceTest, PcmThatTakesSamplesAtOnceIsHeldToTheClocksPace) {
  support::TempDir dir;
  AlsaFileSink card(dir.path());
  std::ofstream(card.ConfigPath(), std::ios::app) << "pcm.tapir_null { type null }\n";
  ScopedVariable config("ALSA_CONFIG_PATH", card.ConfigPath());
  const std::string recording = dir / "session.wav";
  {
    const std::unique_ptr<Speaker> speaker =
        AlsaSpeaker(SpeakerOptions{.sound = {.file = recording}}, "tapir_null");
    ASSERT_EQ(speaker->WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    Play(*speaker, 1000, 100);
    speaker->DelayMs(100);
    // The stream runs while a tone sounds (it stands between tones): measured over the second.
    const auto start = steady_clock::now();
    const std::int64_t rendered = speaker->RenderedSamples();
    speaker->StartTone(440);
    speaker->DelayMs(200);
    const double ms =
        std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
    const auto samples = static_cast<double>(speaker->RenderedSamples() - rendered);
    speaker->StopTone();
    speaker->DelayMs(50);
    // The ring ahead at most; a period or two behind on a busy machine.
    EXPECT_LE(samples, 48 * (ms + 10) + 480);
    EXPECT_GE(samples, 48 * (ms - 20));
  }
  const std::vector<FoundTone> tones = support::FindTones(support::ReadRecording(recording));
  SCOPED_TRACE("tones:" + support::Describe(tones));
  ASSERT_EQ(tones.size(), 2u);
  // Each from its start's stamp to the end of its wait: a sample more at most, unless a busy
  // machine woke the thread later than the stream's lag.
  for (const auto& [tone, samples] : {std::pair{tones[0], 4800u}, {tones[1], 9600u}}) {
    EXPECT_GE(tone.length, samples);
    EXPECT_LE(tone.length, samples + 25 * 48);
  }
}

// Kept running, as the metronome keeps it, the device stays open, but its stream stands while
// nothing sounds: its thread sleeps, and the next tone starts it again at once, whole, as far
// from the tone before as the clock says, on the card and in the recording.
TEST(AlsaAudioDeviceTest, StreamStandsBetweenTonesAndTheNextToneStartsItWholeAndOnTime) {
  support::TempDir dir;
  AlsaFileSink card(dir.path());
  ScopedVariable config("ALSA_CONFIG_PATH", card.ConfigPath());
  const std::string recording = dir / "session.wav";
  double apart_ms = 0;
  {
    const std::unique_ptr<Speaker> speaker =
        AlsaSpeaker(SpeakerOptions{.sound = {.file = recording}, .open_on_first_tone = true});
    speaker->KeepRunning(true);
    ASSERT_EQ(speaker->WaitWhile(ToneOutputState::kClosed, kPatience), ToneOutputState::kOpening);
    ASSERT_EQ(speaker->WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    const auto first = steady_clock::now();
    Play(*speaker, 1000, 50);
    // The stop rendered and the ring filled with silence, well within this.
    speaker->DelayMs(150);
    const std::int64_t rendered = speaker->RenderedSamples();
    const long switches = support::ThreadSwitches("self", "tapir-alsa");
    ASSERT_GE(switches, 0) << "no device thread";
    speaker->DelayMs(400);
    // A stream fed all the time would have taken 80 periods and slept between them as often.
    EXPECT_EQ(speaker->RenderedSamples(), rendered);
    EXPECT_LE(support::ThreadSwitches("self", "tapir-alsa") - switches, 3);
    const auto second = steady_clock::now();
    apart_ms = std::chrono::duration<double, std::milli>(second - first).count();
    Play(*speaker, 440, 100);
    // Woken at once: no stream is ever this late on the busiest machine.
    EXPECT_GT(speaker->RenderedSamples(), rendered);
    speaker->DelayMs(100);
    EXPECT_EQ(speaker->State(), ToneOutputState::kRunning);
  }
  card.Drain();
  for (const auto& [name, samples] :
       {std::pair{"played", card.Samples()}, {"recorded", support::ReadRecording(recording)}}) {
    const std::vector<FoundTone> tones = support::FindTones(samples);
    SCOPED_TRACE(std::string(name) + " tones:" + support::Describe(tones));
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hz, 1000, 20);
    EXPECT_NEAR(tones[1].hz, 440, 9);
    // Whole: from its start's stamp to the end of its wait, a busy machine's delays aside.
    for (const auto& [tone, ms] : {std::pair{tones[0], 50u}, {tones[1], 100u}}) {
      EXPECT_GE(tone.length, 48u * ms - 2);
      EXPECT_LE(tone.length, 48u * ms + 25 * 48);
    }
    // The stood stream's time is there, as silence: the tones as far apart as their starts.
    EXPECT_NEAR(static_cast<double>(tones[1].first - tones[0].first), 48 * apart_ms, 25 * 48);
  }
}

TEST(AlsaAudioDeviceTest, NothingOfAlsaRunsBeforeTheFirstToneNorAfterTheDeviceCloses) {
  support::TempDir dir;
  AlsaFileSink card(dir.path());
  ScopedVariable config("ALSA_CONFIG_PATH", card.ConfigPath());
  const int threads = ThreadCount();
  {
    const std::unique_ptr<Speaker> speaker =
        AlsaSpeaker(SpeakerOptions{.idle_close = milliseconds(50), .open_on_first_tone = true});
    speaker->DelayMs(20);
    // Only the speaker's own thread waits, and nothing is played.
    ExpectThreadsBack(threads + 1);
    EXPECT_EQ(speaker->RenderedSamples(), 0);

    Play(*speaker, 1000, 20);
    EXPECT_EQ(speaker->WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    EXPECT_EQ(speaker->WaitWhile(ToneOutputState::kRunning, kPatience), ToneOutputState::kClosed);
    ExpectThreadsBack(threads + 1);
    // Closed, the card is fed no more.
    const std::int64_t rendered = speaker->RenderedSamples();
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(speaker->RenderedSamples(), rendered);
  }
  ExpectThreadsBack(threads);
  const std::vector<FoundTone> tones = support::FindTones(card.Samples());
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_GE(tones[0].length, 48u * 20 - 2);
}

// Collects what is written to the process's stderr while it lives.
class StderrCapture {
 public:
  explicit StderrCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    FILE* file = std::fopen(path_.c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    std::fclose(file);
  }
  std::string Finish() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::ifstream in(path_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
  int saved_;
};

TEST(AlsaAudioDeviceTest, PrintsNothingWhateverThePcm) {
  struct Case {
    const char* name;
    bool own_config;  // the test card's configuration, or the system's
    const char* pcm;
    ToneOutputState opened;
  };
  const Case kCases[] = {
      {"the test card", true, "", ToneOutputState::kRunning},
      // libasound reports these on stderr by itself.
      {"a PCM no configuration names", true, "no_such_pcm", ToneOutputState::kUnavailable},
      {"a card that does not exist", false, "hw:99", ToneOutputState::kUnavailable},
      {"a PCM type that does not exist", true, "tapir_broken", ToneOutputState::kUnavailable},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    support::TempDir dir;
    AlsaFileSink card(dir.path());
    std::ofstream(card.ConfigPath(), std::ios::app) << "pcm.tapir_broken { type no_such_type }\n";
    ScopedVariable config("ALSA_CONFIG_PATH", c.own_config
                                                  ? std::optional<std::string>(card.ConfigPath())
                                                  : std::nullopt);
    StderrCapture capture(dir / "stderr.txt");
    ToneOutputState opened;
    {
      const std::unique_ptr<Speaker> speaker = AlsaSpeaker({}, c.pcm);
      opened = speaker->WaitWhile(ToneOutputState::kOpening, kPatience);
      Play(*speaker, 1000, 1);
      if (opened == ToneOutputState::kUnavailable) {
        EXPECT_EQ(speaker->State(), ToneOutputState::kUnavailable);
        EXPECT_EQ(speaker->RenderedSamples(), 0);
      }
    }
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(opened, c.opened);
  }
}

}  // namespace
}  // namespace tapir::platform
