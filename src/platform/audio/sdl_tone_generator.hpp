#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/sound_recorder.hpp"
#include "platform/audio/tone_scheduler.hpp"
#include "platform/ports.hpp"

namespace tapir::platform {

struct SdlLibrary;

struct SdlToneOptions {
  // Silence after which the device is closed, unless kept running.
  std::chrono::milliseconds idle_close{3000};
  // 5 ms at 48 kHz: SDL's file and dummy drivers wait whole milliseconds per buffer, so with a
  // whole number of them their stream keeps the clock's pace instead of running ahead of it.
  int buffer_samples = 240;
  // Loads SDL and opens the device only when the first tone or KeepRunning(true) asks for it,
  // instead of at once in the background: nothing of SDL's is in memory until sound is wanted,
  // and the first tone starts the few milliseconds that loading takes late.
  bool open_on_first_tone = false;
  // Receives, once the generator has ended, the line telling that the session's recording
  // stopped short, if it did; left as it is otherwise.
  std::string* recording_stop = nullptr;
};

enum class ToneOutputState {
  kOff,          // sound turned off by the environment: SDL is never touched
  kOpening,      // the device is being opened in the background; tones wait for it
  kUnavailable,  // no audio device: tones are dropped, delays still wait
  kClosed,       // not open (not yet, or closed after a silence): the next tone opens it
  kRunning,      // open and rendering
};

// The tone generator on SDL2's audio: a 48 kHz mono stream whose callback renders the start and
// stop events stamped on the steady clock at their sample positions, a fixed lag behind. A
// background thread opens the device, so construction returns at once, and closes it again after
// a silence (SDL's audio threads would otherwise wake the process hundreds of times a second);
// the next tone or KeepRunning(true) has it reopened. Events queued while the device was not open
// are kept: once it is open each of their tones sounds at its full length, late by as long as
// the opening took. With TAPIR_NO_SOUND set (to anything but "0") SDL is not used at all. SDL
// and the audio libraries print nothing. With TAPIR_SOUND_FILE set to a path, every buffer the
// device is given is also written to that WAV file, and each span in which the device was closed
// as silence of its length, so the file holds the whole session; the constructor creates the file
// (SoundRecorder says what it refuses), and a recording that stops short is told through
// SdlToneOptions::recording_stop. TAPIR_SOUND_FILE=/dev/null records nothing.
//
// The generator itself is the foreground's; FromTimerRoutine() is the timer routine's face of the
// same speaker (see ToneScheduler for how the two share it). A foreground DelayMs stands still
// while a timer routine's tone sounds, as a busy wait under an interrupt would, so it lasts the
// time asked for plus the time of the timer routine's tones that fell into it.
class SdlToneGenerator : public ToneGenerator {
 public:
  explicit SdlToneGenerator(SdlToneOptions options = {});
  ~SdlToneGenerator() override;
  SdlToneGenerator(const SdlToneGenerator&) = delete;
  SdlToneGenerator& operator=(const SdlToneGenerator&) = delete;

  // Both take a lock only long enough to queue the event; neither waits for the device to open.
  void StartTone(std::uint16_t hz) override;
  void StopTone() override;
  // Waits until the deadline on the steady clock, moved on by the timer routine's tones: a
  // sleep, then a short spin. Returns early once a stop is requested (stop_request.hpp).
  void DelayMs(std::uint16_t ms) override;
  // While on, the device stays open and running, so that no tone starts late.
  void KeepRunning(bool on) override;
  ToneGenerator& FromTimerRoutine() override { return timer_routine_; }

  ToneOutputState State() const;
  // Waits while the state is `state`, at most `timeout`; returns the state then.
  ToneOutputState WaitWhile(ToneOutputState state, std::chrono::milliseconds timeout) const;
  // Samples rendered by the callback so far.
  std::int64_t RenderedSamples() const;

 private:
  // The timer routine's face: its tones are stamped as the timer routine's, its waits are plain.
  class TimerRoutineTone : public ToneGenerator {
   public:
    explicit TimerRoutineTone(SdlToneGenerator& speaker) : speaker_(speaker) {}
    void StartTone(std::uint16_t hz) override { speaker_.Push(hz, Voice::kTimerRoutine); }
    void StopTone() override { speaker_.Push(0, Voice::kTimerRoutine); }
    void DelayMs(std::uint16_t ms) override;
    void KeepRunning(bool on) override { speaker_.KeepRunning(on); }

   private:
    SdlToneGenerator& speaker_;
  };

  static void Callback(void* self, std::uint8_t* stream, int length);
  void Fill(float* out, int count);
  void Push(std::uint16_t hz, Voice voice);
  // Puts the event into the inbox unless nothing would sound; returns whether the device
  // thread is to be woken to open the device. REQUIRES: mutex_ held
  bool Queue(const StampedTone& event);
  void Run();
  // Initialises SDL's audio and opens the device, paused; returns 0 when there is none.
  std::uint32_t OpenDevice();
  // Closes the device and shuts SDL's audio down, so that none of its threads is left.
  void CloseDevice(std::uint32_t device);
  void SetState(ToneOutputState state);  // REQUIRES: mutex_ held
  // Where a wait begins: at the voice's start just before it, if any, else now. REQUIRES: mutex_
  std::int64_t WaitStart(Voice voice);

  const SdlToneOptions options_;
  const bool sound_off_;

  mutable std::mutex mutex_;
  mutable std::condition_variable state_changed_;
  std::condition_variable hold_ended_;
  HoldTime hold_;  // the timer routine's tones, by their stamps
  std::int64_t last_stamp_ns_ = 0;
  // A Beep's wait counts from its start's stamp, and its stop is stamped when the wait ended:
  // the tone lasts its time to the nanosecond, whatever delays the threads meet in between.
  struct VoiceMarks {
    std::int64_t started_ns = 0;       // stamp of a start not yet followed by anything else
    std::int64_t waited_until_ns = 0;  // end of a wait not yet followed by anything else
  };
  std::array<VoiceMarks, 2> marks_;  // per voice
  std::condition_variable wake_;     // the device thread's
  ToneOutputState state_;
  bool keep_running_ = false;
  bool shutting_down_ = false;
  bool closing_ = false;  // the callback takes no events while the device is being closed
  std::vector<StampedTone> inbox_;
  std::int64_t last_active_ns_ = 0;  // the callback's last buffer with a tone or an event
  std::int64_t rendered_ = 0;
  std::atomic<bool> sounding_{false};  // after the callback's last buffer

  // The device thread's: SDL once loaded, and the sound library whose messages are silenced.
  const SdlLibrary* sdl_ = nullptr;
  void* alsa_ = nullptr;

  // Touched by the callback only while the device is open, by the device thread otherwise.
  std::optional<ToneScheduler> scheduler_;
  std::vector<StampedTone> transfer_;
  std::optional<SoundRecorder> recorder_;
  std::int64_t recorded_until_ns_ = 0;  // the clock time the recording has reached, 0 at first
  bool reopened_ = false;               // the next buffer is the first since an opening

  TimerRoutineTone timer_routine_{*this};
  std::thread thread_;
};

}  // namespace tapir::platform
