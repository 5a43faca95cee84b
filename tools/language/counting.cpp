#include "language/counting.hpp"

#include <sched.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "language/failure.hpp"
#include "language/files.hpp"
#include "language/letters.hpp"
#include "language/text_input.hpp"
#include "language/wiki_text.hpp"
#include "platform/utf8.hpp"

namespace tapir::tools {

namespace {

constexpr char32_t kFolded = 0x3000;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// What the reader makes of a character of a plain line: the lower-case letter, or the blank for
// a separator; a table for the characters below kFolded.
class Folding {
 public:
  explicit Folding(std::u32string extra) : extra_(std::move(extra)), low_(kFolded) {
    for (char32_t c = 0; c < kFolded; ++c) low_[c] = Slow(c);
  }
  char32_t operator()(char32_t c) const { return c < kFolded ? low_[c] : Slow(c); }

 private:
  char32_t Slow(char32_t c) const {
    const char32_t lower = LowerCase(c);
    const bool letter =
        lower != U' ' && (IsLetter(lower) || extra_.find(lower) != std::u32string::npos);
    return letter ? lower : U' ';
  }
  std::u32string extra_;
  std::vector<char32_t> low_;
};

// A run of whole lines of one input, and the reader's state at its start.
struct Piece {
  std::size_t sequence = 0;
  std::size_t input = 0;
  TextFormat format = TextFormat::kPlain;
  RoffState roff;
  WikiState wiki;
  std::string bytes;
};

struct PieceResult {
  std::size_t sequence = 0;
  std::size_t input = 0;
  std::size_t lines = 0;
  PieceEnds ends;
  std::size_t bad_line = 0;  // 0: none
  std::size_t bad_column = 0;
};

// Calls on_line with each line of the bytes as ForEachLine splits them.
template <typename OnLine>
void SplitLines(std::string_view bytes, OnLine&& on_line) {
  for (std::size_t start = 0; start < bytes.size();) {
    const void* found = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
    const std::size_t end =
        found == nullptr ? bytes.size()
                         : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    std::string_view line = bytes.substr(start, end - start);
    if (found != nullptr && line.ends_with('\r')) line.remove_suffix(1);
    if (!on_line(line)) return;
    start = end + 1;
  }
}

// Takes a manual page's state over the lines of a piece, as the reader would: the blocks over
// its control lines, and with literals dropped the font over every line, since a \f escape
// in a text line holds on into the next.
void FollowRoff(std::string_view bytes, RoffState& roff) {
  SplitLines(bytes, [&](std::string_view line) {
    const bool control = !line.empty() && (line[0] == '.' || line[0] == '\'');
    if (!control && !roff.drop_literals) return true;
    std::size_t column = 0;
    const std::optional<std::u32string> decoded = DecodeLine(line, column);
    if (!decoded) return false;  // the piece's counter reports it
    StripRoffLine(*decoded, roff);
    return true;
  });
}

// The wiki dump's state after its header (the lines before the first page), which is the state
// after each page's end.
void FollowWikiHeader(std::string_view bytes, WikiState& wiki) {
  SplitLines(bytes, [&](std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string_view::npos && line.substr(start).starts_with("<page")) return false;
    std::size_t column = 0;
    const std::optional<std::u32string> decoded = DecodeLine(line, column);
    if (!decoded) return false;  // the piece's counter reports it
    CleanWikiLine(*decoded, wiki);
    return true;
  });
}

// Where a piece of `bytes` may end, from `from` on: after the last line of a whole page for a
// wiki dump (or, for a page longer than kLongestPage, after any line), else after the last line;
// npos when there is none.
constexpr std::size_t kLongestPage = 64u << 20;
std::size_t PieceEnd(std::string_view bytes, std::size_t from, TextFormat format) {
  const bool pages = format == TextFormat::kMediaWiki && bytes.size() <= kLongestPage;
  std::size_t end = bytes.size();  // the newlines before it are still to be looked at
  while (end > from) {
    const std::size_t newline = bytes.rfind('\n', end - 1);
    if (newline == std::string_view::npos || newline < from) return std::string_view::npos;
    if (!pages) return newline + 1;
    const std::size_t previous =
        newline == 0 ? std::string_view::npos : bytes.rfind('\n', newline - 1);
    const std::size_t begin = previous == std::string_view::npos ? 0 : previous + 1;
    if (IsWikiPageEnd(bytes.substr(begin, newline - begin))) return newline + 1;
    end = newline;
  }
  return std::string_view::npos;
}

// Where a line of more than `longest` bytes (with no line end among the first `longest`) is cut:
// after its last blank or tab among them, or else before the character that the longest bytes end
// in.
std::size_t LineCut(std::string_view line, std::size_t longest) {
  const std::size_t blank = line.substr(0, longest).find_last_of(" \t");
  if (blank != std::string_view::npos) return blank + 1;
  std::size_t cut = longest;
  while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// Counts pieces: the table's windows inside each (or the letters), into its own table.
class PieceCounter {
 public:
  PieceCounter(const CountSettings& settings, const Folding& fold)
      : settings_(settings), fold_(fold) {
    if (settings.alphabet) {
      counter_.emplace(*settings.alphabet);
      for (char32_t c = 0; c < 0x80; ++c) ascii_positions_[c] = counter_->PositionOf(fold(c));
    }
    const ReaderSettings& r = settings.reader;
    plain_settings_ =
        !r.drop_apostrophe_words && !r.prose_only && !r.drop_english_lines && !r.drop_names;
  }

  PieceResult Count(const Piece& piece) {
    PieceResult result;
    result.sequence = piece.sequence;
    result.input = piece.input;
    if (counter_) counter_->StartPiece();
    TextReader reader(settings_.reader,
                      {.format = piece.format, .roff = piece.roff, .wiki = piece.wiki});
    const bool plain = plain_settings_ && piece.format == TextFormat::kPlain;
    SplitLines(piece.bytes, [&](std::string_view line) {
      ++result.lines;
      std::size_t column = 0;
      const bool good = plain && std::memchr(line.data(), 8, line.size()) == nullptr
                            ? CountPlainLine(line, column)
                            : CountLine(reader, line, column);
      if (!good) {
        result.bad_line = result.lines;
        result.bad_column = column;
      }
      return good;
    });
    if (counter_) {
      Flush();
      result.ends = {.head = counter_->head(), .end = counter_->carry()};
    }
    return result;
  }

  std::optional<FourGramCounter>& counter() { return counter_; }
  const LetterTally& letters() const { return letters_; }

 private:
  // Positions gathered before they are counted, so that the counter works on long runs.
  static constexpr std::size_t kPushed = 1 << 15;

  // A character of the reduced stream.
  void Emit(char32_t c) {
    if (counter_) {
      positions_.push_back(counter_->PositionOf(c));
    } else if (c != U' ') {
      letters_.Add(c);
    }
  }
  // Counts the positions gathered, in their order (one of the two is empty).
  void Flush() {
    if (!counter_) return;
    counter_->PushPositions(positions_.data(), positions_.size());
    positions_.clear();
    counter_->PushSingleBlanks(single_blanks_.data(), single_blanks_.size());
    single_blanks_.clear();
  }

  // A plain line with no backspace: decoded and reduced as it is read.
  bool CountPlainLine(std::string_view line, std::size_t& column) {
    if (!counter_) {
      for (std::size_t i = 0; i < line.size();) {
        char32_t c = static_cast<unsigned char>(line[i]);
        std::size_t length = 1;
        if (c >= 0x80) {
          const platform::Utf8Decoded decoded = platform::DecodeUtf8(line.substr(i));
          if (decoded.status != platform::Utf8Decoded::Status::kOk) {
            column = i + 1;
            return false;
          }
          c = decoded.code_point;
          length = decoded.length;
        }
        const char32_t folded = fold_(c);
        if (folded != U' ') letters_.Add(folded);
        i += length;
      }
      return true;
    }
    // The positions are gathered with each run of blanks made one, without a branch on each.
    if (!positions_.empty()) Flush();
    const std::size_t before = single_blanks_.size();
    single_blanks_.resize(before + line.size() + 1);  // a position a byte at most, and the end
    std::uint8_t* const out = single_blanks_.data() + before;
    std::size_t size = 0;
    std::uint8_t last = before == 0 ? 1 : out[-1];
    const auto put = [&](std::uint8_t position) {
      out[size] = position;
      size += static_cast<std::size_t>(position != 0 || last != 0);
      last = position;
    };
    for (std::size_t i = 0; i < line.size();) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if (byte < 0x80) {
        put(ascii_positions_[byte]);
        ++i;
        continue;
      }
      const platform::Utf8Decoded decoded = platform::DecodeUtf8(line.substr(i));
      if (decoded.status != platform::Utf8Decoded::Status::kOk) {
        column = i + 1;
        single_blanks_.resize(before);
        return false;
      }
      put(counter_->PositionOf(fold_(decoded.code_point)));
      i += decoded.length;
    }
    put(0);
    single_blanks_.resize(before + size);
    if (single_blanks_.size() >= kPushed) Flush();
    return true;
  }

  bool CountLine(TextReader& reader, std::string_view line, std::size_t& column) {
    std::optional<std::u32string> decoded = DecodeLine(line, column);
    if (!decoded) return false;
    if (!single_blanks_.empty()) Flush();
    reduced_.clear();
    reader.PushLine(std::move(*decoded), reduced_);
    for (char32_t c : reduced_) Emit(c);
    if (positions_.size() >= kPushed) Flush();
    return true;
  }

  const CountSettings& settings_;
  const Folding& fold_;
  bool plain_settings_ = false;
  std::optional<FourGramCounter> counter_;
  LetterTally letters_;
  std::u32string reduced_;
  // The positions not yet counted: of the lines through the reader, or of the plain lines, whose
  // runs of blanks are already one; the one is counted before the other is added to.
  std::vector<std::uint8_t> positions_;
  std::vector<std::uint8_t> single_blanks_;
  std::array<std::uint8_t, 0x80> ascii_positions_{};
};

// The pieces waiting for a counter, at most `capacity` of them, and the results.
class PieceQueue {
 public:
  explicit PieceQueue(std::size_t capacity) : capacity_(capacity) {}

