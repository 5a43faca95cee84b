#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
  // Counts bytes read; the bar moves with each whole percent.
  void Add(std::uintmax_t bytes);

 private:
  std::uintmax_t total_;
  std::uintmax_t done_ = 0;
  int last_ = -1;
  bool shown_;
};

// The file's bytes.
std::string ReadFile(const std::string& path);

// The stream's bytes to its end (standard input), counted on the progress bar as they come.
std::string ReadStream(std::FILE* in, Progress& progress);

// Passes each line of a UTF-8 text to on_line (see ForEachLine); a malformed one is a failure
// naming `name`, the line and the byte, and telling how to convert the file.
void DecodeText(const std::string& name, std::string_view bytes,
                const std::function<void(std::u32string&&)>& on_line);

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
