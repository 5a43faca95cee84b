/*
 * Looks up libsndfile's functions by name in the library loaded at run time and shares one table
 * of them with its callers.
 */
#include "platform/audio/sndfile_library.hpp"

#include <optional>

#include "platform/posix/shared_library.hpp"

namespace tapir::platform {

namespace {

std::optional<SndfileLibrary> Load() {
  return LoadFunctions<SndfileLibrary>(kSndfileSoname, [](void* library, SndfileLibrary& sndfile) {
    return FindFunction(library, "sf_open_virtual", sndfile.OpenVirtual) &&
           FindFunction(library, "sf_strerror", sndfile.StrError) &&
           FindFunction(library, "sf_command", sndfile.Command) &&
           FindFunction(library, "sf_write_float", sndfile.WriteFloat) &&
           FindFunction(library, "sf_close", sndfile.Close);
  });
}

}  // namespace

const SndfileLibrary* LoadSndfileLibrary() {
  // Initialised once even if threads race here; a failed load is kept too, so later calls return
  // null without retrying.
  static const std::optional<SndfileLibrary> sndfile = Load();
  return sndfile ? &*sndfile : nullptr;
}

}  // namespace tapir::platform
