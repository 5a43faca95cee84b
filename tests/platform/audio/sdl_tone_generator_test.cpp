#include "platform/audio/sdl_tone_generator.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_exit.hpp"
#include "platform/stop_request.hpp"
#include "support/wav_file.hpp"

namespace tapir::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Waits for conditions, never for time: generous, since a loaded machine may be slow.
constexpr milliseconds kPatience{20000};

std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("tapir_audio_" + std::to_string(getpid()) + "_" + name);
}

// SDL's file-writing driver: every sample of the stream, in the format opened (float32 mono).
void UseDiskDriver(const std::filesystem::path& file) {
  unsetenv("TAPIR_NO_SOUND");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
}

std::vector<float> ReadFloats(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size() % sizeof(float), 0u);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

struct Tone {
  std::size_t first;
  std::size_t length;
  double hz;  // from the sign changes
};

// Runs of sound; a silence no longer than `gap` samples (1 ms) inside one does not split it.
std::vector<Tone> FindTones(const std::vector<float>& samples, std::size_t gap = 48) {
  std::vector<Tone> tones;
  bool in_tone = false;
  std::size_t start = 0;
  std::size_t last = 0;
  for (std::size_t n = 0; n <= samples.size(); ++n) {
    const bool sounding = n < samples.size() && samples[n] != 0.0f;
    if (sounding) {
      if (!in_tone) start = n;
      in_tone = true;
      last = n;
    }
    if (in_tone && (n == samples.size() || (!sounding && n - last > gap))) {
      const std::size_t length = last + 1 - start;
      int changes = 0;
      for (std::size_t i = start + 1; i <= last; ++i) {
        changes += (samples[i] > 0) != (samples[i - 1] > 0);
      }
      tones.push_back({start, length, changes / 2.0 * 48000.0 / static_cast<double>(length)});
      in_tone = false;
    }
  }
  return tones;
}

// Plays a tone and returns how long, by the steady clock, it was on.
double PlayMs(SdlToneGenerator& generator, std::uint16_t hz, std::uint16_t ms) {
  const auto start = steady_clock::now();
  generator.StartTone(hz);
  generator.DelayMs(ms);
  generator.StopTone();
  return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

void WaitForSamples(const SdlToneGenerator& generator, std::int64_t count) {
  const auto deadline = steady_clock::now() + kPatience;
  while (generator.RenderedSamples() < count && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_GE(generator.RenderedSamples(), count);
}

// A tone's start and stop are stamped a wait's exact length apart, and an event that reaches the
// stream late only moves the rest of its tone later: a tone is never shorter than its wait,
// however busy the machine. How much longer it came out depends on the machine's delays, so only
// its end is asserted: the stop reached the stream and silence follows.
void ExpectWholeAndEnded(const Tone& tone, std::uint16_t ms, std::size_t recorded) {
  EXPECT_GE(tone.length, 48u * ms - 2);
  EXPECT_LT(tone.first + tone.length, recorded);
}

TEST(SdlToneGeneratorTest, TonesReachTheStreamWithTheirFrequencyAndLength) {
  const auto file = TempPath("tones.raw");
  UseDiskDriver(file);
  {
    SdlToneGenerator generator;
    ASSERT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    PlayMs(generator, 1000, 100);
    generator.DelayMs(100);
    PlayMs(generator, 440, 200);
    // Past the lag, so the last stop has been rendered.
    WaitForSamples(generator, generator.RenderedSamples() + 4800);
  }
  const std::vector<float> samples = ReadFloats(file);
  std::filesystem::remove(file);
  for (float x : samples) ASSERT_LE(std::abs(x), 0.3f);
  const std::vector<Tone> tones = FindTones(samples);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].hz, 1000, 20);
  EXPECT_NEAR(tones[1].hz, 440, 9);
  ExpectWholeAndEnded(tones[0], 100, samples.size());
  ExpectWholeAndEnded(tones[1], 200, samples.size());
}

