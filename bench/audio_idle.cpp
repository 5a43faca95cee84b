// Measures how often an idle tone generator wakes the process: after one tone and the idle
// timeout, the context switches of all the process's threads over 5 s, on ALSA's null PCM (no
// sound card needed). For comparison, the same count
// with no generator at all.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/alsa_audio_device.hpp"
#include "platform/audio/speaker.hpp"

namespace {

using tapir::platform::AlsaAudioDevice;
using tapir::platform::Speaker;
using tapir::platform::SpeakerOptions;
using tapir::platform::ToneOutputState;

constexpr std::chrono::seconds kWindow{5};

struct Switches {
  long long count = 0;
  int threads = 0;
};

// Voluntary and involuntary context switches summed over the process's threads.
Switches CountSwitches() {
  Switches total;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
        if (line.rfind(key, 0) == 0) total.count += std::atoll(line.c_str() + std::strlen(key));
      }
    }
    ++total.threads;
  }
  return total;
}

// Switches over the window while the main thread sleeps; a thread that ends meanwhile takes its
// count with it, so the figure is a lower bound then (the thread counts show it).
void Report(const char* what) {
  const Switches before = CountSwitches();
  std::this_thread::sleep_for(kWindow);
  const Switches after = CountSwitches();
  std::printf("  %-52s threads %d -> %d, switches in %lld s: %lld (%.1f/s)\n", what, before.threads,
              after.threads, static_cast<long long>(kWindow.count()), after.count - before.count,
              static_cast<double>(after.count - before.count) / kWindow.count());
}

const char* Name(ToneOutputState state) {
  switch (state) {
    case ToneOutputState::kOff:
      return "off";
    case ToneOutputState::kOpening:
      return "opening";
    case ToneOutputState::kUnavailable:
      return "unavailable";
    case ToneOutputState::kClosed:
      return "closed";
    case ToneOutputState::kRunning:
      return "running";
  }
  return "?";
}

void IdleGenerator(const char* driver) {
  Speaker generator(std::make_unique<AlsaAudioDevice>(driver), SpeakerOptions{});
  if (generator.WaitWhile(ToneOutputState::kOpening, std::chrono::seconds(30)) ==
      ToneOutputState::kUnavailable) {
    std::printf("  PCM %s: no device\n", driver);
    return;
  }
  generator.KeepRunning(true);
  Report((std::string("PCM ") + driver + ", kept running").c_str());
  generator.KeepRunning(false);
  generator.StartTone(1000);
  generator.DelayMs(50);
  generator.StopTone();
  const ToneOutputState idle =
      generator.WaitWhile(ToneOutputState::kRunning, std::chrono::seconds(30));
  // Lets the device thread finish what it does on going idle.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Report((std::string("PCM ") + driver + ", idle (" + Name(idle) + ")").c_str());
}

}  // namespace

int main() {
  std::printf("Context switches of the whole process while its main thread sleeps:\n");
  Report("no generator");
  IdleGenerator("null");
  return 0;
}
