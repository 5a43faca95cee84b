#include "langdata/generator.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_exit.hpp"
#include "platform/stop_request.hpp"

namespace tapir::langdata {

namespace {

constexpr std::size_t kRecordSize = 4;

// Writes the lines through the console, one line break after each, and ends the program with
// status 1 carrying the same lines, so they can be shown again once the terminal is restored.
[[noreturn]] void Fail(platform::Console& console, const std::vector<std::string>& lines) {
  std::string message;
  for (const std::string& line : lines) {
    console.Write(line);
    console.WriteLine();
    if (!message.empty()) message += '\n';
    message += line;
  }
  throw ProgramExit(1, message);
}

// Reads exactly size bytes at offset with positional reads, one unless the system hands over
// less; returns false on a short read or a read failure.
bool ReadRecords(platform::File& file, std::uint32_t offset, unsigned char* data,
                 std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t got = 0;
    if (file.ReadAt(std::uint64_t{offset} + done, data + done, size - done, got) != 0 || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

std::uint32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The running sums of one context's n records under the factors, in 32-bit two's complement;
// the last is the context's total.
void WeightedSums(const unsigned char* records, const std::vector<std::uint16_t>& factors,
                  std::vector<std::int32_t>& sums) {
  std::uint32_t sum = 0;
  for (std::size_t x = 0; x < factors.size(); ++x) {
    sum += LittleEndian32(&records[kRecordSize * x]) * factors[x];
    sums[x] = static_cast<std::int32_t>(sum);
  }
}

// What a context without a positive total may choose next, each with a chance above zero: the
// first position whose sum exceeds the threshold u x total (u in [0, 1)) for some u, and any
// position (the fallback) where for some u none does. With all sums 0, only the fallback.
std::vector<std::uint8_t> PossibleChoices(const std::vector<std::int32_t>& sums) {
  const std::int64_t total = sums.back();
  std::vector<std::uint8_t> choices;
  bool fallback = false;
  if (total == 0) {  // the threshold is 0 whatever u is
    const auto first = std::find_if(sums.begin(), sums.end(), [](std::int32_t s) { return s > 0; });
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
      highest_before = std::max<std::int64_t>(highest_before, sums[x]);
    }
    fallback = highest_before < 0;
  }
  if (fallback) {
    choices.resize(sums.size());
    for (std::size_t x = 0; x < sums.size(); ++x) choices[x] = static_cast<std::uint8_t>(x);
  }
  return choices;
}

struct TableScan {
  bool productive = false;  // some context has a positive total
  bool complete = true;     // the file holds every context
  // Some context without a positive total has a sum other than 0, so that the walk out of it
  // is not the uniform fallback: then not every context need be reachable.
  bool steered = false;
};

// Reads the whole table once, in large pieces: whether any context can give a letter, and
// whether the walk through the others is free to reach every context.
TableScan ScanTable(platform::File& file, const std::vector<std::uint16_t>& factors) {
  const std::size_t n = factors.size();
  const std::size_t context_bytes = kRecordSize * n;
  const std::uint32_t contexts = static_cast<std::uint32_t>(n * n * n);
  constexpr std::uint32_t kContextsPerRead = 1024;
  std::vector<unsigned char> chunk(context_bytes * kContextsPerRead);
  std::vector<std::int32_t> sums(n);
  TableScan scan;
  for (std::uint32_t first = 0; first < contexts && scan.complete; first += kContextsPerRead) {
    platform::ThrowIfStopRequested();
    const std::uint32_t count = std::min(kContextsPerRead, contexts - first);
    const std::uint32_t offset = static_cast<std::uint32_t>(first * context_bytes);
    std::uint32_t held = count;
    if (!ReadRecords(file, offset, chunk.data(), count * context_bytes)) {
      // The file ends within this piece: only the contexts it holds in full count.
      held = 0;
      while (held < count &&
             ReadRecords(file, static_cast<std::uint32_t>(offset + held * context_bytes),
                         &chunk[held * context_bytes], context_bytes)) {
        ++held;
      }
      scan.complete = false;
    }
    for (std::uint32_t i = 0; i < held; ++i) {
      WeightedSums(&chunk[i * context_bytes], factors, sums);
      if (sums.back() > 0) {
        scan.productive = true;
      } else if (std::any_of(sums.begin(), sums.end(), [](std::int32_t s) { return s != 0; })) {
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
Reach ReachFrom(platform::File& file, const std::vector<std::uint16_t>& factors,
                std::array<std::uint8_t, 3> start) {
  const std::uint32_t n = static_cast<std::uint32_t>(factors.size());
  std::vector<bool> seen(static_cast<std::size_t>(n) * n * n);
  std::vector<std::uint32_t> queue{(start[0] * n + start[1]) * n + start[2]};
  seen[queue[0]] = true;
  std::vector<unsigned char> records(kRecordSize * n);
  std::vector<std::int32_t> sums(n);
  bool short_table = false;
  for (std::size_t next = 0; next < queue.size(); ++next) {
    if (next % 1024 == 0) platform::ThrowIfStopRequested();
    const std::uint32_t context = queue[next];
    if (!ReadRecords(file, context * n * kRecordSize, records.data(), records.size())) {
      short_table = true;
      continue;
    }
    WeightedSums(records.data(), factors, sums);
    if (sums.back() > 0) return Reach::kLetters;
    for (const std::uint8_t x : PossibleChoices(sums)) {
      const std::uint32_t following = (context % (n * n)) * n + x;
      if (!seen[following]) {
        seen[following] = true;
        queue.push_back(following);
      }
    }
  }
  return short_table ? Reach::kShortTable : Reach::kNoLetters;
}

}  // namespace

ShortString GenerateLine(std::uint16_t length, std::string_view file_base, const Alphabet& alphabet,
                         const ErrorTally& tally, platform::FileService& files,
                         platform::RandomSource& random, platform::Console& console,
                         GeneratorState& state) {
  const unsigned n = alphabet.Count + 1u;
  auto& context = state.Context;
  if (state.FirstCall) {
    random.Reseed();
    for (auto& position : context) position = static_cast<std::uint8_t>(random.Below(n));
    state.FirstCall = false;
  }

  const std::string file_name = std::string(file_base) + ".gl4";
  std::unique_ptr<platform::File> file;
  if (files.Open(file_name, file) != 0) {
    std::vector<std::string> lines = {
        "File \"" + file_name + "\" not found or the incoming parameters is unsuitable..",
        "Tapir <language name, i.e. \"eng\">"};
    if (!state.MissingTableNote.empty()) lines.push_back(state.MissingTableNote);
    Fail(console, lines);
  }

  // Record numbers and sums are kept in unsigned 32 bits, which wrap as the two's-complement
  // values they stand for.
  const std::uint32_t n32 = n;
  std::vector<std::uint16_t> factors(n);
  for (unsigned x = 0; x < n; ++x) factors[x] = static_cast<std::uint16_t>(7u * tally[x] + 1u);
  std::vector<unsigned char> records(kRecordSize * n);
  std::vector<std::uint32_t> sums(n);
  ShortString line;
  std::uint32_t produced = 0;
  std::uint32_t empty_contexts = 0;
  bool walk_is_free = false;  // settled by a scan: the walk reaches a context with letters
  while (produced < length) {
    platform::ThrowIfStopRequested();
    const std::uint32_t first_record = ((context[0] * n32 + context[1]) * n32 + context[2]) * n32;
    if (!ReadRecords(*file, first_record * kRecordSize, records.data(), records.size())) {
      Fail(console, {"ERROR!!!???"});
    }
    std::uint32_t sum = 0;
    for (unsigned x = 0; x < n; ++x) {
      sum += LittleEndian32(&records[kRecordSize * x]) * factors[x];
      sums[x] = sum;
    }
    const auto total = static_cast<std::int32_t>(sum);
    const double threshold = random.Uniform() * total;
    const auto fallback = static_cast<std::uint8_t>(random.Below(n));
    std::uint8_t chosen = fallback;
    for (unsigned x = 0; x < n; ++x) {
      if (static_cast<std::int32_t>(sums[x]) > threshold) {
        chosen = static_cast<std::uint8_t>(x);
        break;
      }
    }
    if (total > 0) {
      line.push_back(alphabet.Letters[chosen].Letter);  // beyond 255 letters nothing is stored
      ++produced;
      empty_contexts = 0;
    } else if (!walk_is_free && ++empty_contexts >= kMaxEmptyContexts) {
      // A long run without letters: the table decides whether any can ever come.
      empty_contexts = 0;
      const TableScan scan = ScanTable(*file, factors);
      if (!scan.productive) {
        if (!scan.complete) Fail(console, {"ERROR!!!???"});
        if (alphabet.Count == 0) {
          Fail(console, {"File \"" + file_name + "\" gives no text: the alphabet \"" +
                         std::string(file_base) + ".alp\" is missing or empty."});
        }
        Fail(console, {"File \"" + file_name +
                       "\" gives no text: none of its contexts has a positive count."});
      }
      // Out of contexts whose sums are all 0 the walk moves at random and reaches every
      // context in time. Sums that wrap or counts below 0 can steer it into a circle instead:
      // then the ways on from here are followed, again after each long run.
      walk_is_free = !scan.steered;
      if (scan.steered) {
        switch (ReachFrom(*file, factors, context)) {
          case Reach::kLetters:
            break;
          case Reach::kShortTable:
            Fail(console, {"ERROR!!!???"});
          case Reach::kNoLetters:
            Fail(console, {"File \"" + file_name +
                           "\" gives no text: no context it leads to has a positive count."});
        }
      }
    }
    context[0] = context[1];
    context[1] = context[2];
    context[2] = chosen;
  }

  const int code = file->Close();
  if (code != 0) IoErrorStop(code, file_name);
  return line;
}

}  // namespace tapir::langdata
