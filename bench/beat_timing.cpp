// Measures the metronome's beat on the real timer thread while a simulated typist clicks and
// beeps on the foreground thread: when each beat starts against its tick's deadline, the beat
// intervals and lengths, drift over the run, and how long the foreground's own beeps take.
//
// usage: bench_beat_timing [seconds]   (default 60; sound goes to SDL's dummy driver unless
// SDL_AUDIODRIVER is set)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "metronome/metronome.hpp"
#include "platform/audio/sdl_tone_generator.hpp"
#include "platform/posix/thread_timer.hpp"
#include "platform/time_of_day.hpp"
#include "screen/cells.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Passes everything on to the real generator and stamps the timer thread's starts and stops.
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
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  platform::TimeOfDayCounter counter(0);
  platform::ThreadTimer timer(&counter);
  platform::SdlToneGenerator sdl;
  StampingTone tone(sdl);
  ThreadSpy spy(&counter, tone);
  timer.SetRoutine(&spy);
  metronome::Metronome metronome(timer, tone);
  metronome.InstallMetronome();
  metronome.MetronomeOn.store(1);
  metronome.TypingActive.store(1);
  tone.KeepRunning(true);

  // The typist: a click every 100 to 250 ms, an error beep on every tenth key.
  std::vector<double> click_ms, error_ms;
  std::mt19937 random(1);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  for (int key = 1; Clock::now() < end; ++key) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 150));
    const auto t0 = Clock::now();
    if (key % 10 == 0) {
      screen::Beep(tone, 1000, 100);
      error_ms.push_back(Ms(Clock::now() - t0));
    } else {
      screen::Beep(tone, 100, 1);
      click_ms.push_back(Ms(Clock::now() - t0));
    }
  }
  metronome.RemoveMetronome();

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
  std::printf("beats: %zu over %d s; every 18 ticks = %.3f ms\n", tone.starts.size(), seconds,
              Ms(period));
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
  Summary("foreground click 100 Hz 1 ms (ms)", click_ms);
  Summary("foreground error beep 100 ms (ms)", error_ms);
  return 0;
}