double MsSince(steady_clock::time_point t0, steady_clock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

TEST(SdlToneGeneratorTest, ForegroundStandsStillWhileTheTimerRoutinesToneSounds) {
  const auto file = TempPath("one_speaker.raw");
  UseDiskDriver(file);
  double beat_then_beep_ms = 0.0;
  double beep_then_beat_ms = 0.0;
  {
    SdlToneGenerator generator;
    ToneGenerator& timer = generator.FromTimerRoutine();
    ASSERT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    generator.KeepRunning(true);
    std::atomic<bool> started{false};
    steady_clock::time_point returned;
    const auto foreground_beep = [&] {
      generator.StartTone(440);
      started = true;
      generator.DelayMs(100);
      generator.StopTone();
      returned = steady_clock::now();
    };
    const auto wait_for_start = [&] {
      while (!started) std::this_thread::yield();
      started = false;
    };

    // A beep called while a beat sounds starts when the beat stops and lasts its 100 ms.
    const auto beat_start = steady_clock::now();
    timer.StartTone(1000);
    std::thread first(foreground_beep);
    wait_for_start();
    timer.DelayMs(20);
    timer.StopTone();
    const auto stopped = steady_clock::now();
    first.join();
    // The beat lasts 20 ms from its start; the beep's 100 ms begin then.
    EXPECT_GE(MsSince(beat_start, returned), 120.0);
    // On a busy machine the stop may reach the stream late: the beep then starts that late.
    beat_then_beep_ms = MsSince(beat_start, std::max(returned, stopped + milliseconds(100)));
    generator.DelayMs(100);

    // A beat inside a beep: the beep's wait is 20 ms longer, and the beat is heard to its end.
    const auto beep_start = steady_clock::now();
    std::thread second(foreground_beep);
    wait_for_start();
    timer.DelayMs(30);
    timer.StartTone(1000);
    timer.DelayMs(20);
    const auto held_to = steady_clock::now();
    timer.StopTone();
    second.join();
    EXPECT_GE(MsSince(beep_start, returned), 120.0);
    beep_then_beat_ms = MsSince(beep_start, held_to);
    generator.KeepRunning(false);
    WaitForSamples(generator, generator.RenderedSamples() + 4800);
  }
  // Each scenario is one run, the beat and the beep apart by no more than a late stop's delay.
  const std::vector<Tone> tones = FindTones(ReadFloats(file), 48 * 50);
  std::filesystem::remove(file);
  ASSERT_EQ(tones.size(), 2u);
  // One run each: the beat, then the whole beep; the beep, then the beat and silence. A run
  // ends at its stop's stamp, or later if a busy machine delayed the stop past the stream's lag.
  EXPECT_GE(tones[0].length, 120u * 48 - 2);
  EXPECT_LE(tones[0].length / 48.0, beat_then_beep_ms + 15);
  EXPECT_GE(tones[1].length, 50u * 48 - 2);
  EXPECT_LE(tones[1].length / 48.0, beep_then_beat_ms + 15);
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

TEST(SdlToneGeneratorTest, ClosesWhenIdleReopensOnDemandAndStaysRunningWhenKept) {
  const auto file = TempPath("idle.raw");
  UseDiskDriver(file);
  const int threads = ThreadCount();
  {
    SdlToneGenerator generator(SdlToneOptions{.idle_close = milliseconds(50)});
    ASSERT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    ASSERT_EQ(generator.WaitWhile(ToneOutputState::kRunning, kPatience), ToneOutputState::kClosed);
    // Nothing of SDL's audio is left: only the generator's own thread waits.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    ExpectThreadsBack(threads + 1);
    generator.StopTone();  // nothing to stop: stays closed
    EXPECT_EQ(generator.State(), ToneOutputState::kClosed);

    generator.StartTone(1000);
    EXPECT_NE(generator.State(), ToneOutputState::kClosed);  // never while a tone is on
    EXPECT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    generator.StopTone();
    EXPECT_EQ(generator.WaitWhile(ToneOutputState::kRunning, kPatience), ToneOutputState::kClosed);

    generator.KeepRunning(true);
    EXPECT_NE(generator.State(), ToneOutputState::kClosed);
    EXPECT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    // Each buffer of the file driver takes at least 5 ms: twenty are twice the idle time.
    WaitForSamples(generator, generator.RenderedSamples() + 20 * 256);
    EXPECT_EQ(generator.State(), ToneOutputState::kRunning);
    generator.KeepRunning(false);
    EXPECT_EQ(generator.WaitWhile(ToneOutputState::kRunning, kPatience), ToneOutputState::kClosed);
  }
  ExpectThreadsBack(threads);
  std::filesystem::remove(file);
}

TEST(SdlToneGeneratorTest, OpeningOnTheFirstToneLeavesSdlAloneUntilThenAndHearsThatToneWhole) {
  const auto file = TempPath("first.raw");
  UseDiskDriver(file);
  const int threads = ThreadCount();
  {
    SdlToneGenerator generator(SdlToneOptions{.open_on_first_tone = true});
    EXPECT_EQ(generator.State(), ToneOutputState::kClosed);
    generator.StopTone();  // nothing to stop: stays closed
    generator.DelayMs(20);
    EXPECT_EQ(generator.State(), ToneOutputState::kClosed);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    ExpectThreadsBack(threads + 1);
    EXPECT_FALSE(std::filesystem::exists(file));

    PlayMs(generator, 1000, 100);
    EXPECT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    WaitForSamples(generator, generator.RenderedSamples() + 4800);
  }
  const std::vector<float> samples = ReadFloats(file);
  std::filesystem::remove(file);
  const std::vector<Tone> tones = FindTones(samples);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].hz, 1000, 20);
  ExpectWholeAndEnded(tones[0], 100, samples.size());
}

