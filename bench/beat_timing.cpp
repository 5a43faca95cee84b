// Measures the metronome's beat on the real timer thread while a simulated typist clicks, beeps
// and warns on the foreground thread, with other processes keeping some of the cores busy: when
// each beat starts against its tick's deadline, the beat intervals and lengths, drift over the
// run, how far the waits of every Beep overshoot their time (a foreground Beep's time being its
// own plus that of the beats that held it up), and which tones as heard in the session's
// recording have a Beep's exact length.
//
// usage: bench_beat_timing [seconds [busy processes]]   (defaults 60 and half the cores; sound
// goes to ALSA's file plugin paced like a card unless ALSA_CONFIG_PATH is set)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "metronome/metronome.hpp"
#include "platform/audio/alsa_audio_device.hpp"
#include "platform/audio/speaker.hpp"
#include "platform/posix/thread_timer.hpp"
#include "platform/time_of_day.hpp"
#include "screen/beep.hpp"
#include "support/alsa_sink.hpp"
#include "support/tone_finder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Passes everything on to the timer routine's face of the generator and stamps the timer
// thread's starts and stops.
class StampingTone : public tapir::platform::ToneGenerator {
 public:
  explicit StampingTone(tapir::platform::ToneGenerator& inner) : inner_(inner) {}
  void StartTone(std::uint16_t hz) override {
    const auto now = Clock::now();
    inner_.StartTone(hz);
    if (std::this_thread::get_id() == timer_thread) {
      std::lock_guard lock(mutex_);
      starts.push_back(now);
    }
  }
  void StopTone() override {
    const auto now = Clock::now();
    inner_.StopTone();
    if (std::this_thread::get_id() == timer_thread) {
      std::lock_guard lock(mutex_);
      stops.push_back(now);
    }
  }
  void DelayMs(std::uint16_t ms) override { inner_.DelayMs(ms); }
  void KeepRunning(bool on) override { inner_.KeepRunning(on); }

  std::thread::id timer_thread;
  std::vector<Clock::time_point> starts;
  std::vector<Clock::time_point> stops;

 private:
  tapir::platform::ToneGenerator& inner_;
  std::mutex mutex_;
};

// Learns the timer thread's id from its first tick.
class ThreadSpy : public tapir::platform::TimerRoutine {
 public:
  ThreadSpy(tapir::platform::TimerRoutine* previous, StampingTone& tone)
      : previous_(previous), tone_(tone) {}
  void OnTick() override {
    tone_.timer_thread = std::this_thread::get_id();
    previous_->OnTick();
  }

 private:
  tapir::platform::TimerRoutine* previous_;
  StampingTone& tone_;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Lengths of the runs of sound in a WAV file of float samples, runs apart by more than 1 ms of
// silence.
std::vector<std::size_t> ToneLengths(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t data = bytes.find("data");
  std::vector<float> samples;
  if (data != std::string::npos && data + 8 <= bytes.size()) {
    samples.resize((bytes.size() - data - 8) / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * sizeof(float));
  }
  std::vector<std::size_t> lengths;
  for (const auto& tone : tapir::support::FindTones(samples)) lengths.push_back(tone.length);
  return lengths;
}

// The machine's load over the last minute: other programs run besides the bench's own load.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one_minute;
  in >> one_minute;
  return one_minute;
}

// Processes that spin until killed: the load of another program.
std::vector<pid_t> StartLoad(int count) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile unsigned long spin = 0;
      while (true) spin = spin + 1;
    }
    if (pid > 0) children.push_back(pid);
  }
  return children;
}

void StopLoad(const std::vector<pid_t>& children) {
  for (pid_t pid : children) kill(pid, SIGKILL);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
}

// Time two spans [a0, a1] and [b0, b1] have in common.
Clock::duration Overlap(Clock::time_point a0, Clock::time_point a1, Clock::time_point b0,
                        Clock::time_point b1) {
  const auto from = std::max(a0, b0);
  const auto to = std::min(a1, b1);
  return to > from ? to - from : Clock::duration::zero();
}

