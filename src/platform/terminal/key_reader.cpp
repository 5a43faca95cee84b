#include "platform/terminal/key_reader.hpp"

#include <cstring>
#include <utility>

#include "platform/utf8.hpp"

namespace tapir::platform {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kBel = 7;
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr std::string_view kPasteStartParameters = "200";
// Enough of a control sequence's parameters to tell the paste's start marker.
constexpr std::size_t kParametersKept = 8;

constexpr DecodedKey kEscKey{DecodedKey::Action::kBytes, 1, {kEsc, 0}};

bool IsEsc(const DecodedKey& key) { return key.count == 1 && key.bytes[0] == kEsc; }

bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

void KeyBuffer::Limit(std::size_t limit) {
  limit_ = limit < kSize ? limit : kSize;
  if (count_ > limit_) {
    count_ = limit_;  // the newest go
    flooded_ = true;
  }
}

void KeyBuffer::Put(const DecodedKey& key) {
  if (IsEsc(key) && (flooded_ || count_ >= limit_)) {
    flooded_ = true;
    count_ = 0;  // the flood's keys go; Esc is read next
  }
  if (count_ >= limit_) {
    flooded_ = true;
    return;
  }
  keys_[(first_ + count_) % kSize] = key;
  ++count_;
}

std::optional<DecodedKey> KeyBuffer::Take() {
  if (count_ == 0) return std::nullopt;
  const DecodedKey key = keys_[first_];
  first_ = (first_ + 1) % kSize;
  if (--count_ == 0) flooded_ = false;
  return key;
}

// One unit of input at a position: a key of the bindings, a character, bytes that are no
// character, the start of an escape sequence, or bytes that a coming byte may still continue.
struct KeyReader::Unit {
  enum class Kind { kIncomplete, kKey, kChar, kInvalid, kSequence };
  Kind kind = Kind::kIncomplete;
  std::size_t length = 0;
  int binding = -1;                 // of kKey
  std::uint32_t code = 0;           // of kChar
  State sequence = State::kGround;  // of kSequence: kControl or kString
  bool csi = false;                 // of a kControl sequence: ESC [ (else ESC O)
};

KeyReader::KeyReader(std::vector<KeyBinding> bindings, const CodePage& page)
    : bindings_(std::move(bindings)), trie_(1), page_(page) {
  for (std::size_t b = 0; b < bindings_.size(); ++b) {
    const std::string& sequence = bindings_[b].sequence;
    if (sequence.empty()) continue;
    int node = 0;
    for (const char ch : sequence) {
      const auto byte = static_cast<unsigned char>(ch);
      int next = -1;
      for (const auto& [child_byte, child] : trie_[node].children) {
        if (child_byte == byte) next = child;
      }
      if (next < 0) {
        next = static_cast<int>(trie_.size());
        trie_[node].children.emplace_back(byte, next);
        trie_.emplace_back();
      }
      node = next;
    }
    if (trie_[node].binding < 0) trie_[node].binding = static_cast<int>(b);
  }
}

void KeyReader::Take(std::string_view bytes, std::int64_t now_ms) {
  Settle(now_ms);
  input_.append(bytes);
  last_byte_ms_ = now_ms;
  Run(false);
}

void KeyReader::Settle(std::int64_t now_ms) {
  const std::optional<std::int64_t> time = SettleTime();
  if (time && now_ms >= *time) Run(true);
}

std::optional<std::int64_t> KeyReader::SettleTime() const {
  const bool held = state_ == State::kGround ? pos_ < input_.size() : state_ != State::kPaste;
  if (!held) return std::nullopt;
  return last_byte_ms_ + kEscapeDelayMs;
}

// Reads input_ from pos_ as far as it goes; `quiet`: no byte is coming any more, so what is held
// is complete.
void KeyReader::Run(bool quiet) {
  for (;;) {
    if (state_ != State::kGround) {
      if (!ReadSequence(quiet)) break;
      continue;
    }
    if (pos_ == input_.size()) break;
    const Unit unit = ParseUnit(pos_, quiet);
    if (unit.kind == Unit::Kind::kIncomplete) break;
    if (unit.kind == Unit::Kind::kChar && unit.code == kEsc) {
      // Esc alone, with Alt on the key after it, or before a sequence, which then has Alt too.
      std::size_t length = 1;
      DecodedKey key = kEscKey;
      if (pos_ + 1 < input_.size()) {
        const Unit next = ParseUnit(pos_ + 1, quiet);
        if (next.kind == Unit::Kind::kIncomplete) break;
        if (next.kind == Unit::Kind::kSequence) {
          state_ = next.sequence;
          csi_ = next.csi;
          key = {};
          length += next.length;
        } else if (next.kind != Unit::Kind::kInvalid) {
          const DecodedKey alt = DecodeAltKey(InputOf(next), page_);
          // A break or a resize is no key to combine: Esc stands alone, the input follows.
          if (alt.action == DecodedKey::Action::kBytes) {
            key = alt;
            length += next.length;
          }
        }
      }
      Emit(key);
      pos_ += length;
      continue;
    }
    switch (unit.kind) {
      case Unit::Kind::kKey:
      case Unit::Kind::kChar:
        Emit(DecodeKey(InputOf(unit), page_));
        break;
      case Unit::Kind::kSequence:
        state_ = unit.sequence;
        csi_ = unit.csi;
        break;
      default:
        break;  // no character: dropped
    }
    pos_ += unit.length;
  }
  input_.erase(0, pos_);
  pos_ = 0;
}

// Reads on in the sequence begun: true once it has ended (state_ is kGround again), false when
// the input is read to its end and a coming byte may continue it. A `quiet` end of input ends
// every sequence but a paste.
bool KeyReader::ReadSequence(bool quiet) {
  const std::size_t size = input_.size();
  auto end = [this](State next) {
    state_ = next;
    started_ = false;
    parameters_.clear();
    intermediates_ = false;
    return true;
  };
  while (pos_ < size) {
    const auto c = static_cast<unsigned char>(input_[pos_]);
    switch (state_) {
      case State::kPaste:
        if (paste_end_seen_ == 0) {
          // What is pasted is skipped at memory speed, up to an Esc that may begin the end.
          const void* esc = std::memchr(input_.data() + pos_, kEsc, size - pos_);
          pos_ = esc == nullptr
                     ? size
                     : static_cast<std::size_t>(static_cast<const char*>(esc) - input_.data()) + 1;
          if (esc != nullptr) paste_end_seen_ = 1;
          continue;
        }
        ++pos_;
        if (c == static_cast<unsigned char>(kPasteEnd[paste_end_seen_])) {
          if (++paste_end_seen_ == kPasteEnd.size()) {
            paste_end_seen_ = 0;
            return end(State::kGround);
          }
        } else {
          paste_end_seen_ = c == kEsc ? 1 : 0;
        }
        continue;
      case State::kControl:
        if (!started_ && csi_ && c == 'M') {  // ESC [ M: an X10 mouse report, three bytes follow
          ++pos_;
          mouse_left_ = 3;
          state_ = State::kMouse;
          continue;
        }
        started_ = true;
        if (IsParameterByte(c)) {
          if (parameters_.size() < kParametersKept) parameters_ += static_cast<char>(c);
          ++pos_;
          continue;
        }
        if (IsIntermediateByte(c)) {
          intermediates_ = true;
          ++pos_;
          continue;
        }
        if (IsFinalByte(c)) {
          ++pos_;
          const bool paste =
              csi_ && c == '~' && !intermediates_ && parameters_ == kPasteStartParameters;
          return end(paste ? State::kPaste : State::kGround);
        }
        return end(State::kGround);  // a byte no control sequence holds: it is read afresh
      case State::kString:
        if (c == kBel) {
          ++pos_;
          return end(State::kGround);
        }
        if (c == kEsc) {
          // ESC \ ends the string; any other Esc ends it too and begins input of its own.
          if (pos_ + 1 == size) {
            if (!quiet) return false;
            ++pos_;
          } else if (input_[pos_ + 1] == '\\') {
            pos_ += 2;
          }
          return end(State::kGround);
        }
        ++pos_;
        continue;
      case State::kMouse:
        ++pos_;
        if (--mouse_left_ == 0) return end(State::kGround);
        continue;
      case State::kGround:
        return true;
    }
  }
  if (quiet && state_ != State::kPaste) return end(State::kGround);
  return false;
}

KeyReader::Unit KeyReader::ParseUnit(std::size_t pos, bool quiet) const {
  using Kind = Unit::Kind;
  const std::size_t size = input_.size();
  // A key of the bindings: the first whose bytes have all come.
  int node = 0;
  for (std::size_t i = pos;; ++i) {
    if (i == size) {
      if (!quiet) return {};
      break;
    }
    int next = -1;
    for (const auto& [byte, child] : trie_[static_cast<std::size_t>(node)].children) {
      if (byte == static_cast<unsigned char>(input_[i])) next = child;
    }
    if (next < 0) break;
    node = next;
    const int binding = trie_[static_cast<std::size_t>(node)].binding;
    if (binding >= 0) return {Kind::kKey, i - pos + 1, binding};
  }

  const auto byte = static_cast<unsigned char>(input_[pos]);
  if (byte == kEsc) {
    Unit alone{Kind::kChar, 1};
    alone.code = kEsc;
    if (pos + 1 == size) return quiet ? alone : Unit{};
    const char introducer = input_[pos + 1];
    Unit sequence{Kind::kSequence, 2};
    if (introducer == '[' || introducer == 'O') {
      sequence.sequence = State::kControl;
      sequence.csi = introducer == '[';
    } else if (introducer == ']' || introducer == 'P' || introducer == '_' || introducer == '^' ||
               introducer == 'X') {
      sequence.sequence = State::kString;
    } else {
      return alone;
    }
    // The introducer alone, with nothing after it within the escape delay, is an Alt key.
    if (pos + 2 == size) return quiet ? alone : Unit{};
    const auto after = static_cast<unsigned char>(input_[pos + 2]);
    if (sequence.sequence == State::kControl && (after < 0x20 || after > 0x7E)) return alone;
    return sequence;
  }

  // A character in UTF-8.
  const Utf8Decoded decoded = DecodeUtf8(std::string_view(input_).substr(pos));
  switch (decoded.status) {
    case Utf8Decoded::Status::kOk: {
      Unit unit{Kind::kChar, decoded.length};
      unit.code = decoded.code_point;
      return unit;
    }
    case Utf8Decoded::Status::kTruncated:
      if (!quiet) return {};
      break;
    case Utf8Decoded::Status::kInvalid:
      break;
  }
  return {Kind::kInvalid, decoded.length};
}

CursesInput KeyReader::InputOf(const Unit& unit) const {
  if (unit.kind != Unit::Kind::kKey) return {false, unit.code};
  const KeyBinding& binding = bindings_[static_cast<std::size_t>(unit.binding)];
  return {true, static_cast<std::uint32_t>(binding.code), binding.name};
}

void KeyReader::Emit(const DecodedKey& key) {
  if (key.action == DecodedKey::Action::kBreak) {
    break_typed_ = true;
  } else if (key.action == DecodedKey::Action::kBytes && key.count > 0) {
    buffer_.Put(key);
  }
}

}  // namespace tapir::platform
