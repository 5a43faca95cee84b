/*
 * Tells gzip, xz and bzip2 data by its first bytes and unpacks it while it is read; other data
 * passes through unchanged. Unpacking looks at the head through PackedInput, then hands that same
 * object to one of four ByteSource classes, so the bytes looked at are still the first to be
 * decoded. Each decoder fills the packed block, lets its library consume part of it and takes
 * exactly that part. Since a Read of 0 means the end, the decoders loop until they have a byte to
 * give or the input is over.
 */
#include "language/compressed.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "language/failure.hpp"

namespace tapir::tools {

namespace {

constexpr std::size_t kBlock = 1 << 20;

// The packed bytes, a block at a time, with the first few looked at before any is taken.
class PackedInput {
 public:
  explicit PackedInput(std::unique_ptr<ByteSource> raw) : raw_(std::move(raw)), block_(kBlock) {}

  // The first bytes (up to `size`, fewer only when the stream is shorter), left to be taken.
  std::string_view Head(std::size_t size) {
    // A source may give less than asked, so this reads on behind what it has. It must run before
    // any Take, as the view starts at the block's start, and `size` must not exceed kBlock, or a
    // full block would look like the end.
    while (end_ < size && !at_end_) {
      const std::size_t got = raw_->Read(block_.data() + end_, block_.size() - end_);
      if (got == 0) at_end_ = true;
      end_ += got;
    }
    return {block_.data(), std::min(end_, size)};
  }

  // Makes bytes ready when none are; false at the end of the stream.
  bool Fill() {
    // Refilling waits until all is taken, so bytes a decoder left over are not overwritten.
    if (start_ < end_) return true;
    start_ = end_ = 0;
    if (at_end_) return false;
    end_ = raw_->Read(block_.data(), block_.size());
    if (end_ == 0) at_end_ = true;
    return end_ > 0;
  }
  char* data() { return block_.data() + start_; }
  std::size_t size() const { return end_ - start_; }
  void Take(std::size_t n) { start_ += n; }
  // Reading here directly keeps the order only while size() is 0.
  ByteSource& raw() { return *raw_; }
  bool at_end() const { return at_end_; }

 private:
  std::unique_ptr<ByteSource> raw_;
  std::vector<char> block_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
};

[[noreturn]] void Damaged(const std::string& name, const char* format) {
  throw Failure("cannot read " + name + ": the " + format + " data is damaged or cut short");
}

class Unpacked : public ByteSource {
 public:
  explicit Unpacked(std::unique_ptr<PackedInput> in) : in_(std::move(in)) {}
  std::size_t Read(char* data, std::size_t size) override {
    // Past the first bytes looked at, straight into the caller's buffer.
    if (in_->size() == 0 && !in_->at_end()) return in_->raw().Read(data, size);
    if (!in_->Fill()) return 0;
    const std::size_t n = std::min(size, in_->size());
    std::memcpy(data, in_->data(), n);
    in_->Take(n);
    return n;
  }

 private:
  std::unique_ptr<PackedInput> in_;
};

class Gunzip : public ByteSource {
 public:
  Gunzip(std::string name, std::unique_ptr<PackedInput> in)
      : name_(std::move(name)), in_(std::move(in)) {
    // Adding 16 makes zlib expect a gzip header and trailer, and so check the trailer's checksum
    // and length.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw Failure("out of memory");
  }
  ~Gunzip() override { inflateEnd(&stream_); }

  std::size_t Read(char* data, std::size_t size) override {
    // zlib counts in uInt; a larger size would be truncated by the cast, while a short read is
    // allowed.
    size = std::min<std::size_t>(size, UINT_MAX);
    stream_.next_out = reinterpret_cast<Bytef*>(data);
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out == size) {
      if (!in_->Fill()) {
        // Input that ends inside a member was cut short; between members it is the proper end.
        if (in_member_) Damaged(name_, "gzip");
        return 0;
      }
      const std::size_t take = std::min<std::size_t>(in_->size(), UINT_MAX);
      stream_.next_in = reinterpret_cast<Bytef*>(in_->data());
      stream_.avail_in = static_cast<uInt>(take);
      in_member_ = true;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      // With 1000 bytes offered and 300 left in avail_in, 700 are taken; the 300 may begin the
      // next member.
      in_->Take(take - stream_.avail_in);
      if (result == Z_STREAM_END) {
        // Another member may follow, as `cat a.gz b.gz` makes.
        inflateReset(&stream_);
        in_member_ = false;
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        // Z_BUF_ERROR is let through above because it only means no progress was possible with
        // these buffers.
        Damaged(name_, "gzip");
      }
    }
    return size - stream_.avail_out;
  }

