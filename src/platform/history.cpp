/*
 * Packs a line's keys into a compact byte blob and unpacks them again. The encoder writes a format
 * byte, then each key's fields as varints, with the flags first because they tell the decoder
 * which optional fields follow. The decoder reads in that same order and checks each value against
 * a limit, so a change to the fields or their order must be made on both sides.
 */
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
    // The cast keeps the low eight bits, and bit 7 marks that more bytes follow: 300 becomes 0xAC
    // 0x02.
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Reads a varint of at most `limit` at `next`, moving it on; false when cut short, longer than
// needed or above the limit. Every value kept fits 32 bits, so five bytes at most.
inline bool ReadVarint(const std::uint8_t*& next, const std::uint8_t* end, std::uint32_t limit,
                       std::uint32_t& value) {
  // Most values take one byte.
  if (next < end && *next < 0x80) {
    value = *next++;
    return value <= limit;
  }
  // 64 bits wide because a fifth byte is shifted by 28 and can reach past bit 31; the limit check
  // then sees the excess instead of losing it.
  std::uint64_t sum = 0;
  for (unsigned shift = 0; shift < 35 && next < end; shift += 7) {
    const std::uint8_t byte = *next++;
    sum |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      // A final zero byte after others adds nothing, so it is refused, which leaves each value a
      // single accepted encoding.
      if ((byte == 0 && shift > 0) || sum > limit) return false;
      value = static_cast<std::uint32_t>(sum);
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> EncodeHistoryKeys(std::span<const HistoryKey> keys) {
  std::vector<std::uint8_t> out;
  // Five bytes a key is the least a right key takes; longer keys make the vector grow.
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
      // Zigzag keeps small negative offsets short: 3 becomes 6 and -3 becomes 5. The shift is done
      // on the unsigned copy, in 32 bits, so the top bit drops out.
      PutVarint(out, (offset << 1) ^ (*key.BeatOffsetMicroseconds < 0 ? 0xffffffffu : 0u));
    }
  }
  return out;
}

bool DecodeHistoryKeysInto(std::span<const std::uint8_t> blob, std::vector<HistoryKey>& keys) {
  keys.clear();
  // A blob holding just the format byte passes and gives no keys.
  if (blob.empty() || blob[0] != kKeysFormat) return false;
  constexpr std::uint32_t kCodePoint = 0x10ffff;
  constexpr std::uint32_t kU32 = std::numeric_limits<std::uint32_t>::max();
  const std::uint8_t* next = blob.data() + 1;
  const std::uint8_t* const end = blob.data() + blob.size();
  while (next < end) {
    // The key is added before its fields are read, so after a failure the last element may be only
    // partly filled.
    HistoryKey& key = keys.emplace_back();
    std::uint32_t flags = 0;
    std::uint32_t value = 0;
    // The limit is all three flags together, 7, so a blob with any higher flag bit is refused.
    if (!ReadVarint(next, end, kWrong | kTimed | kBeat, flags) ||
        !ReadVarint(next, end, kCodePoint, value)) {
      return false;
    }
    key.Expected = static_cast<char32_t>(value);
    key.Timed = (flags & kTimed) != 0;
    if (flags & kWrong) {
      if (!ReadVarint(next, end, kCodePoint, value)) return false;
      key.Typed = static_cast<char32_t>(value);
    }
    if (!ReadVarint(next, end, kU32, key.WaitTicks) ||
        !ReadVarint(next, end, kU32, key.WaitMicroseconds)) {
      return false;
    }
    if (flags & kBeat) {
      if (!ReadVarint(next, end, kU32, value)) return false;
      // Undoes the zigzag: 5 gives 2 with all bits flipped, which is -3; an even value is just
      // halved.
      key.BeatOffsetMicroseconds = static_cast<std::int32_t>((value >> 1) ^ (0u - (value & 1u)));
    }
  }
  return true;
}

std::optional<std::vector<HistoryKey>> DecodeHistoryKeys(std::span<const std::uint8_t> blob) {
  std::vector<HistoryKey> keys;
  keys.reserve(blob.size() / 5);  // a right key takes five bytes or more
  if (!DecodeHistoryKeysInto(blob, keys)) return std::nullopt;
  return keys;
}

}  // namespace tapir::platform
