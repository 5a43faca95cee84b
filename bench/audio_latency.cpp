// Measures the tone generator: the accuracy of DelayMs, the start-up cost, the cost of queueing
// a tone from two threads at once, the callback's rendering cost, and how soon the device closed
// after a silence is open and rendering again, with the tone that reopened it heard whole, and
// how soon a stream that stands while nothing sounds is rendering again. The
// stream figures come from real ALSA PCMs without a sound card: ALSA's file plugin into a pipe
// read at the stream's rate, as a card plays ("card"), and ALSA's null PCM, which takes samples
// as fast as they come ("null"); they say nothing about a real card's own output latency.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/alsa_audio_device.hpp"
#include "platform/audio/speaker.hpp"
#include "platform/audio/tone_renderer.hpp"
#include "platform/audio/tone_scheduler.hpp"
#include "support/alsa_sink.hpp"
#include "support/tone_finder.hpp"

namespace {

using tapir::platform::AlsaAudioDevice;
using tapir::platform::Speaker;
using tapir::platform::SpeakerOptions;
using tapir::platform::ToneOutputState;
using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Summary {
  double median, p99, max;
};

Summary Summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[values.size() * 99 / 100], values.back()};
}

void DelayAccuracy() {
  Speaker generator(std::make_unique<AlsaAudioDevice>(), SpeakerOptions{.sound = {.off = true}});
  std::printf("DelayMs overshoot (us): requested, median, p99, max; CPU per wait (us, median)\n");
  const auto thread_cpu_us = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
  };
  for (int ms : {1, 20, 40, 100}) {
    const int runs = ms == 1 ? 200 : 2000 / ms;
    std::vector<double> over;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
      const double cpu_start = thread_cpu_us();
      const auto start = Clock::now();
      generator.DelayMs(static_cast<std::uint16_t>(ms));
      over.push_back(Micros(Clock::now() - start) - ms * 1000.0);
      cpu.push_back(thread_cpu_us() - cpu_start);
    }
    const Summary s = Summarize(over);
    std::printf("  %3d ms  %7.1f %7.1f %7.1f   %6.1f\n", ms, s.median, s.p99, s.max,
                Summarize(cpu).median);
  }
}

void StartUp(const char* driver) {
  Clock::time_point start, constructed, opened, destroying;
  ToneOutputState state;
  {
    start = Clock::now();
    Speaker generator(std::make_unique<AlsaAudioDevice>(driver), SpeakerOptions{});
    constructed = Clock::now();
    state = generator.WaitWhile(ToneOutputState::kOpening, std::chrono::seconds(30));
    opened = Clock::now();
    destroying = Clock::now();
  }
  const auto destroyed = Clock::now();
  // Destroyed at once, while the device thread may still be opening.
  const auto early = Clock::now();
  { Speaker generator(std::make_unique<AlsaAudioDevice>(driver), SpeakerOptions{}); }
  const auto early_done = Clock::now();
  std::printf(
      "Start-up, PCM %-5s: constructor %.0f us; device %s after %.1f ms; destructor %.1f ms, "
      "%.1f ms when destroyed at once\n",
      driver, Micros(constructed - start),
      state == ToneOutputState::kRunning ? "open" : "unavailable", Micros(opened - start) / 1000,
      Micros(destroyed - destroying) / 1000, Micros(early_done - early) / 1000);
}

void QueueCost() {
  const char* driver = "card";
  Speaker generator(std::make_unique<AlsaAudioDevice>(driver), SpeakerOptions{});
  generator.WaitWhile(ToneOutputState::kOpening, std::chrono::seconds(30));
  generator.KeepRunning(true);
  constexpr int kPairs = 20000;
  std::vector<double> foreground;
  std::vector<double> timer;
  const auto run = [&generator](std::vector<double>& out, std::uint16_t hz) {
    out.reserve(2 * kPairs);
    for (int i = 0; i < kPairs; ++i) {
      auto t0 = Clock::now();
      generator.StartTone(hz);
      auto t1 = Clock::now();
      generator.StopTone();
      auto t2 = Clock::now();
      out.push_back(Micros(t1 - t0));
      out.push_back(Micros(t2 - t1));
    }
  };
  std::thread other(run, std::ref(timer), 1000);
  run(foreground, 100);
  other.join();
  // The same clock readings with nothing between them: what preemption alone gives.
  std::vector<double> baseline;
  for (int i = 0; i < 2 * kPairs; ++i) {
    const auto t0 = Clock::now();
    baseline.push_back(Micros(Clock::now() - t0));
  }
  const Summary b = Summarize(baseline);
  std::printf("Two clock readings alone (us): median %.2f, p99 %.2f, max %.1f\n", b.median, b.p99,
              b.max);
  for (const auto& [name, values] : {std::pair{"foreground", foreground}, {"second", timer}}) {
    const Summary s = Summarize(values);
    std::printf(
        "StartTone/StopTone, two threads, running stream, %s thread (us): median %.2f, "
        "p99 %.2f, max %.1f\n",
        name, s.median, s.p99, s.max);
  }
}

