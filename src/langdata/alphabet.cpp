#include "langdata/alphabet.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "langdata/text_file_reader.hpp"
#include "platform/program_exit.hpp"

namespace tapir::langdata {

bool LoadAlphabet(platform::FileService& files, const std::string& file_name, Alphabet& alphabet) {
  alphabet.Name = "Void";
  alphabet.Count = 0;
  alphabet.Letters[0] = {' ', ' '};

  TextFileReader reader(files);
  if (!reader.Open(file_name)) return false;
  alphabet.Name = reader.ReadLine();
  const auto count = static_cast<std::uint8_t>(reader.ReadNumber());
  reader.SkipLine();
  // The error tally has counters for positions 0 to 99 only, so a larger alphabet is refused
  // rather than counted past its end.
  if (count > kMaxLetters) {
    throw ProgramExit(1, "Tapir: alphabet \"" + file_name + "\" declares " + std::to_string(count) +
                             " letters; at most " + std::to_string(kMaxLetters) +
                             " letters are supported");
  }
  alphabet.Count = count;
  if (count == 0) {
    reader.Close();
    return false;
  }
  for (int p = 1; p <= count; ++p) {
    alphabet.Letters[p].FirstChar = reader.ReadChar();
    const std::size_t line = reader.Line();
    alphabet.Letters[p].Letter = reader.ReadChar();
    // A byte 0 comes from no key (it introduces the extended ones): its lines could never be
    // finished.
    if (alphabet.Letters[p].Letter == 0) {
      throw ProgramExit(1, "Tapir: alphabet \"" + file_name + "\": letter " + std::to_string(p) +
                               " (line " + std::to_string(line) +
                               ") is the byte 0, which no key types");
    }
    reader.SkipLine();
  }
  reader.Close();
  return true;
}

std::string WhyNoLetters(platform::FileService& files, const std::string& file_name) {
  std::unique_ptr<platform::File> file;
  const int error = files.Open(file_name, file);
  if (error == 0 || error == ENOENT) return "is missing or empty";
  return std::string("is unreadable: ") + std::strerror(error);
}

void CountError(std::uint8_t ch, const Alphabet& alphabet, ErrorTally& tally) {
  for (int p = 0; p <= alphabet.Count; ++p) {
    if (alphabet.Letters[p].Letter == ch) {
      ++tally[p];  // uint16 promotion and narrowing: 65535 wraps to 0
      return;
    }
  }
}

}  // namespace tapir::langdata
