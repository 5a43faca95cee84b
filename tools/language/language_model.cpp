/*
 * Turns a text stream into letter counts and a table of four-position windows, then measures how
 * wordlike the text composed from that table is. Every way of pushing text into the counter ends
 * in CountPositions, which works on alphabet positions with runs of blanks already made one and
 * keeps its place between calls in carry_. Counts lie split between low_counts_ and table_.counts
 * until TakeTable adds the two, so the table is complete only after that call. Pieces counted by
 * separate counters need AddTable for their sums and JoinPieces for the windows across their ends.
 */
#include "language/language_model.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "langdata/alphabet.hpp"
#include "langdata/fourgram_format.hpp"
#include "langdata/generator.hpp"
#include "platform/std_random.hpp"

namespace tapir::tools {

namespace {

// A table's bytes served as the one file there is, so that the generator composes from the
// table exactly as from the file written.
class TableFile : public platform::File {
 public:
  explicit TableFile(const std::string& bytes) : bytes_(bytes) {}
  int Read(void* data, std::size_t size, std::size_t& got) override {
    ReadAt(position_, data, size, got);
    position_ += got;
    return 0;
  }
  int ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    // At or past the end, got is 0 and the status still 0. Testing the offset first also keeps the
    // subtraction from wrapping.
    got = offset < bytes_.size() ? std::min<std::size_t>(size, bytes_.size() - offset) : 0;
    if (got > 0) std::memcpy(data, bytes_.data() + offset, got);
    return 0;
  }
  int Close() override { return 0; }

 private:
  // Borrowed from the TableFiles that opened this file, which must outlive it.
  const std::string& bytes_;
  std::uint64_t position_ = 0;
};

class TableFiles : public platform::FileService {
 public:
  explicit TableFiles(std::string bytes) : bytes_(std::move(bytes)) {}
  // The name is not looked at: any path opens the same table, each time with a position of its
  // own.
  int Open(const std::string&, std::unique_ptr<platform::File>& file) override {
    file = std::make_unique<TableFile>(bytes_);
    return 0;
  }
  std::vector<std::string> FilesIn(const std::string&) override { return {}; }

 private:
  std::string bytes_;
};

// The byte that stands for a letter's position in composed lines: above every ASCII character,
// so that none is taken for the space.
constexpr std::uint8_t kFirstLetterByte = 0x80;

}  // namespace

void CountLetters(std::u32string_view stream, LetterCounts& counts) {
  for (char32_t c : stream) {
    if (c != U' ') ++counts[c];
  }
}

void LetterTally::AddTo(LetterCounts& counts) const {
  for (char32_t c = 0; c < kLow; ++c) {
    // Letters not seen get no entry; a zero count would pass MostFrequentLetters when min_share is
    // 0.
    if (low_[c] != 0) counts[c] += low_[c];
  }
  for (const auto& [letter, n] : high_) counts[letter] += n;
}

