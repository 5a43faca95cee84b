#pragma once

#include <memory>

#include "platform/ports.hpp"

namespace tapir::platform {

// The program's tone output: SDL2's audio, loaded when the first tone is due, or silence in a
// build without sound (TAPIR_SOUND=OFF).
std::unique_ptr<ToneGenerator> OpenToneOutput();

}  // namespace tapir::platform
