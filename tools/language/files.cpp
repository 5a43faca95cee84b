#include "language/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "language/failure.hpp"
#include "language/text_input.hpp"

namespace tapir::tools {

namespace {

constexpr std::uintmax_t kProgressMinBytes = 4u << 20;

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

Progress::Progress(std::uintmax_t total, bool quiet)
    : total_(total), shown_(!quiet && total >= kProgressMinBytes && isatty(STDERR_FILENO)) {}

Progress::~Progress() {
  if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::Add(std::uintmax_t bytes) {
  done_ += bytes;
  if (!shown_) return;
  const int percent = static_cast<int>(100 * done_ / total_);
  if (percent == last_) return;
  last_ = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\rtapir-language: reading [%s%s] %3d %%",
               std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), percent);
  std::fflush(stderr);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  struct stat info {};
  if (!in.is_open() || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    throw Failure("cannot read " + path + ": " + (in.is_open() ? "Is a directory" : ErrnoText()));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure("cannot read " + path + ": " + ErrnoText());
  return bytes;
}

std::string ReadStream(std::FILE* in, Progress& progress) {
  std::string bytes;
  std::vector<char> buffer(1 << 20);
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    bytes.append(buffer.data(), got);
    progress.Add(got);
  }
  if (std::ferror(in)) throw Failure("cannot read standard input: " + ErrnoText());
  return bytes;
}

void DecodeText(const std::string& name, std::string_view bytes,
                const std::function<void(std::u32string&&)>& on_line) {
  std::size_t line = 0;
  std::size_t column = 0;
  if (!ForEachLine(bytes, on_line, line, column)) {
    throw Failure(name + ":" + std::to_string(line) + ": not valid UTF-8 (byte " +
                  std::to_string(column) + " of the line); convert the file to UTF-8 first, " +
                  "e.g. with iconv -f LATIN1 -t UTF-8");
  }
}

std::vector<std::u32string> ReadTextFile(const std::string& path) {
  std::vector<std::u32string> lines;
  DecodeText(path, ReadFile(path),
             [&lines](std::u32string&& line) { lines.push_back(std::move(line)); });
  return lines;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw Failure("cannot write " + path + ": " + ErrnoText());
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !ok) throw Failure("cannot write " + path + ": " + ErrnoText());
}

std::uintmax_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

}  // namespace tapir::tools
