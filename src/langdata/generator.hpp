#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "langdata/alphabet.hpp"
#include "platform/console.hpp"
#include "platform/ports.hpp"
#include "platform/short_string.hpp"

namespace tapir::langdata {

// The generator's state for the whole run: the last three alphabet positions, oldest first.
struct GeneratorState {
  std::array<std::uint8_t, 3> Context{};
  bool FirstCall = true;
  // A line written after the two lines of a missing table, when not empty: where it was looked
  // for.
  std::string MissingTableNote;
};

// Consecutive contexts without a positive total after which the whole table is scanned once, to
// settle whether it can give any text at all.
inline constexpr std::uint32_t kMaxEmptyContexts = 100000;

// Composes a line of `length` letters from the four-gram table file_base + ".gl4", each
// letter weighted by 7 x its errors in `tally` + 1. A missing table, a short table or a table
// none of whose contexts has a positive total writes its message through the console and ends
// the program (status 1); a table with any such context is composed from, however slowly. A seek
// or close that fails is the fatal I/O error stop. Between contexts a requested stop is honoured
// (ProgramExit with its status).
ShortString GenerateLine(std::uint16_t length, std::string_view file_base, const Alphabet& alphabet,
                         const ErrorTally& tally, platform::FileService& files,
                         platform::RandomSource& random, platform::Console& console,
                         GeneratorState& state);

}  // namespace tapir::langdata
