#pragma once

// An in-memory file service: files held by name, each operation able to fail on request.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ports.hpp"

namespace tapir::fakes {

class MemoryFileService : public platform::FileService {
 public:
  enum class Operation { kOpen, kRead, kReadAt, kClose };

  // Creates or replaces the file with exactly these bytes.
  void Write(const std::string& name, std::string_view bytes) {
    files_[name] = std::make_shared<std::string>(bytes);
  }
  void Remove(const std::string& name) { files_.erase(name); }
  // A name that opens as a directory does: refused with EISDIR.
  void MakeDirectory(const std::string& name) { files_[name] = nullptr; }

  // The call of `operation` on the file `name` that comes after `skip` such calls fails with
  // `error`, once. Several failures can be pending at a time.
  void FailOn(const std::string& name, Operation operation, int error, int skip = 0) {
    failures_.push_back({name, operation, error, skip});
  }

  // Each Read and ReadAt hands over at most this many bytes (short reads, as a pipe gives them).
  std::size_t read_limit = SIZE_MAX;

  // Opens that succeeded, and how many of those files are not yet released (closed or destroyed).
  int Opens() const { return opens_; }
  int OpenFiles() const { return open_files_; }
  // The bytes that Read has handed over, from all files.
  std::uint64_t BytesRead() const { return bytes_read_; }
  // The ReadAt calls on all files.
  int ReadAtCalls() const { return read_at_calls_; }

  // The files whose names are folder + "/" + a name without a slash; in ".", bare names too.
  std::vector<std::string> FilesIn(const std::string& folder) override {
    std::vector<std::string> names;
    const std::string prefix = folder + "/";
    for (const auto& [name, bytes] : files_) {
      if (bytes == nullptr) continue;
      std::string leaf;
      if (name.starts_with(prefix)) {
        leaf = name.substr(prefix.size());
      } else if (folder == ".") {
        leaf = name;
      }
      if (!leaf.empty() && leaf.find('/') == std::string::npos) names.push_back(leaf);
    }
    return names;
  }

  int Open(const std::string& name, std::unique_ptr<platform::File>& file) override {
    file.reset();
    if (const int error = Injected(name, Operation::kOpen); error != 0) return error;
    const auto found = files_.find(name);
    if (found == files_.end()) return ENOENT;
    if (found->second == nullptr) return EISDIR;
    file = std::make_unique<MemoryFile>(*this, name, found->second);
    ++opens_;
    return 0;
  }

 private:
  struct Failure {
    std::string name;
    Operation operation;
    int error;
    int skip;
  };

  // The error injected for this call, or 0; counts the call against pending failures.
  int Injected(const std::string& name, Operation operation) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
      if (it->name != name || it->operation != operation) continue;
      if (it->skip-- > 0) continue;
      const int error = it->error;
      failures_.erase(it);
      return error;
    }
    return 0;
  }

  class MemoryFile : public platform::File {
   public:
    MemoryFile(MemoryFileService& service, std::string name,
               std::shared_ptr<const std::string> bytes)
        : service_(service), name_(std::move(name)), bytes_(std::move(bytes)) {
      ++service_.open_files_;
    }
    ~MemoryFile() override {
      if (!closed_) --service_.open_files_;
    }

    int Read(void* data, std::size_t size, std::size_t& got) override {
      got = 0;
      if (const int error = service_.Injected(name_, Operation::kRead); error != 0) return error;
      got = Copy(position_, data, size);
      position_ += got;
      service_.bytes_read_ += got;
      return 0;
    }
    int ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
      got = 0;
      ++service_.read_at_calls_;
      if (const int error = service_.Injected(name_, Operation::kReadAt); error != 0) return error;
      got = Copy(offset, data, size);
      return 0;
    }
    int Close() override {
      if (closed_) return 0;
      closed_ = true;
      --service_.open_files_;
      return service_.Injected(name_, Operation::kClose);
    }

   private:
    std::size_t Copy(std::uint64_t offset, void* data, std::size_t size) const {
      if (offset >= bytes_->size()) return 0;
      const std::size_t n =
          std::min({size, service_.read_limit, bytes_->size() - static_cast<std::size_t>(offset)});
      std::memcpy(data, bytes_->data() + offset, n);
      return n;
    }

    MemoryFileService& service_;
    std::string name_;
    // The bytes as they were at the open; a later Write does not change an open file.
    std::shared_ptr<const std::string> bytes_;
    std::uint64_t position_ = 0;
    bool closed_ = false;
  };

  std::map<std::string, std::shared_ptr<const std::string>> files_;
  std::vector<Failure> failures_;
  int opens_ = 0;
  int open_files_ = 0;
  std::uint64_t bytes_read_ = 0;
  int read_at_calls_ = 0;
};

}  // namespace tapir::fakes
