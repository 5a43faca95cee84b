#pragma once

#include <memory>
#include <string>

#include "platform/sound_environment.hpp"
#include "platform/ports.hpp"

namespace tapir::platform {

// The program's tone output: the Speaker on an ALSA PCM (`sound.device`, else "default"), its
// library loaded when the first tone is due, or
// silence in a build without sound (TAPIR_SOUND=OFF), which also ignores `sound`. The recording
// that `sound` asks for is made here, so this comes before the terminal is taken over: a name
// that cannot be recorded to ends the program (ProgramExit, kRecordingStatus) with the terminal
// untouched. Once the generator is destroyed, `notes` tells what the user could not see.
struct ToneOutputNotes {
  std::string recording_stop;  // the line telling that the recording stopped short, if it did
  bool no_device = false;      // a tone was wanted and no sound device could be opened
};
std::unique_ptr<ToneGenerator> OpenToneOutput(const SoundEnvironment& sound,
                                              ToneOutputNotes& notes);

}  // namespace tapir::platform
