#include <memory>

#include "platform/audio/alsa_audio_device.hpp"
#include "platform/audio/speaker.hpp"
#include "platform/audio/tone_output.hpp"

namespace tapir::platform {

std::unique_ptr<ToneGenerator> OpenToneOutput(const SoundEnvironment& sound,
                                              ToneOutputNotes& notes) {
  // libasound is loaded when the first tone is due, not at start-up.
  return std::make_unique<Speaker>(
      std::make_unique<AlsaAudioDevice>(sound.device),
      SpeakerOptions{.sound = sound,
                     .open_on_first_tone = true,
                     .recording_stop = &notes.recording_stop,
                     .no_device = &notes.no_device});
}

}  // namespace tapir::platform
