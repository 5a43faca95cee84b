#include "langdata/generator.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "langdata/fourgram_format.hpp"
#include "platform/program_exit.hpp"
#include "platform/stop_request.hpp"

namespace tapir::langdata {

LetterSet LetterSet::Only(std::initializer_list<unsigned> positions) {
  LetterSet set;
  set.excluded_.set();
  set.excluded_.reset(0);
  for (const unsigned position : positions) set.Add(position);
  return set;
}

bool LetterSet::HoldsAll(unsigned n) const {
  for (unsigned x = 0; x < n; ++x) {
    if (!Contains(x)) return false;
  }
  return true;
}

namespace {

using fourgram::kRecordBytes;
using Sums = std::vector<std::int64_t>;

// A count summed over several contexts stops here, as the builder's counts do.
constexpr std::int64_t kMaxSummedCount = 0x7FFFFFFF;
// Contexts read at once where they lie one after the other in the file.
constexpr std::uint32_t kContextsPerRead = 1024;

// A line's weights over the n positions.
struct Weights {
  Weights(const LineRequest& request, std::uint32_t n)
      : factors(n), in_set(n), whole(request.letters.HoldsAll(n)) {
    for (std::uint32_t x = 0; x < n; ++x) {
      in_set[x] = request.letters.Contains(x);
      if (!in_set[x]) continue;
      factors[x] = static_cast<std::uint16_t>(7u * request.errors[x] + 1u);
      allowed.push_back(static_cast<std::uint8_t>(x));
    }
  }

  // A uniform random position of the set.
  std::uint8_t Fallback(platform::RandomSource& random) const {
    return allowed[random.Below(static_cast<unsigned>(allowed.size()))];
  }
  // Whether the three positions of the context numbered `context` are in the set.
  bool ContextInSet(std::uint32_t context) const {
    const auto n = static_cast<std::uint32_t>(factors.size());
    return whole || (in_set[context % n] && in_set[context / n % n] && in_set[context / n / n]);
  }

