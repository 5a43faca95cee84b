/*
 * Runs PosixFileService on real files, links, pipes and sockets in a temporary folder, and on
 * system files under /dev and /proc. Open, Read and ReadAt return 0 or an errno value, and the
 * reads report their byte count through a reference, where a count of 0 with code 0 means the end.
 * Files of an unsuitable kind, other than folders, end in a ProgramExit exception instead of a
 * code.
 */
#include "platform/posix/posix_file_service.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_exit.hpp"
#include "support/temp_dir.hpp"

namespace tapir::platform {
namespace {

// Reads until a call yields nothing; a short read does not end the loop. "data" in chunks of 3 can
// arrive as "dat", "a" and then an empty read.
std::string ReadAll(File& file, std::size_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    // Starts nonzero, so the loop ends only if Read itself stores the 0.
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
  // A plain read-only open() accepts a folder, so this code cannot be left to that call alone.
  EXPECT_EQ(files.Open(dir / "folder", file), EISDIR);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(files.Open(dir / "missing/below", file), ENOENT);
}

TEST(PosixFileServiceTest, OnlyRegularFilesAreOpenedTheRestIsRefusedByKind) {
  support::TempDir dir;
  dir.Write("regular", "data");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: opening must not wait
  // The link provides a device without the rights needed to create one, and shows that the kind is
  // judged by the link's target.
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
  std::filesystem::create_symlink("regular", dir.path() / "link");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_name = dir / "socket";
  // sun_path is a small fixed array, so a long temporary path must stop the test here. Strictly
  // less leaves room for a terminating zero, which copy() does not add but the zeroed address
  // already holds.
  ASSERT_LT(socket_name.size(), sizeof address.sun_path);
  socket_name.copy(address.sun_path, socket_name.size());
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  PosixFileService files;
  std::unique_ptr<File> file;
  EXPECT_EQ(files.Open(dir / "link", file), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(*file, 3), "data");

  struct Case {
    const char* name;
    const char* kind;
  };
  const Case kCases[] = {
      {"fifo", "a named pipe (FIFO)"},
      {"zero", "a character device"},
      {"socket", "a socket"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Drops the file left from opening the link; otherwise the null check at the end of the first
    // case would see that one.
    file.reset();
    // Stays 0 if Open returns without throwing, which then fails the comparison with 1.
    int status = 0;
    std::string message;
    try {
      files.Open(dir / c.name, file);
    } catch (const ProgramExit& e) {
      status = e.status();
      message = e.message();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message, "Tapir: \"" + dir / c.name + "\" is " + c.kind +
                           ", not a regular file; data files must be regular files");
    EXPECT_EQ(file, nullptr);
  }
  close(sock);
}

TEST(PosixFileServiceTest, ReadAndReadAtFollowTheirPositions) {
  support::TempDir dir;
  dir.Write("f", "0123456789");
  PosixFileService files;
  std::unique_ptr<File> file;
  ASSERT_EQ(files.Open(dir / "f", file), 0);
  EXPECT_EQ(ReadAll(*file, 4), "0123456789");

  // Replaces the file that was read to its end with one that starts again at position 0.
  EXPECT_EQ(files.Open(dir / "f", file), 0);
  char buffer[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(file->Read(buffer, 6, got), 0);
  EXPECT_EQ(std::string(buffer, got), "012345");
  EXPECT_EQ(file->Read(buffer, 2, got), 0);
  EXPECT_EQ(std::string(buffer, got), "67");
  // ReadAt neither uses nor moves the position; past the end it reads nothing.
  EXPECT_EQ(file->ReadAt(1, buffer, 3, got), 0);
  EXPECT_EQ(std::string(buffer, got), "123");
  // Only 2 of the 10 bytes lie from offset 8 on; the short count is not an error.
  EXPECT_EQ(file->ReadAt(8, buffer, 8, got), 0);
  EXPECT_EQ(std::string(buffer, got), "89");
  EXPECT_EQ(file->ReadAt(20, buffer, 8, got), 0);
  EXPECT_EQ(got, 0u);
  // The two Reads above took 6 + 2 bytes, so this one goes on at offset 8 despite the ReadAt calls
  // in between.
  EXPECT_EQ(file->Read(buffer, 8, got), 0);
  EXPECT_EQ(std::string(buffer, got), "89");
  EXPECT_EQ(file->Read(buffer, 8, got), 0);
  EXPECT_EQ(got, 0u);  // the end

  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(file->Close(), 0);  // a second close has nothing to release
}

TEST(PosixFileServiceTest, FailuresComeWithTheSystemCode) {
  PosixFileService files;
  std::unique_ptr<File> file;
  // The process's own memory reads as a regular file, which fails at the unmapped address 0.
  ASSERT_EQ(files.Open("/proc/self/mem", file), 0);
  char buffer[4];
  // Preset so that a failing read is seen to set the count to 0.
  std::size_t got = 99;
  EXPECT_EQ(file->ReadAt(0, buffer, 4, got), EIO);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file->Read(buffer, 4, got), EIO);
  EXPECT_EQ(file->Close(), 0);
}

TEST(PosixFileServiceTest, FilesInNamesTheRegularFilesOfAFolder) {
  support::TempDir dir;
  dir.Write("a.gl4", "");
  dir.Write("b", "");
  std::filesystem::create_symlink("a.gl4", dir.path() / "link");
  std::filesystem::create_symlink("missing", dir.path() / "dangling");
  std::filesystem::create_directory(dir.path() / "sub");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  PosixFileService files;
  std::vector<std::string> names = files.FilesIn(dir.path().string());
  // Directory entries come in no fixed order, so they are sorted before comparing.
  std::sort(names.begin(), names.end());
  // A link counts by its target: the one to a regular file is listed, the dangling one is not.
  // Names come without the folder's path.
  EXPECT_EQ(names, (std::vector<std::string>{"a.gl4", "b", "link"}));
  EXPECT_TRUE(files.FilesIn(dir / "missing").empty());
}

}  // namespace
}  // namespace tapir::platform
