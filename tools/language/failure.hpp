#pragma once

#include <string>
#include <utility>

namespace tapir::tools {

// What the builder cannot go on from: a message for standard error and the exit status, 1 for a
// fault of the input or the output, 2 for wrong arguments. Thrown before anything is written.
class Failure {
 public:
  explicit Failure(std::string message, int status = 1)
      : message_(std::move(message)), status_(status) {}
  const std::string& message() const { return message_; }
  int status() const { return status_; }

 private:
  std::string message_;
  int status_;
};

}  // namespace tapir::tools