  void Put(Piece&& piece) {
    std::unique_lock lock(mutex_);
    can_put_.wait(lock, [&] { return pieces_.size() < capacity_; });
    pieces_.push_back(std::move(piece));
    can_take_.notify_one();
  }
  // False when the queue is closed and empty.
  bool Take(Piece& piece) {
    std::unique_lock lock(mutex_);
    can_take_.wait(lock, [&] { return !pieces_.empty() || closed_; });
    if (pieces_.empty()) return false;
    piece = std::move(pieces_.front());
    pieces_.pop_front();
    can_put_.notify_one();
    return true;
  }
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    can_take_.notify_all();
  }

  void AddResult(const PieceResult& result) {
    std::lock_guard lock(mutex_);
    results_.push_back(result);
    if (result.bad_line != 0) first_bad_ = std::min(first_bad_, result.sequence);
  }
  void Fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
    first_bad_ = 0;
  }
  // Whether a piece need not be counted: one before it already failed.
  bool Pointless(std::size_t sequence) {
    std::lock_guard lock(mutex_);
    return sequence > first_bad_ || error_ != nullptr;
  }
  bool Failed() {
    std::lock_guard lock(mutex_);
    return first_bad_ != kNone || error_ != nullptr;
  }

  // Buffers of pieces counted, kept to be filled again: fresh memory costs more than reuse.
  void Recycle(std::string&& bytes) {
    std::lock_guard lock(mutex_);
    bytes.clear();
    spare_.push_back(std::move(bytes));
  }
  std::string Spare() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::string bytes = std::move(spare_.back());
    spare_.pop_back();
    return bytes;
  }

  std::vector<PieceResult>& results() { return results_; }
  std::exception_ptr error() const { return error_; }

 private:
  std::mutex mutex_;
  std::condition_variable can_put_;
  std::condition_variable can_take_;
  std::deque<Piece> pieces_;
  std::size_t capacity_;
  bool closed_ = false;
  std::vector<PieceResult> results_;
  std::vector<std::string> spare_;
  std::size_t first_bad_ = kNone;
  std::exception_ptr error_;
};

