// Measures how often an idle tone generator wakes the process: after one tone and the idle
// timeout, the context switches of all the process's threads over 5 s, on SDL's dummy and
// file-writing drivers (no sound card needed). For comparison, the same count with SDL's audio
// subsystem initialised but no device open, per driver, and with no generator at all.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/sdl_audio_device.hpp"
#include "platform/audio/speaker.hpp"

namespace {

using tapir::platform::SdlAudioDevice;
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
  setenv("SDL_AUDIODRIVER", driver, 1);
  Speaker generator(std::make_unique<SdlAudioDevice>(), SpeakerOptions{});
  if (generator.WaitWhile(ToneOutputState::kOpening, std::chrono::seconds(30)) ==
      ToneOutputState::kUnavailable) {
    std::printf("  driver %s: no device\n", driver);
    return;
  }
  generator.KeepRunning(true);
  Report((std::string("driver ") + driver + ", kept running").c_str());
  generator.KeepRunning(false);
  generator.StartTone(1000);
  generator.DelayMs(50);
  generator.StopTone();
  const ToneOutputState idle =
      generator.WaitWhile(ToneOutputState::kRunning, std::chrono::seconds(30));
  // Lets the device thread finish what it does on going idle.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Report((std::string("driver ") + driver + ", idle (" + Name(idle) + ")").c_str());
}

void SubsystemAlone(const char* driver) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::printf("  driver %s: audio subsystem not initialised\n", driver);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Report((std::string("SDL audio initialised, no device, driver ") + driver).c_str());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

int main() {
  const auto file = std::filesystem::temp_directory_path() / "tapir_bench_idle.raw";
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  std::printf("Context switches of the whole process while its main thread sleeps:\n");
  Report("no generator");
  IdleGenerator("dummy");
  IdleGenerator("disk");
  SubsystemAlone("dummy");
  SubsystemAlone("disk");
  SubsystemAlone("alsa");
  SDL_Quit();
  std::filesystem::remove(file);
  return 0;
}