std::u32string MostFrequentLetters(const LetterCounts& counts, std::size_t count,
                                   double min_share) {
  std::uint64_t all = 0;
  for (const auto& [letter, n] : counts) all += n;
  std::vector<std::pair<std::uint64_t, char32_t>> by_frequency;
  for (const auto& [letter, n] : counts) {
    // The share is of all letters counted, also those then left out: of 10000 letters, a min_share
    // of 0.0005 asks for about 5.
    if (static_cast<double>(n) >= min_share * static_cast<double>(all)) {
      by_frequency.push_back({n, letter});
    }
  }
  // The map gives the letters in code point order and the stable sort keeps that among equals: of
  // a:5, b:3, c:3 with count 2, a and b stay.
  std::stable_sort(by_frequency.begin(), by_frequency.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  if (count != 0 && by_frequency.size() > count) by_frequency.resize(count);
  std::u32string letters;
  for (const auto& entry : by_frequency) letters.push_back(entry.second);
  std::sort(letters.begin(), letters.end());
  return letters;
}

std::uint64_t FourGramTable::ContextsSeen() const {
  std::uint64_t seen = 0;
  for (std::uint32_t context = 0; context < langdata::fourgram::ContextCount(n); ++context) {
    for (unsigned x = 0; x < n; ++x) {
      if (counts[langdata::fourgram::RecordNumber(n, context, x)] != 0) {
        ++seen;
        break;
      }
    }
  }
  return seen;
}

std::string FourGramTable::Bytes() const {
  namespace fourgram = langdata::fourgram;
  std::string bytes = fourgram::ZeroTable(n);
  for (std::uint32_t r = 0; r < fourgram::RecordCount(n); ++r) {
    // The cast loses nothing as long as counts stay within kMaxCount, the largest signed 32-bit
    // value, where counting, adding and joining all stop.
    fourgram::EncodeCount(static_cast<std::int32_t>(counts[r]), &bytes[fourgram::RecordOffset(r)]);
  }
  return bytes;
}

FourGramCounter::FourGramCounter(std::u32string_view alphabet, CountCarry carry)
    : alphabet_(alphabet), direct_(kDirect, 0), carry_(carry) {
  table_.n = langdata::fourgram::Positions(static_cast<unsigned>(alphabet.size()));
  table_.counts.assign(langdata::fourgram::RecordCount(table_.n), 0);
  low_counts_.assign(table_.counts.size(), 0);
  // The first place of each letter, as the alphabet's order gives it.
  for (std::size_t i = alphabet.size(); i-- > 0;) {
    // Going backwards lets the earlier place overwrite a later one: in "aba", a is set to 3, then
    // to 1. Letters from kDirect up are left to PositionOf's search.
    if (alphabet[i] < kDirect && alphabet[i] != U' ') {
      direct_[alphabet[i]] = static_cast<std::uint8_t>(i + 1);
    }
  }
}

void FourGramCounter::Push(std::u32string_view piece) {
  std::uint8_t positions[256];
  while (!piece.empty()) {
    const std::size_t count = std::min(piece.size(), sizeof positions);
    for (std::size_t i = 0; i < count; ++i) positions[i] = PositionOf(piece[i]);
    PushPositions(positions, count);
    piece.remove_prefix(count);
  }
}

void FourGramCounter::PushPositions(const std::uint8_t* positions, std::size_t count) {
  // The runs of blanks made one, without a branch on each position.
  kept_.resize(count);
  std::uint8_t* const kept = kept_.data();
  // Only a copy: CountPositions updates the carried flag. If every position is dropped, that flag
  // was already true and rightly stays so.
  bool after_blank = carry_.after_blank;
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t position = positions[i];
    // Each position is written, but size moves on only past one that is kept, so the next
    // overwrites a dropped blank: 1 0 0 2 becomes 1 0 2.
    kept[size] = position;
    size += static_cast<std::size_t>(position != 0 || !after_blank);
    after_blank = position == 0;
  }
  CountPositions(kept, size);
}

void FourGramCounter::PushSingleBlanks(const std::uint8_t* positions, std::size_t count) {
  // Only the first position can repeat a blank, the one that ended the push before.
  if (count > 0 && positions[0] == 0 && carry_.after_blank) {
    ++positions;
    --count;
  }
  CountPositions(positions, count);
}

void FourGramCounter::CountPositions(const std::uint8_t* positions, std::size_t size) {
  if (size == 0) return;
  carry_.after_blank = positions[size - 1] == 0;
  // The state in locals, so that the table's stores cannot be taken to change it.
  const std::uint32_t n = table_.n;
  std::uint32_t* const counts = table_.counts.data();
  std::uint32_t a = carry_.context[0];
  std::uint32_t b = carry_.context[1];
  std::uint32_t c = carry_.context[2];
  std::uint64_t letters = 0;
  std::size_t i = 0;
  // The first three positions complete no window; they fill the context and are kept in head_ for
  // JoinPieces.
  for (; i < size && carry_.filled < 3; ++i) {
    letters += positions[i] != 0;
    head_[static_cast<std::size_t>(carry_.filled++)] = positions[i];
    a = b;
    b = c;
    c = positions[i];
  }
  // The records' numbers first, so that each can be fetched a few windows before it is counted:
  // the table is larger than the processor's nearer caches.
  const std::size_t windows = size - i;
  table_.windows += windows;
  records_.resize(windows);
  std::uint32_t* const records = records_.data();
  for (std::size_t w = 0; w < windows; ++w, ++i) {
    const std::uint32_t position = positions[i];
    letters += position != 0;
    // The window read as a four-digit number in base n: with n = 4, positions 1 0 2 3 give 75.
    records[w] = ((a * n + b) * n + c) * n + position;
    a = b;
    b = c;
    c = position;
  }
  table_.letters += letters;
  carry_.context = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                    static_cast<std::uint8_t>(c)};
  std::uint8_t* const low = low_counts_.data();
  constexpr std::size_t kAhead = 16;
  for (std::size_t w = 0; w < windows; ++w) {
    if (w + kAhead < windows) __builtin_prefetch(&low[records[w + kAhead]], 1, 3);
    const std::uint32_t r = records[w];
    // A low byte wrapping to 0 stands for 256 windows, moved to the wide count: 300 occurrences
    // leave 256 there and 44 here.
    if (++low[r] == 0) counts[r] = counts[r] > kMaxCount - 256 ? kMaxCount : counts[r] + 256;
  }
}

