#include "platform/program_exit.hpp"

#include <cstring>

namespace tapir {

void IoErrorStop(int code, std::string_view file_name) {
  std::string reason =
      code == kInvalidNumericFormat ? std::string("invalid numeric format") : std::strerror(code);
  throw ProgramExit(code, "Tapir: I/O error " + std::to_string(code) + " (" + reason +
                              ") in file \"" + std::string(file_name) + "\"");
}

void OutOfMemoryStop() { throw ProgramExit(kOutOfMemoryStatus, kOutOfMemoryMessage); }

}  // namespace tapir
