#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.hpp"
#include "platform/sound_environment.hpp"
#include "platform/audio/sound_recorder.hpp"
#include "platform/audio/speaker_clock.hpp"
#include "platform/audio/tone_scheduler.hpp"
#include "platform/ports.hpp"

namespace tapir::platform {

struct SpeakerOptions {
  // Sound turned off (the device is never touched), and the session's recording.
  SoundEnvironment sound{};
  // Silence after which the device is closed, unless kept running.
  std::chrono::milliseconds idle_close{3000};
  // 5 ms at 48 kHz: the ALSA device's period, two of which make its ring of some 10 ms.
  int buffer_samples = 240;
  // Opens the device only when the first tone or KeepRunning(true) asks for it, instead of at
  // once in the background: nothing of the device's library is in memory until sound is wanted,
  // and the first tone starts the few milliseconds that loading takes late.
  bool open_on_first_tone = false;
  // Receives, once the speaker has ended, the line telling that the session's recording stopped
  // short, if it did; left as it is otherwise.
  std::string* recording_stop = nullptr;
  // Set to true, once the speaker has ended, when the device was wanted (with open_on_first_tone,
  // for a tone) and none could be opened; left as it is otherwise.
  bool* no_device = nullptr;
};

enum class ToneOutputState {
  kOff,          // sound turned off: the device is never touched
  kOpening,      // the device is being opened in the background; tones wait for it
  kUnavailable,  // no audio device: tones are dropped, delays still wait
  kClosed,       // not open (not yet, or closed after a silence): the next tone opens it
  kRunning,      // open and rendering
};

// The tone generator over an audio device: a 48 kHz mono stream whose buffers render the start
// and stop events stamped on the clock at their sample positions, a fixed lag behind. A thread
// of its own opens the device, so construction returns at once, and closes it again after a
// silence (a device's threads would otherwise wake the process hundreds of times a second); the
// next tone or KeepRunning(true) has it reopened. While open, the device's stream stands
// whenever nothing sounds and nothing waits to (AudioSource::Stand), so that its thread sleeps
// between tones, and the next event queued wakes it (AudioDevice::Wake). Events queued while the
// device was not open are kept: once it is open each of their tones sounds at its full length,
// late by as long as the opening took. With the sound off the device is not used at all. With a
// sound file named, every buffer the device is given is also written to that WAV file, and each
// span in which the device was closed or its stream stood as silence of its length, so the file
// holds the whole session on the clock's time; the constructor creates the file (SoundRecorder
// says what it refuses), and a recording that stops short is told through
// SpeakerOptions::recording_stop. A file named /dev/null records nothing.
// Without a device the recording still holds the session's sound: the speaker's own thread then
// renders the stream at the output's pace, buffer by buffer on the clock, opening and closing it
// after a silence as it would the device.
//
// The speaker itself is the foreground's; FromTimerRoutine() is the timer routine's face of it
// (see ToneScheduler for how the two share it). A foreground DelayMs stands still while a timer
// routine's tone sounds, as a busy wait under an interrupt would, so it lasts the time asked for
// plus the time of the timer routine's tones that fell into it.
class Speaker : public ToneGenerator, private AudioSource {
 public:
  // Times and waits on `clock`, which must outlive the speaker, or on the steady clock when none
  // is given.
  Speaker(std::unique_ptr<AudioDevice> device, SpeakerOptions options,
          SpeakerClock* clock = nullptr);
  ~Speaker() override;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Both take a lock only long enough to queue the event; neither waits for the device to open.
  void StartTone(std::uint16_t hz) override;
  void StopTone() override;
  // Waits until the deadline, moved on by the timer routine's tones. Returns early once a stop is
  // requested (stop_request.hpp). The keyboard served takes its keys every 10 ms of a wait as
  // long or longer, also while the wait stands still.
  void DelayMs(std::uint16_t ms) override;
  void ServeKeyboard(Keyboard* keyboard) override { keyboard_ = keyboard; }
  // While on, the device stays open and running, so that no tone starts late.
  void KeepRunning(bool on) override;
  ToneGenerator& FromTimerRoutine() override { return timer_routine_; }

