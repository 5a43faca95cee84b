// SDL2's audio under the speaker, on the real clock: what reaches SDL's stream, what of SDL is
// left between tones, and that nothing is printed. The speaker's own behaviour is tested on a
// fake device (speaker_test.cpp).
#include "platform/audio/sdl_audio_device.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/speaker.hpp"
#include "support/temp_dir.hpp"

namespace tapir::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Waits for conditions, never for time: generous, since a loaded machine may be slow.
constexpr milliseconds kPatience{20000};

// Sets one of SDL's own variables for the test's time, putting back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// SDL's file-writing driver: every sample of the stream, in the format opened (float32 mono).
struct DiskDriver {
  explicit DiskDriver(const std::string& file)
      : driver("SDL_AUDIODRIVER", "disk"), to("SDL_DISKAUDIOFILE", file) {}
  ScopedVariable driver;
  ScopedVariable to;
};

std::unique_ptr<Speaker> SdlSpeaker(SpeakerOptions options = {}) {
  return std::make_unique<Speaker>(std::make_unique<SdlAudioDevice>(), std::move(options));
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

// Runs of sound; a silence of no more than 1 ms inside one does not split it.
std::vector<Tone> FindTones(const std::vector<float>& samples) {
  std::vector<Tone> tones;
  std::size_t n = 0;
  while (n < samples.size()) {
    if (samples[n] == 0.0f) {
      ++n;
      continue;
    }
    const std::size_t first = n;
    std::size_t last = n;
    for (; n < samples.size() && n - last <= 48; ++n) {
      if (samples[n] != 0.0f) last = n;
    }
    const std::size_t length = last + 1 - first;
    int changes = 0;
    for (std::size_t i = first + 1; i <= last; ++i) {
      changes += (samples[i] > 0) != (samples[i - 1] > 0);
    }
    tones.push_back({first, length, changes / 2.0 * 48000.0 / static_cast<double>(length)});
  }
  return tones;
}

void Play(Speaker& speaker, std::uint16_t hz, std::uint16_t ms) {
  speaker.StartTone(hz);
  speaker.DelayMs(ms);
  speaker.StopTone();
}

void WaitForSamples(const Speaker& speaker, std::int64_t count) {
  const auto deadline = steady_clock::now() + kPatience;
  while (speaker.RenderedSamples() < count && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_GE(speaker.RenderedSamples(), count);
}

TEST(SdlAudioDeviceTest, TonesReachSdlsStreamWithTheirFrequencyAndLength) {
  support::TempDir dir;
  const std::string file = dir / "stream.raw";
  DiskDriver disk(file);
  {
    const std::unique_ptr<Speaker> speaker = SdlSpeaker();
    ASSERT_EQ(speaker->WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    Play(*speaker, 1000, 100);
    speaker->DelayMs(100);
    Play(*speaker, 440, 200);
    // Past the lag, so the last stop has been rendered.
    WaitForSamples(*speaker, speaker->RenderedSamples() + 4800);
  }
  const std::vector<float> samples = ReadFloats(file);
  for (float x : samples) ASSERT_LE(std::abs(x), 0.3f);
  const std::vector<Tone> tones = FindTones(samples);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].hz, 1000, 20);
  EXPECT_NEAR(tones[1].hz, 440, 9);
  // Never shorter than its wait, however busy the machine; how much longer depends on the
  // machine's delays, so only its end is asserted: the stop reached the stream.
  for (const auto& [tone, ms] : {std::pair{tones[0], 100u}, {tones[1], 200u}}) {
    EXPECT_GE(tone.length, 48u * ms - 2);
    EXPECT_LT(tone.first + tone.length, samples.size());
  }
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

TEST(SdlAudioDeviceTest, NothingOfSdlsAudioRunsBeforeTheFirstToneNorAfterTheDeviceCloses) {
  support::TempDir dir;
  const std::string file = dir / "stream.raw";
  DiskDriver disk(file);
  const int threads = ThreadCount();
  {
    const std::unique_ptr<Speaker> speaker =
        SdlSpeaker(SpeakerOptions{.idle_close = milliseconds(50), .open_on_first_tone = true});
    speaker->DelayMs(20);
    // Only the speaker's own thread waits.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    ExpectThreadsBack(threads + 1);
    EXPECT_FALSE(std::filesystem::exists(file));

    Play(*speaker, 1000, 20);
    EXPECT_EQ(speaker->WaitWhile(ToneOutputState::kOpening, kPatience), ToneOutputState::kRunning);
    EXPECT_EQ(speaker->WaitWhile(ToneOutputState::kRunning, kPatience), ToneOutputState::kClosed);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    ExpectThreadsBack(threads + 1);
  }
  ExpectThreadsBack(threads);
  const std::vector<Tone> tones = FindTones(ReadFloats(file));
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

TEST(SdlAudioDeviceTest, PrintsNothingWhateverTheDriver) {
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
  support::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.driver);
    DiskDriver disk(dir / "stream.raw");
    ScopedVariable driver("SDL_AUDIODRIVER", c.driver);
    StderrCapture capture(dir / "stderr.txt");
    ToneOutputState opened;
    {
      const std::unique_ptr<Speaker> speaker = SdlSpeaker();
      opened = speaker->WaitWhile(ToneOutputState::kOpening, kPatience);
      Play(*speaker, 1000, 1);
      if (opened == ToneOutputState::kUnavailable) {
        EXPECT_EQ(speaker->State(), ToneOutputState::kUnavailable);
        EXPECT_EQ(speaker->RenderedSamples(), 0);
      }
    }
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_NE(opened, ToneOutputState::kOpening);
    if (c.known) {
      EXPECT_EQ(opened, c.opened);
    }
  }
}

}  // namespace
}  // namespace tapir::platform
