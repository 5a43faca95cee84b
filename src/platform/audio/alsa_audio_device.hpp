#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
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
// 48 kHz. While open, a thread of the device's keeps the PCM fed, one period after another, each
// rendered by the source when the PCM has room for it, so the PCM's own pace drives the stream;
// a PCM that takes samples faster than it plays them (ALSA's null PCM) is held to the monotonic
// clock's pace. Close stops that thread and closes the PCM, so that nothing of ALSA runs between
// tones. A PCM that fails for good while open (a card unplugged) is fed no more, and the source
// is then asked for its periods on the monotonic clock, so that the speaker keeps its time.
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

 private:
  // Sets the PCM up for `format`; false when it takes no such stream.
  bool Configure(snd_pcm_format_t format, const AudioFormat& wanted);
  void Stream();
  // One period to the PCM; false once the PCM has failed for good.
  bool WritePeriod();

  const std::string name_;
  const AlsaLibrary* alsa_ = nullptr;  // once loaded
  snd_pcm_t* pcm_ = nullptr;
  AudioSource* source_ = nullptr;
  bool sixteen_bit_ = false;
  int rate_ = 0;
  std::vector<float> period_;
  std::vector<std::int16_t> period_16_;  // the period converted, for a 16-bit PCM
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tapir::platform
