#include "platform/posix/posix_file_service.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.hpp"

namespace tapir::platform {
namespace {

std::string ReadAll(File& file, std::size_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    std::size_t got = 99;
    EXPECT_EQ(file.Read(buffer.data(), chunk, got), 0);
    if (got == 0) return out;
    out.append(buffer, 0, got);
  }
}

TEST(PosixFileServiceTest, OpenRefusesMissingFilesAndFolders) {
  support::TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  PosixFileService files;
  std::unique_ptr<File> file = nullptr;
  EXPECT_EQ(files.Open(dir / "missing", file), ENOENT);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(files.Open(dir / "folder", file), EISDIR);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(files.Open(dir / "missing/below", file), ENOENT);
}

TEST(PosixFileServiceTest, ReadSeekAndReadAtFollowTheirPositions) {
  support::TempDir dir;
  dir.Write("f", "0123456789");
  PosixFileService files;
  std::unique_ptr<File> file;
  ASSERT_EQ(files.Open(dir / "f", file), 0);
  EXPECT_EQ(ReadAll(*file, 4), "0123456789");

  char buffer[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(file->Seek(6), 0);
  EXPECT_EQ(file->Read(buffer, 2, got), 0);
  EXPECT_EQ(std::string(buffer, got), "67");
  // ReadAt neither uses nor moves the position; past the end it reads nothing.
  EXPECT_EQ(file->ReadAt(1, buffer, 3, got), 0);
  EXPECT_EQ(std::string(buffer, got), "123");
  EXPECT_EQ(file->ReadAt(8, buffer, 8, got), 0);
  EXPECT_EQ(std::string(buffer, got), "89");
  EXPECT_EQ(file->ReadAt(20, buffer, 8, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file->Read(buffer, 8, got), 0);
  EXPECT_EQ(std::string(buffer, got), "89");
  EXPECT_EQ(file->Seek(100), 0);
  EXPECT_EQ(file->Read(buffer, 8, got), 0);
  EXPECT_EQ(got, 0u);

  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(file->Close(), 0);  // a second close has nothing to release
}

TEST(PosixFileServiceTest, FailuresComeWithTheSystemCode) {
  PosixFileService files;
  std::unique_ptr<File> file;
  // A pipe can be opened and read but not positioned.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  ASSERT_EQ(files.Open("/proc/self/fd/" + std::to_string(fds[0]), file), 0);
  ::close(fds[0]);
  char buffer[4];
  std::size_t got = 99;
  EXPECT_EQ(file->Seek(4), ESPIPE);
  EXPECT_EQ(file->ReadAt(0, buffer, 4, got), ESPIPE);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file->Read(buffer, 4, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file->Close(), 0);
}

}  // namespace
}  // namespace tapir::platform
