#pragma once

#include <SDL.h>

namespace tapir::platform {

// The SDL2 functions the tone generator calls, from the shared library loaded at run time. The
// program thus starts without SDL and the fifty or so libraries it needs (X11, Wayland, the sound
// servers' clients, codecs), which would cost start-up time and memory that only sound needs.
struct SdlLibrary {
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_WasInit) WasInit;
  decltype(&SDL_Quit) Quit;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction;
  decltype(&SDL_LogSetAllPriority) LogSetAllPriority;
  decltype(&SDL_TLSCleanup) TLSCleanup;
};

// Loads SDL2 on the first call, which may take some milliseconds; later calls return the same.
// Null when the library or one of its functions cannot be had. The library stays loaded.
const SdlLibrary* LoadSdlLibrary();

}  // namespace tapir::platform
