/*
 * Resolves the SDL2 functions by name into one table, built on first use and shared by pointer. It
 * only loads: starting SDL's subsystems and silencing its log are left to the caller.
 */
#include "platform/audio/sdl_library.hpp"

#include <optional>

#include "platform/audio/shared_library.hpp"

namespace tapir::platform {

namespace {

std::optional<SdlLibrary> Load() {
  return LoadFunctions<SdlLibrary>("libSDL2-2.0.so.0", [](void* library, SdlLibrary& sdl) {
    // Each name must be paired with the field of the same function, as the string itself is not
    // type-checked. One failed lookup ends the chain.
    return FindFunction(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
           FindFunction(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
           FindFunction(library, "SDL_WasInit", sdl.WasInit) &&
           FindFunction(library, "SDL_Quit", sdl.Quit) &&
           FindFunction(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
           FindFunction(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
           FindFunction(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
           FindFunction(library, "SDL_SetHint", sdl.SetHint) &&
           FindFunction(library, "SDL_LogSetOutputFunction", sdl.LogSetOutputFunction) &&
           FindFunction(library, "SDL_LogSetAllPriority", sdl.LogSetAllPriority) &&
           FindFunction(library, "SDL_TLSCleanup", sdl.TLSCleanup);
  });
}

}  // namespace

const SdlLibrary* LoadSdlLibrary() {
  // Holds the outcome of the single attempt, failure included, so later calls cost no new search.
  static const std::optional<SdlLibrary> sdl = Load();
  return sdl ? &*sdl : nullptr;
}

}  // namespace tapir::platform
