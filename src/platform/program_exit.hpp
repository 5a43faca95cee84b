#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/exit_status.hpp"

namespace tapir {

// Thrown where the program cannot go on; caught in main, which releases everything and ends
// with status(). The message, if any, is printed once the terminal is restored.
class ProgramExit : public std::exception {
 public:
  explicit ProgramExit(int status, std::string message = {})
      : status_(status), message_(std::move(message)) {}
  int status() const { return status_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int status_;
  std::string message_;
};

// The fatal I/O error stop: names the code and the file, and what the note adds, if any; ends
// with the code as status.
[[noreturn]] void IoErrorStop(int code, std::string_view file_name, std::string_view note = {});

// Heap exhaustion: ends the program with status 203.
[[noreturn]] void OutOfMemoryStop();

}  // namespace tapir