 private:
  std::string name_;
  std::unique_ptr<PackedInput> in_;
  z_stream stream_{};
  bool in_member_ = false;
};

class Unxz : public ByteSource {
 public:
  Unxz(std::string name, std::unique_ptr<PackedInput> in)
      : name_(std::move(name)), in_(std::move(in)) {
    // UINT64_MAX sets no memory limit. With LZMA_CONCATENATED the decoder goes through following
    // streams itself and reports the end only after LZMA_FINISH.
    if (lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
      throw Failure("out of memory");
    }
  }
  ~Unxz() override { lzma_end(&stream_); }

  std::size_t Read(char* data, std::size_t size) override {
    stream_.next_out = reinterpret_cast<std::uint8_t*>(data);
    stream_.avail_out = size;
    while (!ended_ && stream_.avail_out == size) {
      const bool more = in_->Fill();
      stream_.next_in = reinterpret_cast<const std::uint8_t*>(in_->data());
      stream_.avail_in = in_->size();
      // If the input stops mid-stream, repeated LZMA_FINISH calls without progress give
      // LZMA_BUF_ERROR, which is reported as damage.
      const lzma_ret result = lzma_code(&stream_, more ? LZMA_RUN : LZMA_FINISH);
      in_->Take(in_->size() - stream_.avail_in);
      if (result == LZMA_STREAM_END) {
        ended_ = true;
      } else if (result != LZMA_OK) {
        Damaged(name_, "xz");
      }
    }
    return size - stream_.avail_out;
  }

 private:
  std::string name_;
  std::unique_ptr<PackedInput> in_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

class Bunzip2 : public ByteSource {
 public:
  Bunzip2(std::string name, std::unique_ptr<PackedInput> in)
      : name_(std::move(name)), in_(std::move(in)) {}
  ~Bunzip2() override {
    if (open_) BZ2_bzDecompressEnd(&stream_);
  }

  std::size_t Read(char* data, std::size_t size) override {
    size = std::min<std::size_t>(size, UINT_MAX);
    stream_.next_out = data;
    stream_.avail_out = static_cast<unsigned>(size);
    while (stream_.avail_out == size) {
      if (!in_->Fill()) {
        if (open_) Damaged(name_, "bzip2");
        return 0;
      }
      // A stream is opened only once a byte of it is there, so input ending after a complete
      // stream is not taken for a cut one.
      if (!open_) {
        // One stream after another, as `cat a.bz2 b.bz2` makes.
        stream_ = bz_stream{};
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw Failure("out of memory");
        open_ = true;
        // Clearing stream_ also wiped the output fields. Nothing is lost, since a stream is opened
        // only while this Read has produced nothing.
        stream_.next_out = data;
        stream_.avail_out = static_cast<unsigned>(size);
      }
      const std::size_t take = std::min<std::size_t>(in_->size(), UINT_MAX);
      stream_.next_in = in_->data();
      stream_.avail_in = static_cast<unsigned>(take);
      const int result = BZ2_bzDecompress(&stream_);
      in_->Take(take - stream_.avail_in);
      if (result == BZ_STREAM_END) {
        const std::size_t produced = size - stream_.avail_out;
        BZ2_bzDecompressEnd(&stream_);
        open_ = false;
        // Returning now keeps the count from being wiped by the next stream's opening; an empty
        // stream has nothing to return, so the loop goes on.
        if (produced > 0) return produced;
        continue;
      }
      if (result != BZ_OK) Damaged(name_, "bzip2");
    }
    return size - stream_.avail_out;
  }

 private:
  std::string name_;
  std::unique_ptr<PackedInput> in_;
  bz_stream stream_{};
  bool open_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> Unpacking(std::string name, std::unique_ptr<ByteSource> raw) {
  auto in = std::make_unique<PackedInput>(std::move(raw));
  // Six bytes are enough for the longest signature, that of xz.
  const std::string_view head = in->Head(6);
  if (head.starts_with("\x1f\x8b")) return std::make_unique<Gunzip>(std::move(name), std::move(in));
  // The explicit length keeps the closing zero byte in the comparison, and the split literal stops
  // the hex escape from swallowing the 7.
  if (head == std::string_view("\xfd"
                               "7zXZ\0",
                               6)) {
    return std::make_unique<Unxz>(std::move(name), std::move(in));
  }
  if (head.starts_with("BZh")) return std::make_unique<Bunzip2>(std::move(name), std::move(in));
  return std::make_unique<Unpacked>(std::move(in));
}

}  // namespace tapir::tools
