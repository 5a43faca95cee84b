#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "langdata/alphabet.hpp"
#include "platform/ports.hpp"
#include "platform/short_string.hpp"

namespace tapir::langdata {

// The letters a line may hold, by alphabet position. The space (position 0) always belongs: it
// separates the words. Default-constructed, the set holds every letter.
class LetterSet {
 public:
  LetterSet() = default;
  // The space and the given positions only.
  static LetterSet Only(std::initializer_list<unsigned> positions);

  void Add(unsigned position) { excluded_.reset(position); }
  void Remove(unsigned position) {
    if (position != 0) excluded_.set(position);
  }
  bool Contains(unsigned position) const { return !excluded_.test(position); }
  // Whether every position below n belongs.
  bool HoldsAll(unsigned n) const;

 private:
  std::bitset<kMaxLetters + 1> excluded_;
};

// The counts of the shorter contexts the back-off sums from the table (the letters after the
// last two positions, after the last one, after none), each summed once and kept for the run:
// the table does not change while it runs. Keyed by the context's stride in the file and its
// first context.
using ShorterContextCounts = std::unordered_map<std::uint64_t, std::vector<std::int64_t>>;

// The generator's state for the whole run: the last three alphabet positions, oldest first, and
// the back-off's sums.
struct GeneratorState {
  std::array<std::uint8_t, 3> Context{};
  bool FirstCall = true;
  ShorterContextCounts Shorter;
};

// What the lines of a run are composed from.
struct FourGramSource {
  platform::FileService& files;
  std::string table_file;  // LANGUAGE.gl4, opened and closed for every line
  const Alphabet& alphabet;
  platform::RandomSource& random;
};

// What one line is composed with.
struct LineRequest {
  std::uint16_t length;
  // A letter missed t times in the line just typed weighs 7 t + 1 (in 16 bits) times its count.
  const ErrorTally& errors;
  LetterSet letters{};
};

// Why a line could not be composed; the caller tells the user and ends the program (status 1).
enum class GeneratorFailure {
  kTableNotOpened,    // the table cannot be opened
  kTableTooShort,     // a record the walk needs cannot be read in full (short file, read error)
  kNoPositiveCount,   // no context gives a letter of the set: the table gives no text
  kNoReachableCount,  // some do, but no context the walk can lead to from here does
};

struct GeneratedLine {
  ShortString text;  // empty when the line failed
  std::optional<GeneratorFailure> failure;
};

// Consecutive contexts without a letter after which the whole table is scanned once, to settle
// whether it can give any text at all.
inline constexpr std::uint32_t kMaxEmptyContexts = 100000;

// Composes a line of request.length letters, walking the table from the state's context: each
// letter is drawn with a probability proportional to its weighted count after the last three
// positions. A context with no positive total gives no letter; the context moves on by a
// position drawn uniformly from the set (the fallback), and the walk tries again. A table that
// gives letters only rarely is composed from, however slowly; one from which no letter can ever
// come is a failure. Beyond 255 letters the line stores nothing more but the walk goes on.
//
// A set that leaves letters out never yields one of them, not even into the context: their
// weight is 0, and the fallbacks and the first call's context are drawn from the set. Where a
// context has no positive total over the set, the walk backs off to the shorter contexts summed
// from the same table: the last two positions, then the last one, then none (the letters'
// frequencies); in these sums a count below 0 counts as 0 and a sum stops at 2^31 - 1. Only when
// none of them has a positive total either does the context move by the fallback. With every letter
// in the set there is no back-off: each letter costs one read of one context's records.
//
// A close that fails is the fatal I/O error stop; between contexts a requested stop is honoured
// (ProgramExit with its status).
[[nodiscard]] GeneratedLine GenerateLine(const FourGramSource& source, const LineRequest& request,
                                         GeneratorState& state);

// How often each position follows a context in the table (the letters' frequencies in the text it
// was counted from), by alphabet position, the space's at 0: the sum over every context, a count
// below 0 as 0, each sum at most 2^31 - 1. Nothing when the table cannot be opened or is short.
std::optional<std::vector<std::int64_t>> TableLetterCounts(platform::FileService& files,
                                                           const std::string& table_file,
                                                           const Alphabet& alphabet);

}  // namespace tapir::langdata
