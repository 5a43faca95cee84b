#pragma once

// A fresh directory that is the current directory for one test, removed afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/program_exit.hpp"

namespace tapir::langdata::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "langdata-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Writes the bytes exactly as given (no line-end translation).
  static void WriteFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

// Runs f and returns the status of the ProgramExit it throws, or -1 when it returns normally.
template <typename F>
int ExitStatusOf(F&& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const ProgramExit& e) {
    if (message != nullptr) *message = e.message();
    return e.status();
  }
  return -1;
}

}  // namespace tapir::langdata::testing
