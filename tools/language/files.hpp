#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "language/compressed.hpp"

// The builder's files and streams: reading, decoding and writing them, each fault a Failure that
// names the file.
namespace tapir::tools {

// A progress bar on standard error, drawn only on a terminal, for an input of at least 4 MiB and
// unless quiet; wiped when it goes.
class Progress {
 public:
  Progress(std::uintmax_t total, bool quiet);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();
  // Counts bytes read; the bar moves with each whole percent (and stops at 100, for bytes of
  // standard input beyond the files' total).
  void Add(std::uintmax_t bytes);

 private:
  std::uintmax_t total_;
  std::uintmax_t done_ = 0;
  int last_ = -1;
  bool shown_;
};

// The file's bytes.
std::string ReadFile(const std::string& path);

// A file's bytes as they are stored, a block at a time, counted on the progress bar as they
// come; a fault names the file.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, Progress& progress);

// Standard input read a block at a time, counted on the progress bar as it comes. With `keep`,
// every block is also appended to it, to be read again.
class KeptInput;
std::unique_ptr<ByteSource> StandardInputSource(Progress& progress, KeptInput* keep = nullptr);

// Standard input kept for a second reading, in a temporary file removed as soon as it is made
// (so that nothing stays behind, however the run ends).
class KeptInput {
 public:
  KeptInput();
  KeptInput(const KeptInput&) = delete;
  KeptInput& operator=(const KeptInput&) = delete;
  ~KeptInput();
  void Append(const char* data, std::size_t size);
  // What was kept, from its start.
  std::unique_ptr<ByteSource> Reread(Progress& progress);

 private:
  int fd_ = -1;
};

// Passes each line of a UTF-8 text to on_line (see ForEachLine); a malformed one is a failure
// naming `name`, the line and the byte, and telling how to convert the file.
void DecodeText(const std::string& name, std::string_view bytes,
                const std::function<void(std::u32string&&)>& on_line);

// The failure for a malformed line of UTF-8: the input, the line and the byte (one-based), and
// how to convert the file.
[[noreturn]] void ThrowNotUtf8(const std::string& name, std::size_t line, std::size_t column);

// The lines of a UTF-8 file (see DecodeText).
std::vector<std::u32string> ReadTextFile(const std::string& path);

// Makes sure the output folder is there and writable before anything is read: creates it with
// its parents when `create` is set or it is the user's data folder ($XDG_DATA_HOME/tapir, by
// default ~/.local/share/tapir); otherwise a missing folder is a failure that says how to have it
// made.
void PrepareOutputFolder(const std::string& folder, bool create);

// The files of one run, each written whole under a temporary name in its folder and renamed into
// place together by Commit, so that an existing file is replaced only by a complete one. The
// temporaries go when the writer does without a commit, and on SIGINT or SIGTERM meanwhile.
class OutputFiles {
 public:
  OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles();
  // Writes the bytes to a temporary beside `path`.
  void Write(const std::string& path, const std::string& bytes);
  // Renames every temporary to its file.
  void Commit();

 private:
  std::vector<std::string> targets_;  // each temporary's file, in the order written
};

// The size of the named file, or 0 when it cannot be looked at.
std::uintmax_t FileSize(const std::string& path);

}  // namespace tapir::tools