// Adds the two parts of each count, such as 256 + 44. It empties low_counts_ and moves table_ out,
// so no window may be counted afterwards.
FourGramTable FourGramCounter::TakeTable() {
  for (std::size_t r = 0; r < low_counts_.size(); ++r) {
    table_.counts[r] = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{table_.counts[r]} + low_counts_[r], kMaxCount));
  }
  low_counts_.clear();
  return std::move(table_);
}

// Both tables must have the same n: records are added by number, and the size of `into` sets the
// loop.
void AddTable(FourGramTable& into, const FourGramTable& from) {
  for (std::size_t r = 0; r < into.counts.size(); ++r) {
    const std::uint64_t sum = std::uint64_t{into.counts[r]} + from.counts[r];
    into.counts[r] =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, FourGramCounter::kMaxCount));
  }
  into.letters += from.letters;
  into.windows += from.windows;
}

// Adds counts and windows but no letters, since each counter has already tallied those of its
// head. For pieces "ab" and "cd", the first leaves two positions filled, c makes three, and d
// completes the window abcd.
void JoinPieces(FourGramTable& table, const std::vector<PieceEnds>& pieces) {
  CountCarry carry;
  for (const PieceEnds& piece : pieces) {
    // The windows ending in the piece's first positions, from the positions before it. A blank
    // that opens the piece is the one that ended the piece before, when that one did.
    CountCarry at = carry;
    for (int k = 0; k < piece.end.filled; ++k) {
      const std::uint8_t position = piece.head[static_cast<std::size_t>(k)];
      if (position == 0) {
        // This blank is already the last position of the context, so neither the context nor
        // filled may move.
        if (at.after_blank) continue;
        at.after_blank = true;
      } else {
        at.after_blank = false;
      }
      if (at.filled == 3) {
        const std::uint32_t n = table.n;
        const std::uint32_t r =
            ((at.context[0] * n + at.context[1]) * n + at.context[2]) * n + position;
        if (table.counts[r] < FourGramCounter::kMaxCount) ++table.counts[r];
        ++table.windows;
      } else {
        ++at.filled;
      }
      at.context = {at.context[1], at.context[2], position};
    }
    // Three positions of its own settle the context after a piece; a shorter one still leans on
    // what came before, which `at` holds.
    carry = piece.end.filled == 3 ? piece.end : at;
  }
}

FourGramTable CountFourGrams(std::u32string_view stream, std::u32string_view alphabet) {
  FourGramCounter counter(alphabet);
  counter.Push(stream);
  return counter.TakeTable();
}

double ComposedWordShare(const FourGramTable& table, std::u32string_view alphabet,
                         const std::unordered_set<std::u32string>& words, std::size_t& composed) {
  TableFiles files(table.Bytes());
  langdata::Alphabet letters;
  letters.Count = static_cast<std::uint8_t>(alphabet.size());
  letters.Letters[0].Letter = ' ';
  for (std::size_t p = 1; p <= alphabet.size(); ++p) {
    // Position p becomes byte 0x80 + p, and reading back takes 0x81 to alphabet[0]. The sum fits a
    // byte up to p = 127.
    letters.Letters[p].Letter = static_cast<std::uint8_t>(kFirstLetterByte + p);
  }
  // With a constant seed, equal tables, alphabets and word lists give equal shares.
  platform::StdRandom random([] { return std::uint64_t{20240601}; });
  const langdata::ErrorTally no_errors{};
  langdata::GeneratorState state;
  const langdata::FourGramSource source{
      .files = files, .table_file = "table.gl4", .alphabet = letters, .random = random};
  std::size_t known = 0;
  composed = 0;
  for (int line = 0; line < 50; ++line) {
    const langdata::GeneratedLine generated =
        langdata::GenerateLine(source, {.length = 80, .errors = no_errors}, state);
    if (generated.failure) break;  // a table without text composes no words
    std::u32string text;
    for (const char byte : generated.text.view()) {
      const auto value = static_cast<std::uint8_t>(byte);
      text.push_back(value == ' ' ? U' ' : alphabet[value - kFirstLetterByte - 1]);
    }
    std::vector<std::u32string> line_words;
    std::size_t start = 0;
    while (start < text.size()) {
      // After the last blank, find gives npos and min makes it the text's end; start then lies
      // past the end and the loop stops.
      const std::size_t end = std::min(text.find(U' ', start), text.size());
      if (end > start) line_words.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // Written as k + 1 < size because size - 1 would wrap on a line without words. Lines of one or
    // two words add nothing.
    for (std::size_t k = 1; k + 1 < line_words.size(); ++k) {
      ++composed;
      if (words.count(line_words[k]) > 0) ++known;
    }
  }
  // A share of 0.0 with composed at 0 means there was nothing to judge, not that every word was
  // unknown.
  return composed == 0 ? 0.0 : static_cast<double>(known) / static_cast<double>(composed);
}

}  // namespace tapir::tools