// The counting threads; the queue is closed and they are joined however the reading ends.
class CountingThreads {
 public:
  CountingThreads(PieceQueue& queue, std::vector<PieceCounter>& counters) : queue_(queue) {
    for (PieceCounter& counter : counters) {
      threads_.emplace_back([this, &counter] { Run(counter); });
    }
  }
  ~CountingThreads() { Join(); }
  void Join() {
    queue_.Close();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void Run(PieceCounter& counter) {
    Piece piece;
    while (queue_.Take(piece)) {
      if (queue_.Pointless(piece.sequence)) continue;
      try {
        queue_.AddResult(counter.Count(piece));
      } catch (...) {
        queue_.Fail(std::current_exception());
      }
      queue_.Recycle(std::move(piece.bytes));
    }
  }

  PieceQueue& queue_;
  std::vector<std::thread> threads_;
};

std::string InputName(const Input& input) {
  return input.name == "-" ? "standard input" : input.name;
}

// Throws the failure of the first malformed line among the results, if there is one.
void ReportFirstBadLine(const std::vector<Input>& inputs, std::vector<PieceResult>& results) {
  std::sort(results.begin(), results.end(),
            [](const PieceResult& a, const PieceResult& b) { return a.sequence < b.sequence; });
  std::size_t lines_before = 0;
  std::size_t input = kNone;
  for (const PieceResult& result : results) {
    if (result.input != input) {
      input = result.input;
      lines_before = 0;
    }
    if (result.bad_line != 0) {
      ThrowNotUtf8(InputName(inputs[result.input]), lines_before + result.bad_line,
                   result.bad_column);
    }
    lines_before += result.lines;
  }
}

}  // namespace

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

