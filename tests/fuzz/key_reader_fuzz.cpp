// The key reader on any bytes, in reads of any length with any pauses between them: it holds no
// more than a key's few bytes, the buffer keeps its bound, and every key it gives is a DOS key.
//
// Input: a control byte before each read: its low six bits are the read's length, bit 6 has the
// program held up (the buffer's smaller bound) for it, bit 7 puts a pause of the escape delay
// before it; then the read's bytes. After each read one key is taken when the read's length is
// odd.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/terminal/key_reader.hpp"

namespace {

using tapir::platform::DecodedKey;
using tapir::platform::KeyBinding;
using tapir::platform::KeyBuffer;
using tapir::platform::KeyReader;

// Keys of xterm's description, some of them prefixes of sequences that no key sends.
std::vector<KeyBinding> Keys() {
  return {{"\x1bOP", KEY_F(1), ""},
          {"\x1b[A", KEY_UP, ""},
          {"\x1b[5~", KEY_PPAGE, ""},
          {"\x1b[20~", KEY_F(9), ""},
          {"\x1b[2~", KEY_IC, ""},
          {"\x7f", KEY_BACKSPACE, ""},
          {"\x1b[1;5D", KEY_MAX + 3, "kLFT5"},
          {"\x1bOM", KEY_ENTER, ""}};
}
constexpr std::size_t kLongestKey = 6;

void Check(KeyReader& reader, std::size_t limit) {
  if (reader.HeldBytes() > kLongestKey + 2) std::abort();
  if (reader.Buffer().Size() > limit) std::abort();
}

void CheckKey(const DecodedKey& key) {
  if (key.action != DecodedKey::Action::kBytes) std::abort();
  if (key.count != 1 && key.count != 2) std::abort();
  if (key.count == 2 && key.bytes[0] != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  KeyReader reader(Keys());
  std::int64_t now = 0;
  std::size_t limit = KeyBuffer::kSize;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = bytes[at++];
    const std::size_t length = std::min<std::size_t>(control & 0x3Fu, size - at);
    limit = (control & 0x40u) != 0 ? KeyBuffer::kHeldUpSize : KeyBuffer::kSize;
    now += (control & 0x80u) != 0 ? KeyReader::kEscapeDelayMs : 1;
    reader.Buffer().Limit(limit);
    reader.Take(std::string_view(reinterpret_cast<const char*>(bytes + at), length), now);
    at += length;
    Check(reader, limit);
    if (length % 2 == 1) {
      if (const auto key = reader.Buffer().Take()) CheckKey(*key);
    }
  }
  // After a pause nothing is held but in a paste, which waits for its end marker.
  reader.Settle(now + KeyReader::kEscapeDelayMs);
  Check(reader, limit);
  if (reader.SettleTime()) std::abort();
  while (const auto key = reader.Buffer().Take()) CheckKey(*key);
  return 0;
}
