#include "platform/history.hpp"

#include <limits>

namespace tapir::platform {
namespace {

constexpr std::uint8_t kKeysFormat = 1;
constexpr std::uint64_t kWrong = 1;
constexpr std::uint64_t kTimed = 2;
constexpr std::uint64_t kBeat = 4;

void PutVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> blob) : blob_(blob) {}
  bool AtEnd() const { return next_ == blob_.size(); }

  // A varint of at most `limit`; nothing when cut short, longer than needed or above limit.
  std::optional<std::uint64_t> Varint(std::uint64_t limit) {
    // Most values take one byte.
    if (next_ < blob_.size() && blob_[next_] < 0x80) {
      const std::uint64_t byte = blob_[next_++];
      if (byte > limit) return std::nullopt;
      return byte;
    }
    std::uint64_t value = 0;
    // Every value kept fits 32 bits, so five bytes at most.
    for (unsigned shift = 0; shift < 35 && next_ < blob_.size(); shift += 7) {
      const std::uint8_t byte = blob_[next_++];
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) {
        if ((byte == 0 && shift > 0) || value > limit) return std::nullopt;
        return value;
      }
    }
    return std::nullopt;
  }

 private:
  std::span<const std::uint8_t> blob_;
  std::size_t next_ = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeHistoryKeys(std::span<const HistoryKey> keys) {
  std::vector<std::uint8_t> out;
  out.reserve(1 + keys.size() * 5);
  out.push_back(kKeysFormat);
  for (const HistoryKey& key : keys) {
    PutVarint(out, (key.Typed ? kWrong : 0) | (key.Timed ? kTimed : 0) |
                       (key.BeatOffsetMicroseconds ? kBeat : 0));
    PutVarint(out, key.Expected);
    if (key.Typed) PutVarint(out, *key.Typed);
    PutVarint(out, key.WaitTicks);
    PutVarint(out, key.WaitMicroseconds);
    if (key.BeatOffsetMicroseconds) {
      const auto offset = static_cast<std::uint32_t>(*key.BeatOffsetMicroseconds);
      PutVarint(out, (offset << 1) ^ (*key.BeatOffsetMicroseconds < 0 ? 0xffffffffu : 0u));
    }
  }
  return out;
}

std::optional<std::vector<HistoryKey>> DecodeHistoryKeys(std::span<const std::uint8_t> blob) {
  if (blob.empty() || blob[0] != kKeysFormat) return std::nullopt;
  constexpr std::uint64_t kCodePoint = 0x10ffff;
  constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  Reader in(blob.subspan(1));
  std::vector<HistoryKey> keys;
  keys.reserve(blob.size() / 5);  // a right key takes five bytes or more
  while (!in.AtEnd()) {
    HistoryKey key;
    const auto flags = in.Varint(kWrong | kTimed | kBeat);
    const auto expected = in.Varint(kCodePoint);
    if (!flags || !expected) return std::nullopt;
    key.Expected = static_cast<char32_t>(*expected);
    key.Timed = (*flags & kTimed) != 0;
    if (*flags & kWrong) {
      const auto typed = in.Varint(kCodePoint);
      if (!typed) return std::nullopt;
      key.Typed = static_cast<char32_t>(*typed);
    }
    const auto ticks = in.Varint(kU32);
    const auto micros = in.Varint(kU32);
    if (!ticks || !micros) return std::nullopt;
    key.WaitTicks = static_cast<std::uint32_t>(*ticks);
    key.WaitMicroseconds = static_cast<std::uint32_t>(*micros);
    if (*flags & kBeat) {
      const auto zigzag = in.Varint(kU32);
      if (!zigzag) return std::nullopt;
      const auto bits = static_cast<std::uint32_t>(*zigzag);
      key.BeatOffsetMicroseconds =
          static_cast<std::int32_t>((bits >> 1) ^ (0u - (bits & 1u)));
    }
    keys.push_back(key);
  }
  return keys;
}

}  // namespace tapir::platform
