#include "langdata/generator.hpp"

#include <memory>
#include <string>
#include <vector>

#include "platform/program_exit.hpp"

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

// Reads exactly size bytes at offset; returns false on a short read or a read failure.
// A failure to position the file is the fatal I/O error stop.
bool ReadRecords(platform::File& file, const std::string& file_name, std::uint32_t offset,
                 unsigned char* data, std::size_t size) {
  const int code = file.Seek(offset);
  if (code != 0) IoErrorStop(code, file_name);
  std::size_t done = 0;
  while (done < size) {
    std::size_t got = 0;
    if (file.Read(data + done, size - done, got) != 0 || got == 0) return false;
    done += got;
  }
  return true;
}

std::uint32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

ShortString GenerateLine(std::uint16_t length, const ShortString& language_name,
                         const Alphabet& alphabet, const ErrorTally& tally,
                         platform::FileService& files, platform::RandomSource& random,
                         platform::Console& console, GeneratorState& state) {
  const unsigned n = alphabet.Count + 1u;
  auto& context = state.Context;
  if (state.FirstCall) {
    random.Reseed();
    for (auto& position : context) position = static_cast<std::uint8_t>(random.Below(n));
    state.FirstCall = false;
  }

  const std::string file_name = language_name.str() + ".gl4";
  std::unique_ptr<platform::File> file;
  if (files.Open(file_name, file) != 0) {
    Fail(console,
         {"File \"" + file_name + "\" not found or the incoming parameters is unsuitable..",
          "Tapir <language name, i.e. \"eng\">"});
  }

  // Record numbers and sums are kept in unsigned 32 bits, which wrap as the two's-complement
  // values they stand for.
  const std::uint32_t n32 = n;
  std::vector<unsigned char> records(kRecordSize * n);
  std::vector<std::uint32_t> sums(n);
  ShortString line;
  std::uint32_t produced = 0;
  std::uint32_t empty_contexts = 0;
  while (produced < length) {
    const std::uint32_t first_record = ((context[0] * n32 + context[1]) * n32 + context[2]) * n32;
    if (!ReadRecords(*file, file_name, first_record * kRecordSize, records.data(),
                     records.size())) {
      Fail(console, {"ERROR!!!???"});
    }
    std::uint32_t sum = 0;
    for (unsigned x = 0; x < n; ++x) {
      const std::uint32_t count = LittleEndian32(&records[kRecordSize * x]);
      const std::uint16_t factor = static_cast<std::uint16_t>(7u * tally[x] + 1u);
      sum += count * factor;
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
    } else if (++empty_contexts >= kMaxEmptyContexts) {
      // Every context reached so far had no continuation: the line would never be completed.
      Fail(console,
           {"File \"" + file_name + "\" gives no text: no context reached has a positive count."});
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
