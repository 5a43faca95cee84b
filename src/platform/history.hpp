#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tapir::platform {

// A moment as the practice history keeps it: Unix time in milliseconds (UTC) and the local
// time's offset from UTC in minutes at that moment.
struct HistoryTime {
  std::int64_t UnixMilliseconds = 0;
  std::int32_t OffsetMinutes = 0;
};

// What a session is recorded with when it starts.
struct HistorySession {
  HistoryTime Start;
  std::string Language;       // the language's name as given on the command line
  std::string AlphabetTitle;  // the alphabet's title, UTF-8
  std::string Layout;         // the keyboard layout in use
  std::string ProgramVersion;
};

// One key of a line, in the order typed. A right key advances to the next awaited letter; a
// wrong one keeps it awaited.
struct HistoryKey {
  char32_t Expected = 0;                   // the letter awaited
  std::optional<char32_t> Typed;           // the character typed instead, for a wrong key
  bool Timed = false;                      // its wait counts in the line's statistics
  std::uint32_t WaitTicks = 0;             // the wait before it in timer ticks
  std::uint32_t WaitMicroseconds = 0;      // the same wait on the monotonic clock
  std::optional<std::int32_t> BeatOffsetMicroseconds;  // from the nearest beat, metronome on

  bool operator==(const HistoryKey&) const = default;
};

// One line as it ended: typed to its end, or left by Esc (unfinished: its keys count in the key
// statistics, its figures do not).
struct HistoryLine {
  HistoryTime End;
  std::string Text;  // the practice line, UTF-8
  bool Finished = false;
  std::uint32_t Characters = 0;       // right keys
  std::uint32_t Errors = 0;           // wrong keys
  std::optional<std::int32_t> Speed;  // characters a minute, as the panel showed it
  std::optional<std::int32_t> Rhythm; // unevenness in per cent, as the panel showed it
  double Seconds = 0;                 // the sum of the line's timed waits
  std::int64_t Ticks = 0;             // the same waits in ticks
  bool MetronomeOn = false;
  std::int32_t MetronomeTempo = 0;
  std::vector<HistoryKey> Keys;
};

// Where the practice history goes. Each call is one transaction; a failure is told by the
// result and leaves the store unusable for the rest of the run, never the trainer stopped.
class HistoryStore {
 public:
  virtual ~HistoryStore() = default;
  virtual bool BeginSession(const HistorySession& session) = 0;
  virtual bool RecordLine(const HistoryLine& line) = 0;
  virtual bool EndSession(HistoryTime end) = 0;
};

// The keys of a line packed into one blob, as the database keeps them. Per key, in unsigned
// LEB128 varints: flags (bit 0 wrong, bit 1 timed, bit 2 beat offset present), the awaited code
// point, the typed code point when wrong, the wait in ticks, the wait in microseconds, and the
// beat offset zigzag-encoded when present. The blob starts with a format byte, 1.
std::vector<std::uint8_t> EncodeHistoryKeys(std::span<const HistoryKey> keys);

// The keys back from a blob; nothing for a blob that is not one (a wrong format byte, a varint
// cut short or too long, a value out of range, bits left over).
std::optional<std::vector<HistoryKey>> DecodeHistoryKeys(std::span<const std::uint8_t> blob);

// The same into `keys`, whose room is kept from call to call (for reading many lines); false for
// a blob that is not one, `keys` then holding what came before the fault.
bool DecodeHistoryKeysInto(std::span<const std::uint8_t> blob, std::vector<HistoryKey>& keys);

}  // namespace tapir::platform
