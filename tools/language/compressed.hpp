#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Input read in blocks, and unpacked when its first bytes show gzip, xz or bzip2 rather than by
// its name.
namespace tapir::tools {

// A stream of bytes read in blocks. Read fills up to `size` bytes and returns how many it gave,
// 0 only at the end; a fault is a Failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* data, std::size_t size) = 0;
};

// The bytes of `raw` unpacked when they are a gzip, xz or bzip2 stream (or several, one after
// another), else as they are; a damaged stream is a failure naming `name`. Only a block of the
// packed and one of the unpacked bytes are held at a time.
std::unique_ptr<ByteSource> Unpacking(std::string name, std::unique_ptr<ByteSource> raw);

}  // namespace tapir::tools
