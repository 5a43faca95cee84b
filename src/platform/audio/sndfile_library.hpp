#pragma once

#include <sndfile.h>

namespace tapir::platform {

// The libsndfile functions the sound recorder calls, from the shared library loaded at run time.
// Linked in, libsndfile would bring its codecs' libraries (FLAC, Vorbis, Opus, MPEG) into every
// start of the program, though only a recording needs it.
struct SndfileLibrary {
  decltype(&sf_open_virtual) OpenVirtual;
  decltype(&sf_strerror) StrError;
  decltype(&sf_command) Command;
  decltype(&sf_write_float) WriteFloat;
  decltype(&sf_close) Close;
};

// The library's file name, and the Debian package that holds it.
inline constexpr const char* kSndfileSoname = "libsndfile.so.1";
inline constexpr const char* kSndfilePackage = "libsndfile1";

// Loads libsndfile on the first call; later calls return the same. Null when the library or one
// of its functions cannot be had. The library stays loaded.
const SndfileLibrary* LoadSndfileLibrary();

}  // namespace tapir::platform
