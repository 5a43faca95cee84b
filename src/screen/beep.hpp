#pragma once

#include <cstdint>

#include "platform/ports.hpp"

// The sound primitive of the screen subsystem, on its own so that the metronome can sound its
// beats without the cells, windows and keyboard image.
namespace tapir::screen {

// Sounds hz for ms milliseconds, then silence; returns when the tone has ended.
inline void Beep(platform::ToneGenerator& tone, std::uint16_t hz, std::uint16_t ms) {
  tone.StartTone(hz);
  tone.DelayMs(ms);
  tone.StopTone();
}

}  // namespace tapir::screen
