#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.hpp"
#include "platform/terminal/key_decoder.hpp"

// The bytes a terminal sends, turned into the DOS key stream, and the keys waiting to be read.
// Nothing here reads the terminal or calls curses, so it is tested directly.
namespace tapir::platform {

// The keys waiting to be read, bounded as the PC's keyboard buffer was: behind a wait that holds
// the program up (a beep, a warning) at most kHeldUpSize keys wait, and a key that does not fit
// is dropped. A typist never fills it; a flood of input (keys sent faster than the program takes
// them, as a paste without its markers is) fills it at once and is dropped from there on. While
// the program takes the keys as they come, a burst of up to kSize is read ahead, since a terminal
// delivers keys in bursts that the PC's keyboard never did (a line sent in one write, keys bunched
// by a slow link). Esc is the way out, so it is not dropped: arriving in a flood (keys have been
// dropped since the buffer was last empty, or would be now) it takes the place of every key
// waiting, and is read next.
class KeyBuffer {
 public:
  // The PC BIOS's buffer held 15 keys.
  static constexpr std::size_t kHeldUpSize = 15;
  // More than three practice lines: a burst beyond it is no typing.
  static constexpr std::size_t kSize = 256;

  // Sets how many keys may wait, kHeldUpSize or kSize; keys beyond a lower limit are dropped.
  void Limit(std::size_t limit);
  // Adds a key at the end; one that does not fit is dropped (but Esc, see above).
  void Put(const DecodedKey& key);
  std::optional<DecodedKey> Take();
  bool Empty() const { return count_ == 0; }
  std::size_t Size() const { return count_; }

 private:
  std::array<DecodedKey, kSize> keys_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::size_t limit_ = kSize;
  bool flooded_ = false;  // a key was dropped since the buffer was last empty
};

// A key the terminal's description names: the bytes it sends and the curses key code it stands
// for, with the extended capability's name for a code beyond the standard ones ("kUP5").
struct KeyBinding {
  std::string sequence;
  int code = 0;
  std::string name;
};

// Reads the terminal's bytes as keys, in the order they come, into its KeyBuffer:
// - a key of the bindings, matched as curses matches them (the first binding whose bytes have all
//   come wins), decoded by DecodeKey; characters in UTF-8, each taken in the code page;
// - Esc followed within the escape delay by a key or a character: that key with Alt
//   (DecodeAltKey); Esc with nothing after it: Esc;
// - an escape sequence that no binding names is read whole and dropped, however long it is: a
//   control sequence (ESC [ or ESC O, parameter and intermediate bytes, a final byte; also with an
//   Esc before it, as Alt sends it), an X10 mouse report (ESC [ M and three bytes), a control
//   string (ESC ], ESC P, ESC _, ESC ^ or ESC X up to BEL or ESC \);
// - a bracketed paste, ESC [ 200 ~ up to ESC [ 201 ~, is dropped with all it holds: pasting is no
//   typing.
// A sequence is the bytes that come without a pause as long as the escape delay: the terminal
// sends one in one write, so its bytes arrive together, or split across reads close after each
// other. Alt+[ is thus ESC [ with no byte within the escape delay after it, and ESC [ followed at
// once by a byte that can continue a control sequence begins one. A pause inside a sequence ends
// it, dropped, except in a paste, which only its end marker ends.
class KeyReader {
 public:
  // How long a sequence begun may wait for its next byte.
  static constexpr std::int64_t kEscapeDelayMs = 25;

  KeyReader(std::vector<KeyBinding> bindings, const CodePage& page = kCodePage437);

  // Reads bytes that arrived at now_ms (a steady clock's milliseconds). Input held from before
  // that has waited the escape delay by then is first read as complete.
  void Take(std::string_view bytes, std::int64_t now_ms);
  // Reads the input held as complete once it has waited the escape delay by now_ms.
  void Settle(std::int64_t now_ms);
  // When input is held that a coming byte may still continue: the time by which Settle reads it
  // as complete.
  std::optional<std::int64_t> SettleTime() const;

  // The bytes held for input not yet complete: a few, never more than the longest key's bytes
  // and two, however long a sequence or a paste is.
  std::size_t HeldBytes() const { return input_.size() - pos_; }

  KeyBuffer& Buffer() { return buffer_; }
  // True once the break byte (Ctrl-C) came as a key.
  bool BreakTyped() const { return break_typed_; }

 private:
  enum class State { kGround, kControl, kString, kMouse, kPaste };
  struct Unit;
  struct Node {
    std::vector<std::pair<unsigned char, int>> children;
    int binding = -1;
  };

  void Run(bool quiet);
  bool ReadSequence(bool quiet);
  Unit ParseUnit(std::size_t pos, bool quiet) const;
  void Emit(const DecodedKey& key);
  CursesInput InputOf(const Unit& unit) const;

  std::vector<KeyBinding> bindings_;
  std::vector<Node> trie_;  // trie_[0] is the root
  const CodePage& page_;
  KeyBuffer buffer_;
  bool break_typed_ = false;

  std::string input_;    // bytes come and not yet read; a few at most between calls
  std::size_t pos_ = 0;  // how far input_ is read
  std::int64_t last_byte_ms_ = 0;
  State state_ = State::kGround;
  // Of a control sequence: whether it is ESC [, whether a byte followed the introducer yet, its
  // first parameter bytes, and whether it had intermediate bytes.
  bool csi_ = false;
  bool started_ = false;
  std::string parameters_;
  bool intermediates_ = false;
  int mouse_left_ = 0;              // bytes of an X10 mouse report still to come
  std::size_t paste_end_seen_ = 0;  // bytes of the paste's end marker matched so far
};

}  // namespace tapir::platform
