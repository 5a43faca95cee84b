#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/tone_scheduler.hpp"
#include "platform/ports.hpp"

namespace tapir::platform {

struct SdlToneOptions {
  // Silence after which the device is closed, unless kept running.
  std::chrono::milliseconds idle_close{3000};
  int buffer_samples = 256;  // at 48 kHz, 5.3 ms
};

enum class ToneOutputState {
  kOff,          // sound turned off by the environment: SDL is never touched
  kOpening,      // the device is being opened in the background; tones wait for it
  kUnavailable,  // no audio device: tones are dropped, delays still wait
  kClosed,       // closed after a silence, SDL's audio shut down: the next tone reopens it
  kRunning,      // open and rendering
};

// The tone generator on SDL2's audio: a 48 kHz mono stream whose callback renders the start and
// stop events stamped on the steady clock at their sample positions, a fixed lag behind. A
// background thread opens the device, so construction returns at once, and closes it again after
// a silence (SDL's audio threads would otherwise wake the process hundreds of times a second);
// the next tone or KeepRunning(true) has it reopened. Of the events queued while the device was
// not open, only what still sounds once it is open is heard: a tone already under way starts
// late, a click already over is lost. With TAPIR_NO_SOUND set (to anything but "0") SDL is not
// used at all. SDL and the audio libraries print nothing.
class SdlToneGenerator : public ToneGenerator {
 public:
  explicit SdlToneGenerator(SdlToneOptions options = {});
  ~SdlToneGenerator() override;
  SdlToneGenerator(const SdlToneGenerator&) = delete;
  SdlToneGenerator& operator=(const SdlToneGenerator&) = delete;

  // Both take a lock only long enough to queue the event; neither waits for the device to open.
  void StartTone(std::uint16_t hz) override;
  void StopTone() override;
  // Waits until the deadline on the steady clock: a sleep, then a short spin.
  void DelayMs(std::uint16_t ms) override;
  // While on, the device stays open and running, so that no tone starts late.
  void KeepRunning(bool on) override;

  ToneOutputState State() const;
  // Waits while the state is `state`, at most `timeout`; returns the state then.
  ToneOutputState WaitWhile(ToneOutputState state, std::chrono::milliseconds timeout) const;
  // Samples rendered by the callback so far.
  std::int64_t RenderedSamples() const;

 private:
  static void Callback(void* self, std::uint8_t* stream, int length);
  void Fill(float* out, int count);
  void Push(std::uint16_t hz);
  void Run();
  // Initialises SDL's audio and opens the device, paused; returns 0 when there is none.
  std::uint32_t OpenDevice();
  // Closes the device and shuts SDL's audio down, so that none of its threads is left.
  void CloseDevice(std::uint32_t device);
  void SetState(ToneOutputState state);  // REQUIRES: mutex_ held

  const SdlToneOptions options_;
  const bool sound_off_;

  mutable std::mutex mutex_;
  mutable std::condition_variable state_changed_;
  std::condition_variable wake_;  // the device thread's
  ToneOutputState state_;
  bool keep_running_ = false;
  bool shutting_down_ = false;
  bool closing_ = false;  // the callback takes no events while the device is being closed
  std::vector<StampedTone> inbox_;
  std::int64_t last_active_ns_ = 0;  // the callback's last buffer with a tone or an event
  std::int64_t rendered_ = 0;
  std::atomic<bool> sounding_{false};  // after the callback's last buffer

  // Touched by the callback only while the device is open, by the device thread otherwise.
  std::optional<ToneScheduler> scheduler_;
  std::vector<StampedTone> transfer_;

  std::thread thread_;
};

}  // namespace tapir::platform
