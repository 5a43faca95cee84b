#include "platform/audio/sndfile_library.hpp"

#include <dlfcn.h>

#include <optional>

namespace tapir::platform {

namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::optional<SndfileLibrary> Load() {
  void* library = dlopen(kSndfileSoname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  SndfileLibrary sndfile{};
  const bool found = Find(library, "sf_open", sndfile.Open) &&
                     Find(library, "sf_error", sndfile.Error) &&
                     Find(library, "sf_command", sndfile.Command) &&
                     Find(library, "sf_write_float", sndfile.WriteFloat) &&
                     Find(library, "sf_close", sndfile.Close);
  if (!found) {
    dlclose(library);
    return std::nullopt;
  }
  return sndfile;
}

}  // namespace

const SndfileLibrary* LoadSndfileLibrary() {
  static const std::optional<SndfileLibrary> sndfile = Load();
  return sndfile ? &*sndfile : nullptr;
}

}  // namespace tapir::platform