TEST(SdlToneGeneratorTest, BeepWhileClosedIsHeardWholeOnceReopened) {
  struct Case {
    const char* name;
    std::uint16_t hz;
    std::uint16_t ms;
  };
  // The click is over before the device can have opened again.
  const Case kCases[] = {{"click", 100, 1}, {"tone", 440, 100}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto file = TempPath("reopen.raw");
    UseDiskDriver(file);
    double clock_ms = 0.0;
    {
      SdlToneGenerator generator(SdlToneOptions{.idle_close = milliseconds(50)});
      ASSERT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience),
                ToneOutputState::kRunning);
      ASSERT_EQ(generator.WaitWhile(ToneOutputState::kRunning, kPatience),
                ToneOutputState::kClosed);
      clock_ms = PlayMs(generator, c.hz, c.ms);
      EXPECT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience),
                ToneOutputState::kRunning);
      // Closing waits for the stop to be rendered.
      ASSERT_EQ(generator.WaitWhile(ToneOutputState::kRunning, kPatience),
                ToneOutputState::kClosed);
    }
    // The driver wrote the file anew on reopening: it holds the stream since then.
    const std::vector<Tone> tones = FindTones(ReadFloats(file));
    std::filesystem::remove(file);
    ASSERT_EQ(tones.size(), 1u);
    // Whole: from its start to its stop, however late it began.
    EXPECT_GE(tones[0].length, 48u * c.ms);
    EXPECT_LE(tones[0].length / 48.0, clock_ms + 0.05);
    if (c.ms >= 100) {
      EXPECT_NEAR(tones[0].hz, c.hz, 9);
    }
  }
}

TEST(SdlToneGeneratorTest, SoundFileHoldsTheWholeSessionAcrossReopenings) {
  const auto file = TempPath("session.wav");
  UseDiskDriver(TempPath("driver.raw"));
  setenv("TAPIR_SOUND_FILE", file.c_str(), 1);
  double gap_ms = 0.0;
  {
    SdlToneGenerator generator(SdlToneOptions{.idle_close = milliseconds(50)});
    ASSERT_EQ(generator.WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    PlayMs(generator, 440, 100);
    const auto first_stop = steady_clock::now();
    ASSERT_EQ(generator.WaitWhile(ToneOutputState::kRunning, kPatience), ToneOutputState::kClosed);
    std::this_thread::sleep_for(milliseconds(200));
    gap_ms = MsSince(first_stop, steady_clock::now());
    PlayMs(generator, 1000, 100);
    ASSERT_EQ(generator.WaitWhile(ToneOutputState::kRunning, kPatience), ToneOutputState::kClosed);
  }
  unsetenv("TAPIR_SOUND_FILE");
  std::filesystem::remove(TempPath("driver.raw"));
  const std::vector<Tone> tones = FindTones(support::ReadRecording(file));
  std::filesystem::remove(file);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].hz, 440, 9);
  EXPECT_NEAR(tones[1].hz, 1000, 20);
  EXPECT_GE(tones[0].length, 4800u);
  EXPECT_GE(tones[1].length, 4800u);
  // The closed spell is there as silence: the gap is the clock's, within a few buffers.
  const double silence_ms =
      static_cast<double>(tones[1].first - tones[0].first - tones[0].length) / 48.0;
  EXPECT_GE(silence_ms, gap_ms - 20);
}

