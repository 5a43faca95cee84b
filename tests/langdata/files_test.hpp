#pragma once

// A test whose files live in an in-memory file service.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/exit_status.hpp"
#include "support/memory_files.hpp"

namespace tapir::langdata::testing {

using support::ExitStatusOf;

class FilesTest : public ::testing::Test {
 protected:
  // Writes the bytes exactly as given (no line-end translation).
  void WriteFile(const std::string& name, std::string_view bytes) { files.Write(name, bytes); }

  fakes::MemoryFileService files;
};

}  // namespace tapir::langdata::testing