  std::vector<std::uint16_t> factors;  // 7 x errors + 1 in 16 bits; 0 outside the set
  std::vector<std::uint8_t> allowed;   // the set's positions, in order
  std::vector<bool> in_set;
  bool whole;  // every position is in the set
};

// Reads exactly size bytes at offset with positional reads, one unless the system hands over
// less; returns false on a short read or a read failure.
bool ReadRecords(platform::File& file, std::uint64_t offset, unsigned char* data,
                 std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t got = 0;
    if (file.ReadAt(offset + done, data + done, size - done, got) != 0 || got == 0) return false;
    done += got;
  }
  return true;
}

// The running sums of count(x) x factor(x); the last is the total. Exact: the counts are within
// 32 bits, the factors 16, and there are at most 100 of them.
void WeightedSums(const Sums& counts, const std::vector<std::uint16_t>& factors, Sums& sums) {
  std::int64_t sum = 0;
  for (std::size_t x = 0; x < factors.size(); ++x) {
    sum += counts[x] * factors[x];
    sums[x] = sum;
  }
}

// One context's sums as the table's arithmetic has them: each reduced to 32-bit two's
// complement, as if every product and sum had been.
void ContextSums(const unsigned char* records, const Weights& weights, Sums& counts, Sums& sums) {
  for (std::size_t x = 0; x < counts.size(); ++x) {
    counts[x] = fourgram::DecodeCount(&records[kRecordBytes * x]);
  }
  WeightedSums(counts, weights.factors, sums);
  for (std::int64_t& sum : sums) sum = static_cast<std::int32_t>(sum);  // modulo 2^32
}

// The position the draw chooses: the first whose sum exceeds the threshold, else the fallback.
std::uint8_t Choose(const Sums& sums, double threshold, std::uint8_t fallback) {
  for (std::size_t x = 0; x < sums.size(); ++x) {
    if (static_cast<double>(sums[x]) > threshold) return static_cast<std::uint8_t>(x);
  }
  return fallback;
}

// What a context without a positive total may choose next, each with a chance above zero: the
// first position whose sum exceeds the threshold u x total (u in [0, 1)) for some u, and any
// position of the set (the fallback) where for some u none does. With all sums 0, only the
// fallback.
std::vector<std::uint8_t> PossibleChoices(const Sums& sums, const Weights& weights) {
  const std::int64_t total = sums.back();
  std::vector<std::uint8_t> choices;
  bool fallback = false;
  if (total == 0) {  // the threshold is 0 whatever u is
    const auto first = std::find_if(sums.begin(), sums.end(), [](std::int64_t s) { return s > 0; });
    if (first == sums.end()) {
      fallback = true;
    } else {
      choices.push_back(static_cast<std::uint8_t>(first - sums.begin()));
    }
  } else {
    // The threshold ranges over (total, 0]: x is chosen for thresholds in [max of the sums
    // before it, its sum), the fallback for thresholds at or above every sum.
    std::int64_t highest_before = total;
    for (std::size_t x = 0; x < sums.size(); ++x) {
      if (highest_before < std::min<std::int64_t>(sums[x], 0)) {
        choices.push_back(static_cast<std::uint8_t>(x));
      }
      highest_before = std::max(highest_before, sums[x]);
    }
    fallback = highest_before < 0;
  }
  if (fallback) choices = weights.allowed;
  return choices;
}

struct TableScan {
  bool productive = false;  // some context of the set's positions has a positive total
  bool complete = true;     // the file holds every such context
  // Some such context without a positive total has a sum other than 0, so that the walk out of
  // it is not the uniform fallback: then not every context need be reachable.
  bool steered = false;
};

// Reads the whole table once, in large pieces: whether any context of the set's positions (the
// only ones the walk can stay in) can give a letter, and whether the walk through the others is
// free to reach every one of them.
TableScan ScanTable(platform::File& file, const Weights& weights) {
  const auto n = static_cast<std::uint32_t>(weights.factors.size());
  const std::size_t context_bytes = kRecordBytes * n;
  const std::uint32_t contexts = fourgram::ContextCount(n);
  std::vector<unsigned char> chunk(context_bytes * kContextsPerRead);
  Sums counts(n);
  Sums sums(n);
  TableScan scan;
  bool ended = false;
  for (std::uint32_t first = 0; first < contexts && !ended; first += kContextsPerRead) {
    platform::ThrowIfStopRequested();
    const std::uint32_t count = std::min(kContextsPerRead, contexts - first);
    const std::uint64_t offset = fourgram::RecordOffset(fourgram::RecordNumber(n, first));
    std::uint32_t held = count;
    if (!ReadRecords(file, offset, chunk.data(), count * context_bytes)) {
      // The file ends within this piece: only the contexts it holds in full count, and it is
      // incomplete if the walk could need one of those it lacks.
      ended = true;
      held = 0;
      while (held < count && ReadRecords(file, offset + held * context_bytes,
                                         &chunk[held * context_bytes], context_bytes)) {
        ++held;
      }
      // (A piece that fails whole but reads context by context is taken as the end as well.)
      bool lacks_needed = held == count;
      for (std::uint32_t missing = first + held; missing < contexts && !lacks_needed; ++missing) {
        lacks_needed = weights.ContextInSet(missing);
      }
      scan.complete = !lacks_needed;
    }
    for (std::uint32_t i = 0; i < held; ++i) {
      if (!weights.ContextInSet(first + i)) continue;
      ContextSums(&chunk[i * context_bytes], weights, counts, sums);
      if (sums.back() > 0) {
        scan.productive = true;
      } else if (std::any_of(sums.begin(), sums.end(), [](std::int64_t s) { return s != 0; })) {
        scan.steered = true;
      }
    }
  }
  return scan;
}

enum class Reach {
  kLetters,     // a context with a positive total can be reached
  kShortTable,  // none, but a context beyond the end of the file can
  kNoLetters,   // neither: the walk stays among contexts without letters for ever
};

// Follows every way the walk can go from `start` through contexts without a positive total.
Reach ReachFrom(platform::File& file, const Weights& weights, std::array<std::uint8_t, 3> start) {
  const auto n = static_cast<std::uint32_t>(weights.factors.size());
  std::vector<bool> seen(fourgram::ContextCount(n));
  std::vector<std::uint32_t> queue{fourgram::ContextNumber(n, start[0], start[1], start[2])};
  seen[queue[0]] = true;
  std::vector<unsigned char> records(kRecordBytes * n);
  Sums counts(n);
  Sums sums(n);
  bool short_table = false;
  for (std::size_t next = 0; next < queue.size(); ++next) {
    if (next % 1024 == 0) platform::ThrowIfStopRequested();
    const std::uint32_t context = queue[next];
    if (!ReadRecords(file, fourgram::RecordOffset(fourgram::RecordNumber(n, context)),
                     records.data(), records.size())) {
      short_table = true;
      continue;
    }
    ContextSums(records.data(), weights, counts, sums);
    if (sums.back() > 0) return Reach::kLetters;
    for (const std::uint8_t x : PossibleChoices(sums, weights)) {
      const std::uint32_t following = (context % (n * n)) * n + x;
      if (!seen[following]) {
        seen[following] = true;
        queue.push_back(following);
      }
    }
  }
  return short_table ? Reach::kShortTable : Reach::kNoLetters;
}

// Sums the counts of `count` contexts `stride` apart from `first` into counts (n of them), a
// count below 0 as 0, each sum at most kMaxSummedCount. False when one of them is not in the
// file.
bool SumOfContexts(platform::File& file, std::uint32_t n, std::uint32_t first, std::uint32_t stride,
                   std::uint32_t count, Sums& counts) {
  const std::size_t context_bytes = kRecordBytes * n;
  const std::uint32_t per_read = stride == 1 ? kContextsPerRead : 1;
  std::vector<unsigned char> chunk(context_bytes * per_read);
  counts.assign(n, 0);
  for (std::uint32_t k = 0; k < count; k += per_read) {
    if (k % kContextsPerRead == 0) platform::ThrowIfStopRequested();
    const std::uint32_t contexts = std::min(per_read, count - k);
    const std::uint32_t record = fourgram::RecordNumber(n, first + k * stride);
    if (!ReadRecords(file, fourgram::RecordOffset(record), chunk.data(),
                     contexts * context_bytes)) {
      return false;
    }
    for (std::uint32_t i = 0; i < contexts * n; ++i) {
      const std::int32_t value = fourgram::DecodeCount(&chunk[kRecordBytes * i]);
      std::int64_t& sum = counts[i % n];
      sum = std::min(sum + std::max(value, 0), kMaxSummedCount);
    }
  }
  return true;
}

// The walk through one line's table file, with what it learns of the table on the way.
class Walk {
 public:
  Walk(platform::File& file, const Weights& weights, ShorterContextCounts& shorter)
      : file_(file),
        weights_(weights),
        shorter_(shorter),
        n_(static_cast<std::uint32_t>(weights.factors.size())),
        records_(kRecordBytes * n_),
        counts_(n_),
        own_sums_(n_),
        shorter_sums_(n_) {}