TEST(SdlToneGeneratorTest, SoundFileThatCannotBeWrittenStopsWithItsName) {
  UseDiskDriver(TempPath("driver.raw"));
  const std::string path = TempPath("no_such_folder").string() + "/session.wav";
  setenv("TAPIR_SOUND_FILE", path.c_str(), 1);
  try {
    SdlToneGenerator generator;
    ADD_FAILURE() << "no stop";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), kRecordingStatus);
    EXPECT_NE(exit.message().find("\"" + path + "\": No such file or directory"), std::string::npos)
        << exit.message();
  }
  unsetenv("TAPIR_SOUND_FILE");
}

TEST(SdlToneGeneratorTest, NoSoundVariableKeepsSdlUntouchedAndDelaysStillWait) {
  const auto file = TempPath("off.raw");
  UseDiskDriver(file);
  setenv("TAPIR_NO_SOUND", "1", 1);
  {
    SdlToneGenerator generator;
    EXPECT_EQ(generator.State(), ToneOutputState::kOff);
    generator.KeepRunning(true);
    generator.StartTone(1000);
    const auto start = steady_clock::now();
    generator.DelayMs(30);
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));  // a lower bound only
    generator.StopTone();
    EXPECT_EQ(generator.State(), ToneOutputState::kOff);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  unsetenv("TAPIR_NO_SOUND");
}

TEST(SdlToneGeneratorTest, RequestedStopCutsALongDelayShort) {
  setenv("TAPIR_NO_SOUND", "1", 1);
  {
    SdlToneGenerator generator;
    RequestStop(143);
    generator.DelayMs(60000);  // a minute, unless cut short
    ClearStopRequest();
  }
  unsetenv("TAPIR_NO_SOUND");
}

// Collects what is written to the process's stderr while it lives.
class StderrCapture {
 public:
  StderrCapture() : path_(TempPath("stderr.txt")) {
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
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path_);
    return text;
  }

 private:
  std::filesystem::path path_;
  int saved_;
};

TEST(SdlToneGeneratorTest, PrintsNothingWhateverTheDriver) {
  struct Case {
    const char* driver;
    bool known;  // whether the driver's outcome is the same on every machine
    ToneOutputState opened;
  };
  const Case kCases[] = {
      // SDL announces this driver in its log.
      {"disk", true, ToneOutputState::kRunning},
      // ALSA without a card reports on stderr by itself; a machine with a card opens it instead.
      {"alsa", false, ToneOutputState::kUnavailable},
      {"no_such_driver", true, ToneOutputState::kUnavailable},
  };
  const auto file = TempPath("quiet.raw");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.driver);
    UseDiskDriver(file);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    StderrCapture capture;
    ToneOutputState opened;
    {
      SdlToneGenerator generator;
      opened = generator.WaitWhile(ToneOutputState::kOpening, kPatience);
      generator.StartTone(1000);
      generator.DelayMs(1);
      generator.StopTone();
      if (opened == ToneOutputState::kUnavailable) {
        EXPECT_EQ(generator.State(), ToneOutputState::kUnavailable);
        EXPECT_EQ(generator.RenderedSamples(), 0);
      }
    }
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_NE(opened, ToneOutputState::kOpening);
    if (c.known) {
      EXPECT_EQ(opened, c.opened);
    }
  }
  std::filesystem::remove(file);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace tapir::platform