void Summary(const char* what, std::vector<double> values) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values) sum += v;
  std::printf("%-34s n=%zu  mean %.3f  median %.3f  p99 %.3f  max %.3f  min %.3f\n", what,
              values.size(), sum / values.size(), values[values.size() / 2],
              values[values.size() * 99 / 100], values.back(), values.front());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tapir;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const int busy = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(cores / 2);
  const auto card_folder = std::filesystem::temp_directory_path() /
                           ("tapir_bench_card_" + std::to_string(getpid()));
  std::filesystem::create_directories(card_folder);
  const support::AlsaFileSink card(card_folder);
  setenv("ALSA_CONFIG_PATH", card.ConfigPath().c_str(), 0);
  // What is heard: the session's recording.
  const auto recording = std::filesystem::temp_directory_path() /
                         ("tapir_bench_beats_" + std::to_string(getpid()) + ".wav");
  const std::string load_before = LoadAverage();
  const std::vector<pid_t> load = StartLoad(busy);

  platform::TimeOfDayCounter counter(0);
  platform::ThreadTimer timer(&counter);
  platform::Speaker speaker(std::make_unique<platform::AlsaAudioDevice>(),
                            platform::SpeakerOptions{.sound = {.file = recording.string()}});
  StampingTone tone(speaker.FromTimerRoutine());
  ThreadSpy spy(&counter, tone);
  timer.SetRoutine(&spy);
  metronome::Metronome metronome(timer, tone);
  metronome.InstallMetronome();
  metronome.SetMetronomeOn(true);
  metronome.SetTypingActive(true);
  tone.KeepRunning(true);

  // The typist: a click every 100 to 250 ms, an error beep on every tenth key, the slowest
  // tempo's warning on every fiftieth.
  struct ForegroundBeep {
    std::uint16_t ms;
    Clock::time_point start, end;
  };
  std::vector<ForegroundBeep> beeps;
  std::mt19937 random(1);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  for (int key = 1; Clock::now() < end; ++key) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 150));
    const std::uint16_t hz = key % 50 == 0 ? 10000 : key % 10 == 0 ? 1000 : 100;
    const std::uint16_t ms = key % 50 == 0 ? 500 : key % 10 == 0 ? 100 : 1;
    const auto t0 = Clock::now();
    screen::Beep(speaker, hz, ms);
    beeps.push_back({ms, t0, Clock::now()});
  }
  metronome.RemoveMetronome();
  StopLoad(load);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the stream's lag and more
  const std::vector<std::size_t> heard = ToneLengths(recording);
  std::filesystem::remove(recording);
  std::filesystem::remove_all(card_folder);

  const auto period = platform::ThreadTimer::Deadline(18);
  std::vector<double> offsets, intervals, lengths;
  long long first_tick = -1, last_tick = -1;
  for (std::size_t i = 0; i < tone.starts.size(); ++i) {
    const auto since = tone.starts[i] - timer.Start();
    // The tick this beat belongs to: the last deadline at or before the start.
    long long n = static_cast<long long>(std::chrono::duration<double>(since).count() * 18.2);
    while (n > 1 && platform::ThreadTimer::Deadline(n) > since) --n;
    while (platform::ThreadTimer::Deadline(n + 1) <= since) ++n;
    offsets.push_back(Ms(since - platform::ThreadTimer::Deadline(n)));
    if (first_tick < 0) first_tick = n;
    last_tick = n;
    if (i > 0) intervals.push_back(Ms(tone.starts[i] - tone.starts[i - 1]));
    if (i < tone.stops.size()) lengths.push_back(Ms(tone.stops[i] - tone.starts[i]));
  }
  std::printf(
      "beats: %zu over %d s; every 18 ticks = %.3f ms; %d of %ld cores kept busy; load average "
      "%s before, %s after\n",
      tone.starts.size(), seconds, Ms(period), busy, cores, load_before.c_str(),
      LoadAverage().c_str());
  Summary("beat start after its tick (ms)", offsets);
  Summary("beat interval (ms)", intervals);
  Summary("beat length (ms)", lengths);
  if (tone.starts.size() > 1) {
    const double expected = Ms(platform::ThreadTimer::Deadline(last_tick) -
                               platform::ThreadTimer::Deadline(first_tick));
    std::printf("drift over the run: %.3f ms (ticks %lld to %lld, all beat points %s)\n",
                Ms(tone.starts.back() - tone.starts.front()) - expected, first_tick, last_tick,
                (last_tick - first_tick) % 18 == 0 ? "18 ticks apart" : "NOT 18 apart");
  }
  std::vector<double> beat_over, click_over, error_over, warning_over, all_over;
  for (std::size_t i = 0; i < tone.stops.size() && i < tone.starts.size(); ++i) {
    const double length = Ms(tone.stops[i] - tone.starts[i]);
    beat_over.push_back(length - (length < 30 ? 20 : 40));
  }
  std::size_t held = 0;
  for (const ForegroundBeep& beep : beeps) {
    Clock::duration beats{};
    for (std::size_t i = 0; i < tone.stops.size() && i < tone.starts.size(); ++i) {
      beats += Overlap(beep.start, beep.end, tone.starts[i], tone.stops[i]);
    }
    held += beats > Clock::duration::zero();
    const double over = Ms(beep.end - beep.start - beats) - beep.ms;
    (beep.ms == 1 ? click_over : beep.ms == 100 ? error_over : warning_over).push_back(over);
  }
  all_over = beat_over;
  for (const auto* part : {&click_over, &error_over, &warning_over}) {
    all_over.insert(all_over.end(), part->begin(), part->end());
  }
  std::printf("overshoot of each Beep's wait (ms); %zu foreground Beeps held up by a beat:\n",
              held);
  Summary("  beat 20 / 40 ms", beat_over);
  Summary("  foreground click 1 ms", click_over);
  Summary("  foreground error beep 100 ms", error_over);
  Summary("  foreground warning 500 ms", warning_over);
  Summary("  all Beeps", all_over);

  // Each run of sound in the recording against the lengths a Beep gives: a run of another
  // length is a beat joined to a foreground beep, or a tone lengthened by a stop that came later
  // than the stream's lag.
  std::size_t exact = 0;
  std::vector<double> other_ms;
  for (std::size_t samples : heard) {
    bool matched = false;
    for (std::size_t nominal : {48, 960, 1920, 4800, 24000}) {
      matched = matched || (samples + 1 >= nominal && samples <= nominal + 1);
    }
    if (matched) {
      ++exact;
    } else {
      other_ms.push_back(static_cast<double>(samples) / 48.0);
    }
  }
  std::printf(
      "tones as heard in the recording: %zu of %zu runs a Beep's exact length (to a sample)", exact,
      heard.size());
  for (std::size_t i = 0; i < other_ms.size() && i < 12; ++i) {
    std::printf("%s%.2f", i == 0 ? "; others (ms): " : ", ", other_ms[i]);
  }
  std::printf("\n");
  return 0;
}
