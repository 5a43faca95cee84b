#include "platform/audio/sdl_library.hpp"

#include <dlfcn.h>

#include <optional>

namespace tapir::platform {

namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::optional<SdlLibrary> Load() {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  SdlLibrary sdl{};
  const bool found = Find(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                     Find(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                     Find(library, "SDL_WasInit", sdl.WasInit) &&
                     Find(library, "SDL_Quit", sdl.Quit) &&
                     Find(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                     Find(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                     Find(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
                     Find(library, "SDL_SetHint", sdl.SetHint) &&
                     Find(library, "SDL_LogSetOutputFunction", sdl.LogSetOutputFunction) &&
                     Find(library, "SDL_LogSetAllPriority", sdl.LogSetAllPriority) &&
                     Find(library, "SDL_TLSCleanup", sdl.TLSCleanup);
  if (!found) {
    dlclose(library);
    return std::nullopt;
  }
  return sdl;
}

}  // namespace

const SdlLibrary* LoadSdlLibrary() {
  static const std::optional<SdlLibrary> sdl = Load();
  return sdl ? &*sdl : nullptr;
}

}  // namespace tapir::platform