  // The sums a letter after the context is drawn from: the context's own when their total is
  // positive, else those of the first shorter context whose total is; the context's own when
  // none is. False when a record needed is not in the file.
  bool SumsAfter(const std::array<std::uint8_t, 3>& context, const Sums*& sums) {
    const std::uint32_t number = fourgram::ContextNumber(n_, context[0], context[1], context[2]);
    if (!ReadRecords(file_, fourgram::RecordOffset(fourgram::RecordNumber(n_, number)),
                     records_.data(), records_.size())) {
      return false;
    }
    ContextSums(records_.data(), weights_, counts_, own_sums_);
    sums = &own_sums_;
    if (own_sums_.back() > 0 || weights_.whole || no_shorter_) return true;
    // The contexts that end in the last two positions, then the last one: n^2 and n contexts
    // apart in the file.
    for (std::uint32_t stride : {n_ * n_, n_}) {
      const std::vector<std::int64_t>* counts =
          ShorterCounts(number % stride, stride, fourgram::ContextCount(n_) / stride);
      if (counts == nullptr) return false;
      WeightedSums(*counts, weights_.factors, shorter_sums_);
      if (shorter_sums_.back() > 0) {
        sums = &shorter_sums_;
        return true;
      }
    }
    if (frequency_sums_.empty()) {
      const std::vector<std::int64_t>* counts = ShorterCounts(0, 1, fourgram::ContextCount(n_));
      if (counts == nullptr) return false;
      frequency_sums_.resize(n_);
      WeightedSums(*counts, weights_.factors, frequency_sums_);
    }
    if (frequency_sums_.back() > 0) {
      sums = &frequency_sums_;
    } else {
      // No shorter context's sums exceed the frequencies': none will give a letter this line.
      no_shorter_ = true;
    }
    return true;
  }

