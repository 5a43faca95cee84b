/*
 * Both fatal stops leave by throwing ProgramExit, so destructors run on the way to whoever catches
 * it.
 */
#include "platform/program_exit.hpp"

#include <cstring>

namespace tapir {

void IoErrorStop(int code, std::string_view file_name, std::string_view note) {
  // kInvalidNumericFormat gets its text here; strerror words the other codes.
  std::string reason =
      code == kInvalidNumericFormat ? std::string("invalid numeric format") : std::strerror(code);
  std::string message = "Tapir: I/O error " + std::to_string(code) + " (" + reason +
                        ") in file \"" + std::string(file_name) + "\"";
  if (!note.empty()) message += ": " + std::string(note);
  throw ProgramExit(code, message);
}

void OutOfMemoryStop() { throw ProgramExit(kOutOfMemoryStatus, kOutOfMemoryMessage); }

}  // namespace tapir
