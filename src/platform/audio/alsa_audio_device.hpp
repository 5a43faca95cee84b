#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.hpp"

namespace tapir::platform {

struct AlsaLibrary;

// An ALSA PCM as the speaker's device: libasound is loaded at the first Open (alsa_library.hpp),
// which opens the PCM for 32-bit float mono (16-bit where the PCM takes no float) at the rate
// asked for, with periods of the buffer asked for and a ring of two of them, some 10 ms at
// 48 kHz. While open, a thread of the device's feeds the PCM, one period after another, each
// rendered by the source when the PCM has room for it, so the PCM's own pace drives the stream;
// a PCM that takes samples faster than it plays them (ALSA's null PCM) is held to the monotonic
// clock's pace. The stream is started on demand: once the ring holds nothing but silence (a
// ring of it and a period more written) and the source has nothing to sound
// (AudioSource::Stand), the thread stops feeding and sleeps until Wake, while the PCM plays out
// the silence and runs dry (an underrun, which the next write prepares the PCM again for,
// silently); woken, it starts the stream again at once, with no tone's tail cut and none
// replayed. Close stops that thread and closes the PCM, so that nothing of ALSA is left after
// the idle close. A PCM that fails for good while open (a card unplugged) is fed no more, and
// the source is then asked for its periods on the monotonic clock, so that the speaker keeps
// its time.
class AlsaAudioDevice final : public AudioDevice {
 public:
  // Plays to the ALSA PCM named `pcm` (as in ~/.asoundrc: "hw:1", "plughw:0,0", "pulse"), or to
  // "default" when it is empty.
  explicit AlsaAudioDevice(std::string pcm = {}) : name_(pcm.empty() ? "default" : std::move(pcm)) {}
  // Frees ALSA's configuration, which libasound keeps after the last PCM closes.
  ~AlsaAudioDevice() override;
  AlsaAudioDevice(const AlsaAudioDevice&) = delete;
  AlsaAudioDevice& operator=(const AlsaAudioDevice&) = delete;

  std::optional<AudioFormat> Open(const AudioFormat& wanted, AudioSource& source) override;
  void Start() override;
  void Close() override;
  void Wake() override;

 private:
  // Sets the PCM up for `format`; false when it takes no such stream.
  bool Configure(snd_pcm_format_t format, const AudioFormat& wanted);
  void Stream();
  // One period to the PCM; false once the PCM has failed for good.
  bool WritePeriod();
  // After the ring has been filled with silence: true when the source lets the stream stand, and
  // then once it has been woken; false when the stream goes on at once.
  bool StandUntilWoken();

  const std::string name_;
  const AlsaLibrary* alsa_ = nullptr;  // once loaded
  snd_pcm_t* pcm_ = nullptr;
  AudioSource* source_ = nullptr;
  bool sixteen_bit_ = false;
  int rate_ = 0;
  std::vector<float> period_;
  std::vector<std::int16_t> period_16_;  // the period converted, for a 16-bit PCM
  int silence_before_standing_ = 0;      // periods of it, the ring's and one more
  std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  bool woken_ = false;  // under wake_mutex_, as stopping_ is set
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tapir::platform
