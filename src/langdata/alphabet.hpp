#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/ports.hpp"
#include "platform/short_string.hpp"

namespace tapir::langdata {

struct AlphabetEntry {
  std::uint8_t FirstChar = 0;
  std::uint8_t Letter = 0;
};

// The letters lines are composed from; position 0 is always the space.
struct Alphabet {
  ShortString Name{"Void"};
  std::uint8_t Count = 0;                    // letters besides the space, at most 99
  std::array<AlphabetEntry, 101> Letters{};  // positions 0 to 100
};

inline constexpr int kMaxLetters = 99;

// Wrong keystrokes of the current line per alphabet position; counters wrap at 65536.
using ErrorTally = std::array<std::uint16_t, 100>;

// Fills the alphabet from the file. Returns true iff the file was opened and declared at least
// one letter. A file declaring more than 99 letters, or whose letter is a byte 0, ends the program
// with a message (status 1).
bool LoadAlphabet(platform::FileService& files, const std::string& file_name, Alphabet& alphabet);

// Why the alphabet file gave no letters, for a message: "is missing or empty", or for a file that
// is there but cannot be opened, "is unreadable: " and the system's reason.
std::string WhyNoLetters(platform::FileService& files, const std::string& file_name);

// Counts one error against the first position holding ch; nothing if none does.
void CountError(std::uint8_t ch, const Alphabet& alphabet, ErrorTally& tally);

}  // namespace tapir::langdata