Counted CountInputs(const std::vector<Input>& inputs, const InputOpener& open,
                    const CountSettings& settings) {
  const Folding fold(settings.reader.extra);
  const unsigned jobs = std::max(1u, settings.jobs);
  std::vector<PieceCounter> counters;
  counters.reserve(jobs);
  for (unsigned i = 0; i < jobs; ++i) counters.emplace_back(settings, fold);
  PieceQueue queue(std::min<std::size_t>(2 * jobs, 16));
  std::optional<CountingThreads> threads;
  if (jobs > 1) threads.emplace(queue, counters);

  const std::size_t piece_bytes = std::max<std::size_t>(settings.piece_bytes, 1);
  const std::size_t read_bytes = piece_bytes;
  // No piece holds a whole line longer than this but as its first: pieces end once they hold
  // piece_bytes, which a read adds to at most.
  const std::size_t longest_line = std::max(settings.longest_line, 2 * piece_bytes);
  std::size_t sequence = 0;
  try {
    for (std::size_t i = 0; i < inputs.size() && !queue.Failed(); ++i) {
      const Input& input = inputs[i];
      const std::unique_ptr<ByteSource> source = Unpacking(InputName(input), open(input));
      RoffState roff{.block_end = {}, .drop_literals = settings.reader.drop_literals,
                     .literal = false};
      WikiState wiki;
      bool wiki_header = input.format == TextFormat::kMediaWiki;
      std::string pending;
      bool ended = false;
      while (!ended && !queue.Failed()) {
        // Enough bytes for a piece, up to a line's end (or the input's).
        std::size_t end = 0;
        std::size_t searched = 0;
        while (!ended) {
          if (pending.size() > longest_line &&  // the byte after the longest seen, too
              std::memchr(pending.data(), '\n', longest_line + 1) == nullptr) {
            end = LineCut(pending, longest_line);
            break;
          }
          if (pending.size() >= piece_bytes) {
            const std::size_t found = PieceEnd(pending, searched, input.format);
            if (found != std::string_view::npos) {
              end = found;
              break;
            }
            // A line, or a page, may begin before the bytes looked at and end in those to come.
            searched = input.format == TextFormat::kMediaWiki ? 0 : pending.size();
          }
          const std::size_t had = pending.size();
          pending.resize(had + read_bytes);
          const std::size_t got = source->Read(pending.data() + had, read_bytes);
          pending.resize(had + got);
          ended = got == 0;
        }
        if (ended) end = pending.size();
        if (end == 0) continue;
        Piece piece;
        piece.sequence = sequence++;
        piece.input = i;
        piece.format = input.format;
        piece.roff = roff;
        piece.wiki = wiki;
        // The piece takes the buffer; what follows its last line begins the next.
        std::string rest = queue.Spare();
        rest.assign(pending, end);
        pending.resize(end);
        piece.bytes = std::move(pending);
        pending = std::move(rest);
        if (input.format == TextFormat::kRoff) FollowRoff(piece.bytes, roff);
        if (wiki_header) {
          FollowWikiHeader(piece.bytes, wiki);
          wiki_header = false;
        }
        if (threads) {
          queue.Put(std::move(piece));
        } else {
          queue.AddResult(counters[0].Count(piece));
          queue.Recycle(std::move(piece.bytes));
        }
      }
    }
  } catch (const Failure&) {
    // A malformed line earlier in the stream is the first fault.
    if (threads) threads->Join();
    ReportFirstBadLine(inputs, queue.results());
    throw;
  }
  if (threads) threads->Join();
  if (queue.error()) std::rethrow_exception(queue.error());
  ReportFirstBadLine(inputs, queue.results());  // which puts the results in the stream's order

  Counted counted;
  if (settings.alphabet) {
    FourGramTable table = counters[0].counter()->TakeTable();
    for (unsigned i = 1; i < jobs; ++i) {
      FourGramTable other = counters[i].counter()->TakeTable();
      AddTable(table, other);
    }
    std::vector<PieceEnds> ends;
    ends.reserve(queue.results().size());
    for (const PieceResult& result : queue.results()) ends.push_back(result.ends);
    JoinPieces(table, ends);
    counted.table = std::move(table);
  } else {
    for (const PieceCounter& counter : counters) counter.letters().AddTo(counted.letters);
  }
  return counted;
}

}  // namespace tapir::tools
