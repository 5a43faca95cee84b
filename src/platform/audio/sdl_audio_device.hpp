#pragma once

#include <cstdint>
#include <optional>

#include "platform/audio/audio_device.hpp"

namespace tapir::platform {

struct SdlLibrary;

// SDL2's audio as the speaker's device. SDL is loaded at the first Open (sdl_library.hpp), its
// audio subsystem started for each opening and shut down at each Close, so that none of its
// threads outlives the device; SDL, and the ALSA library it may load, print nothing.
class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice() = default;
  // Shuts SDL down if nothing else uses it, with the thread's own SDL state.
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  std::optional<AudioFormat> Open(const AudioFormat& wanted, AudioSource& source) override;
  void Start() override;
  void Close() override;

 private:
  static void Callback(void* self, std::uint8_t* stream, int length);

  const SdlLibrary* sdl_ = nullptr;  // once loaded
  void* alsa_ = nullptr;             // the sound library whose messages are silenced
  std::uint32_t device_ = 0;
  AudioSource* source_ = nullptr;
};

}  // namespace tapir::platform