void RenderCost() {
  constexpr int kBuffer = 256;
  constexpr int kBuffers = 2000;
  std::printf("Render cost of one %d-sample buffer (us, %.2f ms of sound):\n", kBuffer,
              kBuffer / 48.0);
  const auto report = [](const char* what, double per) {
    std::printf("  %-44s %7.2f us (%.2f%% of real time)\n", what, per,
                100.0 * per / (kBuffer / 48.0 * 1000.0));
  };
  std::vector<float> out(kBuffer);
  {
    tapir::platform::ToneRenderer renderer(48000);
    const auto start = Clock::now();
    for (int i = 0; i < kBuffers; ++i) renderer.Render(out);
    report("silence", Micros(Clock::now() - start) / kBuffers);
  }
  struct Case {
    const char* what;
    std::uint16_t hz;
    std::uint16_t then_hz;  // a second frequency while sounding, 0 for none
  };
  const Case kCases[] = {
      {"100 Hz (click)", 100, 0},
      {"1000 Hz (beat, error beep)", 1000, 0},
      {"10000 Hz (warning)", 10000, 0},
      {"19 Hz (period too long to keep: summed)", 19, 0},
      {"100 Hz after 1000 Hz while sounding (summed)", 1000, 100},
  };
  for (const Case& c : kCases) {
    tapir::platform::ToneRenderer renderer(48000);
    renderer.Push({0, c.hz});
    if (c.then_hz != 0) renderer.Push({1, c.then_hz});
    // The first buffer of a frequency also builds its period.
    const auto first = Clock::now();
    renderer.Render(out);
    const double first_us = Micros(Clock::now() - first);
    const auto start = Clock::now();
    for (int i = 0; i < kBuffers; ++i) renderer.Render(out);
    report(c.what, Micros(Clock::now() - start) / kBuffers);
    std::printf("  %-44s %7.2f us\n", "  its first buffer", first_us);
  }
}

// The first tone of a generator that opens on the first tone, in a process that has not loaded
// libasound yet (so run first): from StartTone to the device running and to its first callback,
// the library's loading included.
void FirstToneLatency(const char* driver) {
  Speaker generator(std::make_unique<AlsaAudioDevice>(driver), SpeakerOptions{.open_on_first_tone = true});
  const std::int64_t before = generator.RenderedSamples();
  const auto start = Clock::now();
  generator.StartTone(1000);
  const ToneOutputState state =
      generator.WaitWhile(ToneOutputState::kOpening, std::chrono::seconds(30));
  const double running = Micros(Clock::now() - start);
  if (state != ToneOutputState::kRunning) {
    std::printf("First tone, PCM %-5s: no device after %.2f ms\n", driver, running / 1000);
    return;
  }
  while (generator.RenderedSamples() == before) std::this_thread::yield();
  const double callback = Micros(Clock::now() - start);
  generator.StopTone();
  std::printf(
      "First tone, libasound loaded on demand, PCM %-5s (ms): running after %.2f, first callback "
      "after %.2f\n",
      driver, running / 1000, callback / 1000);
}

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

