#include "langdata/generator.hpp"

#include <algorithm>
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

// The total of one context's n records under the factors, in 32-bit two's complement.
std::int32_t WeightedTotal(const unsigned char* records,
                           const std::vector<std::uint16_t>& factors) {
  std::uint32_t sum = 0;
  for (std::size_t x = 0; x < factors.size(); ++x) {
    sum += LittleEndian32(&records[kRecordSize * x]) * factors[x];
  }
  return static_cast<std::int32_t>(sum);
}

enum class TableScan {
  kProductive,  // some context has a positive total: composing goes on
  kBarren,      // every context has a total of 0 or less: the table gives no text
  kShort,       // no context there has a positive total, and the file ends before the last one
};

// Reads the whole table once, in large pieces, to settle whether any context can give a letter.
TableScan ScanTable(platform::File& file, const std::vector<std::uint16_t>& factors) {
  const std::size_t n = factors.size();
  const std::size_t context_bytes = kRecordSize * n;
  const std::uint32_t contexts = static_cast<std::uint32_t>(n * n * n);
  constexpr std::uint32_t kContextsPerRead = 1024;
  std::vector<unsigned char> chunk(context_bytes * kContextsPerRead);
  for (std::uint32_t first = 0; first < contexts; first += kContextsPerRead) {
    platform::ThrowIfStopRequested();
    const std::uint32_t count = std::min(kContextsPerRead, contexts - first);
    const std::uint32_t offset = static_cast<std::uint32_t>(first * context_bytes);
    std::uint32_t complete = count;
    if (!ReadRecords(file, offset, chunk.data(), count * context_bytes)) {
      // The file ends within this piece: only the contexts it holds in full count.
      complete = 0;
      while (complete < count &&
             ReadRecords(file, static_cast<std::uint32_t>(offset + complete * context_bytes),
                         &chunk[complete * context_bytes], context_bytes)) {
        ++complete;
      }
    }
    for (std::uint32_t i = 0; i < complete; ++i) {
      if (WeightedTotal(&chunk[i * context_bytes], factors) > 0) return TableScan::kProductive;
    }
    if (complete < count) return TableScan::kShort;
  }
  return TableScan::kBarren;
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
  bool productive = false;  // settled by a scan of the table: some context gives a letter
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
    } else if (!productive && ++empty_contexts >= kMaxEmptyContexts) {
      // A long run without letters: the whole table decides whether any can ever come. While
      // one context has a positive total, the walk through the empty ones reaches it in time.
      switch (ScanTable(*file, factors)) {
        case TableScan::kProductive:
          productive = true;
          break;
        case TableScan::kShort:
          Fail(console, {"ERROR!!!???"});
        case TableScan::kBarren:
          if (alphabet.Count == 0) {
            Fail(console, {"File \"" + file_name + "\" gives no text: the alphabet \"" +
                           std::string(file_base) + ".alp\" is missing or empty."});
          }
          Fail(console, {"File \"" + file_name +
                         "\" gives no text: none of its contexts has a positive count."});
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