  ToneOutputState State() const;
  // Waits while the state is `state`, at most `timeout`; returns the state then.
  ToneOutputState WaitWhile(ToneOutputState state, std::chrono::milliseconds timeout) const;
  // Samples rendered for the device so far.
  std::int64_t RenderedSamples() const;

 private:
  // The timer routine's face: its tones are stamped as the timer routine's, its waits are plain.
  class TimerRoutineTone : public ToneGenerator {
   public:
    explicit TimerRoutineTone(Speaker& speaker) : speaker_(speaker) {}
    void StartTone(std::uint16_t hz) override { speaker_.Push(hz, Voice::kTimerRoutine); }
    void StopTone() override { speaker_.Push(0, Voice::kTimerRoutine); }
    void DelayMs(std::uint16_t ms) override;
    void KeepRunning(bool on) override { speaker_.KeepRunning(on); }

   private:
    Speaker& speaker_;
  };

  void Fill(std::span<float> out) override { FillAt(clock_.Now(), out); }
  bool Stand() override;
  // The buffer asked for at now.
  void FillAt(std::int64_t now, std::span<float> out);
  // Without a device, the stream's buffers due by now, rendered by the speaker's thread.
  // REQUIRES: mutex_ held, released while rendering
  void RenderDueBuffers(std::unique_lock<std::mutex>& lock);
  void Push(std::uint16_t hz, Voice voice);
  // Puts the event into the inbox unless nothing would sound; returns whether the device
  // thread is to be woken to open the device. REQUIRES: mutex_ held
  bool Queue(const StampedTone& event);
  void Run();
  // Opens the device and makes the scheduler for the format it took; false when there is none.
  // Without a device but with a recording, the stream is the speaker's own (rendering_alone_).
  bool OpenDevice();
  // Closes the device, its recording brought up to the close. REQUIRES: mutex_ not held
  void CloseDevice();
  void SetState(ToneOutputState state);  // REQUIRES: mutex_ held
  // Where a wait begins: at the voice's start just before it, if any, else now. REQUIRES: mutex_
  std::int64_t WaitStart(Voice voice);
  // Writes silence to the recording up to the clock time t, where it has not reached it.
  void RecordSilenceUntil(std::int64_t t);

  const SpeakerOptions options_;
  Keyboard* keyboard_ = nullptr;  // the foreground's, set before its first wait
  SteadySpeakerClock steady_;
  SpeakerClock& clock_;
  // The device thread's; destroyed by it, after its last Close.
  std::unique_ptr<AudioDevice> device_;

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
  bool closing_ = false;  // the stream takes no events while the device is being closed
  bool standing_ = false;  // the device's stream stands until the next event wakes it
  std::vector<StampedTone> inbox_;
  std::int64_t last_active_ns_ = 0;  // the stream's last buffer with a tone or an event
  std::int64_t rendered_ = 0;
  std::atomic<bool> sounding_{false};  // after the stream's last buffer

  // Touched by the device's stream only while the device is open, by the device thread
  // otherwise.
  std::optional<ToneScheduler> scheduler_;
  std::vector<StampedTone> transfer_;
  std::optional<SoundRecorder> recorder_;
  // The recording's sample n is of the clock time record_origin_ns_ + n / 48 kHz: its first
  // buffer's time, 0 before it.
  std::int64_t record_origin_ns_ = 0;
  std::int64_t recorded_samples_ = 0;
  // The next buffer is the first since an opening or since the stream stood.
  bool resumed_ = false;
  bool stood_ = false;  // the stream stands (Stand said so), until its next buffer
  // No device could be opened, and the speaker's thread renders the recording's stream itself.
  bool device_missing_ = false;
  bool rendering_alone_ = false;
  std::int64_t next_buffer_ns_ = 0;  // when its next buffer is due
  std::vector<float> buffer_;        // that stream's buffer

  TimerRoutineTone timer_routine_{*this};
  std::thread thread_;
};

}  // namespace tapir::platform