// A Beep (1000 Hz, 20 ms) on the device closed after a silence: from its StartTone to the device
// running again and to its first callback, which is how late the tone starts at most; and, from
// the session's recording, whether every such tone sounded its whole 960 samples.
void ReopenLatency(const char* driver) {
  const auto recording = std::filesystem::temp_directory_path() / "tapir_bench_reopen.wav";
  std::vector<double> to_running;
  std::vector<double> to_callback;
  constexpr int kReopenings = 30;
  {
    Speaker generator(std::make_unique<AlsaAudioDevice>(driver),
                      SpeakerOptions{.sound = {.file = recording.string()},
                                     .idle_close = std::chrono::milliseconds(50)});
    generator.WaitWhile(ToneOutputState::kOpening, std::chrono::seconds(30));
    for (int i = 0; i < kReopenings; ++i) {
      if (generator.WaitWhile(ToneOutputState::kRunning, std::chrono::seconds(30)) !=
          ToneOutputState::kClosed) {
        std::printf("Reopen, PCM %s: the device did not close\n", driver);
        return;
      }
      const std::int64_t before = generator.RenderedSamples();
      const auto start = Clock::now();
      generator.StartTone(1000);
      generator.WaitWhile(ToneOutputState::kOpening, std::chrono::seconds(30));
      to_running.push_back(Micros(Clock::now() - start));
      while (generator.RenderedSamples() == before) std::this_thread::yield();
      to_callback.push_back(Micros(Clock::now() - start));
      // The wait counts from the start, however long the opening took.
      generator.DelayMs(20);
      generator.StopTone();
    }
    generator.WaitWhile(ToneOutputState::kRunning, std::chrono::seconds(30));
  }
  const std::vector<std::size_t> lengths = ToneLengths(recording);
  std::filesystem::remove(recording);
  const auto whole = std::count_if(lengths.begin(), lengths.end(),
                                   [](std::size_t n) { return n == 960 || n == 961; });
  const Summary a = Summarize(to_running);
  const Summary b = Summarize(to_callback);
  std::printf(
      "Reopen after an idle close, PCM %-5s (ms): running median %.2f max %.2f; "
      "first callback median %.2f max %.2f; tones of 20 ms heard whole: %lld of %d\n",
      driver, a.median / 1000, a.max / 1000, b.median / 1000, b.max / 1000,
      static_cast<long long>(whole), kReopenings);
}

// A Beep (1000 Hz, 20 ms) on the device kept open, its stream standing since the tone before:
// from its StartTone to the stream's first callback, which is how late the tone starts at most
// (the stream then keeps the lag it always has); and whether every such tone sounded whole.
void StandingLatency(const char* driver) {
  const auto recording = std::filesystem::temp_directory_path() / "tapir_bench_standing.wav";
  std::vector<double> to_callback;
  constexpr int kTones = 30;
  int not_standing = 0;
  {
    Speaker generator(std::make_unique<AlsaAudioDevice>(driver),
                      SpeakerOptions{.sound = {.file = recording.string()}});
    generator.WaitWhile(ToneOutputState::kOpening, std::chrono::seconds(30));
    generator.KeepRunning(true);
    for (int i = 0; i < kTones; ++i) {
      // The stop rendered and the ring filled with silence long before this.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::int64_t before = generator.RenderedSamples();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (generator.RenderedSamples() != before) ++not_standing;
      const auto start = Clock::now();
      generator.StartTone(1000);
      while (generator.RenderedSamples() == before) std::this_thread::yield();
      to_callback.push_back(Micros(Clock::now() - start));
      generator.DelayMs(20);
      generator.StopTone();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::vector<std::size_t> lengths = ToneLengths(recording);
  std::filesystem::remove(recording);
  const auto whole = std::count_if(lengths.begin(), lengths.end(),
                                   [](std::size_t n) { return n == 960 || n == 961; });
  const Summary b = Summarize(to_callback);
  std::printf(
      "After a standing stream, PCM %-5s (ms): first callback median %.2f p99 %.2f max %.2f; "
      "tones of 20 ms heard whole: %lld of %d; streams not standing: %d\n",
      driver, b.median / 1000, b.p99 / 1000, b.max / 1000, static_cast<long long>(whole), kTones,
      not_standing);
}

}  // namespace

int main() {
  // The PCMs measured, from a configuration of the bench's own.
  const auto folder = std::filesystem::temp_directory_path() / "tapir_bench_audio";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    const tapir::support::AlsaFileSink card(folder);
    std::ofstream(card.ConfigPath(), std::ios::app) << "pcm.null { type null }\n";
    setenv("ALSA_CONFIG_PATH", card.ConfigPath().c_str(), 1);
    FirstToneLatency("card");
    DelayAccuracy();
    StartUp("card");
    StartUp("null");
    StartUp("no_such_pcm");
    QueueCost();
    RenderCost();
    ReopenLatency("card");
    ReopenLatency("null");
    StandingLatency("card");
    StandingLatency("null");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