 private:
  // The summed counts of the contexts, from the run's cache or read once into it; nullptr when
  // one of them is not in the file.
  const std::vector<std::int64_t>* ShorterCounts(std::uint32_t first, std::uint32_t stride,
                                                 std::uint32_t count) {
    const std::uint64_t key = (std::uint64_t{stride} << 32) | first;
    const auto found = shorter_.find(key);
    if (found != shorter_.end()) return &found->second;
    Sums counts;
    if (!SumOfContexts(file_, n_, first, stride, count, counts)) return nullptr;
    return &shorter_.emplace(key, std::move(counts)).first->second;
  }

  platform::File& file_;
  const Weights& weights_;
  ShorterContextCounts& shorter_;
  const std::uint32_t n_;
  std::vector<unsigned char> records_;
  Sums counts_;
  Sums own_sums_;
  Sums shorter_sums_;
  Sums frequency_sums_;      // of the whole table, weighted for this line
  bool no_shorter_ = false;  // the frequencies' total is not positive
};

GeneratedLine Failed(GeneratorFailure failure) { return {ShortString(), failure}; }

}  // namespace

GeneratedLine GenerateLine(const FourGramSource& source, const LineRequest& request,
                           GeneratorState& state) {
  platform::RandomSource& random = source.random;
  const std::uint32_t n = fourgram::Positions(source.alphabet.Count);
  const Weights weights(request, n);
  auto& context = state.Context;
  if (state.FirstCall) {
    random.Reseed();
    for (auto& position : context) position = weights.Fallback(random);
    state.FirstCall = false;
  }

  std::unique_ptr<platform::File> file;
  if (source.files.Open(source.table_file, file) != 0) {
    return Failed(GeneratorFailure::kTableNotOpened);
  }

  Walk walk(*file, weights, state.Shorter);
  GeneratedLine line;
  std::uint32_t produced = 0;
  std::uint32_t empty_contexts = 0;
  bool walk_is_free = false;  // settled by a scan: the walk reaches a context with letters
  while (produced < request.length) {
    platform::ThrowIfStopRequested();
    const Sums* sums = nullptr;
    if (!walk.SumsAfter(context, sums)) return Failed(GeneratorFailure::kTableTooShort);
    const std::int64_t total = sums->back();
    const double threshold = random.Uniform() * static_cast<double>(total);
    const std::uint8_t fallback = weights.Fallback(random);
    const std::uint8_t chosen = Choose(*sums, threshold, fallback);
    if (total > 0) {
      // Beyond 255 letters nothing is stored.
      line.text.push_back(source.alphabet.Letters[chosen].Letter);
      ++produced;
      empty_contexts = 0;
    } else if (!walk_is_free && ++empty_contexts >= kMaxEmptyContexts) {
      // A long run without letters: the table decides whether any can ever come.
      empty_contexts = 0;
      const TableScan scan = ScanTable(*file, weights);
      if (!scan.productive) {
        return Failed(scan.complete ? GeneratorFailure::kNoPositiveCount
                                    : GeneratorFailure::kTableTooShort);
      }
      // Out of contexts whose sums are all 0 the walk moves at random and reaches every
      // context of the set's positions in time. Sums that wrap or counts below 0 can steer it
      // into a circle instead: then the ways on from here are followed, again after each long
      // run.
      walk_is_free = !scan.steered;
      if (scan.steered) {
        switch (ReachFrom(*file, weights, context)) {
          case Reach::kLetters:
            break;
          case Reach::kShortTable:
            return Failed(GeneratorFailure::kTableTooShort);
          case Reach::kNoLetters:
            return Failed(GeneratorFailure::kNoReachableCount);
        }
      }
    }
    context[0] = context[1];
    context[1] = context[2];
    context[2] = chosen;
  }

  const int code = file->Close();
  if (code != 0) IoErrorStop(code, source.table_file);
  return line;
}

}  // namespace tapir::langdata

namespace tapir::langdata {

std::optional<std::vector<std::int64_t>> TableLetterCounts(platform::FileService& files,
                                                           const std::string& table_file,
                                                           const Alphabet& alphabet) {
  std::unique_ptr<platform::File> file;
  if (files.Open(table_file, file) != 0) return std::nullopt;
  const std::uint32_t n = fourgram::Positions(alphabet.Count);
  Sums counts;
  const bool read = SumOfContexts(*file, n, 0, 1, fourgram::ContextCount(n), counts);
  const int code = file->Close();
  if (code != 0) IoErrorStop(code, table_file);
  if (!read) return std::nullopt;
  return counts;
}

}  // namespace tapir::langdata
