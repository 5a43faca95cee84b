#include "language/compressed.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "language/failure.hpp"

namespace tapir::tools {

namespace {

constexpr std::size_t kChunk = 1 << 16;

[[noreturn]] void Damaged(const std::string& name, const char* format) {
  throw Failure("cannot read " + name + ": the " + format + " data is damaged or cut short");
}

std::string Gunzip(const std::string& name, const std::string& bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw Failure("out of memory");
  std::string out;
  char buffer[kChunk];
  std::size_t at = 0;
  int result = Z_OK;
  while (at < bytes.size()) {
    const std::size_t take = std::min<std::size_t>(bytes.size() - at, UINT_MAX);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    stream.avail_in = static_cast<uInt>(take);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      result = inflate(&stream, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) break;
      out.append(buffer, sizeof buffer - stream.avail_out);
      if (result == Z_STREAM_END) {
        // Another member may follow, as `cat a.gz b.gz` makes.
        at += take - stream.avail_in;
        inflateReset(&stream);
        break;
      }
    } while (stream.avail_out == 0 || stream.avail_in > 0);
    if (result != Z_OK && result != Z_STREAM_END) break;
    if (result == Z_OK) at += take;
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) Damaged(name, "gzip");
  return out;
}

std::string Unxz(const std::string& name, const std::string& bytes) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
    throw Failure("out of memory");
  }
  std::string out;
  char buffer[kChunk];
  stream.next_in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  stream.avail_in = bytes.size();
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK) {
    stream.next_out = reinterpret_cast<std::uint8_t*>(buffer);
    stream.avail_out = sizeof buffer;
    result = lzma_code(&stream, stream.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  lzma_end(&stream);
  if (result != LZMA_STREAM_END) Damaged(name, "xz");
  return out;
}

std::string Bunzip2(const std::string& name, const std::string& bytes) {
  std::string out;
  char buffer[kChunk];
  std::size_t at = 0;
  // One stream after another, as `cat a.bz2 b.bz2` makes.
  while (at < bytes.size()) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) throw Failure("out of memory");
    const std::size_t take = std::min<std::size_t>(bytes.size() - at, UINT_MAX);
    stream.next_in = const_cast<char*>(bytes.data() + at);
    stream.avail_in = static_cast<unsigned>(take);
    int result = BZ_OK;
    while (result == BZ_OK) {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      result = BZ2_bzDecompress(&stream);
      out.append(buffer, sizeof buffer - stream.avail_out);
      if (result == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    const unsigned left = stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    if (result != BZ_STREAM_END) Damaged(name, "bzip2");
    at += take - left;
  }
  return out;
}

}  // namespace

std::string Unpacked(const std::string& name, std::string bytes) {
  const std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 6));
  if (head.starts_with("\x1f\x8b")) return Gunzip(name, bytes);
  if (head == std::string_view("\xfd" "7zXZ\0", 6)) return Unxz(name, bytes);
  if (head.starts_with("BZh")) return Bunzip2(name, bytes);
  return bytes;
}

}  // namespace tapir::tools
