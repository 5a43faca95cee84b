#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "language/compressed.hpp"
#include "language/language_model.hpp"
#include "language/options.hpp"
#include "language/text_reader.hpp"

// Reading and counting the inputs as a stream of pieces, each piece a run of whole lines counted
// on one of several threads, so that the memory held does not grow with the text.
namespace tapir::tools {

// Bytes a piece holds, about (a piece ends at a line's end).
inline constexpr std::size_t kPieceBytes = 1 << 20;
// A line longer than this is read as lines of at most this many bytes, each cut after its last
// blank or tab (or, with none, before a character), so that what is held stays bounded.
inline constexpr std::size_t kLongestLine = 4 << 20;

struct CountSettings {
  ReaderSettings reader;
  // The letters whose table is counted; nullopt: only the letters of the text are counted.
  std::optional<std::u32string> alphabet;
  unsigned jobs = 1;  // counting threads; 1 counts on the calling thread
  std::size_t piece_bytes = kPieceBytes;
  std::size_t longest_line = kLongestLine;  // at least twice piece_bytes
};

struct Counted {
  std::optional<FourGramTable> table;  // with an alphabet
  LetterCounts letters;                // without one
};

// Opens an input's bytes as they are stored (packed or not); a fault is a Failure.
using InputOpener = std::function<std::unique_ptr<ByteSource>(const Input&)>;

// Reads the inputs in their order as one stream, unpacked by content, and counts them: the same
// counts whatever the number of threads and wherever the pieces end. A malformed line is a
// Failure naming the input ("standard input" for "-"), the line and the byte, the first in the
// stream's order.
Counted CountInputs(const std::vector<Input>& inputs, const InputOpener& open,
                    const CountSettings& settings);

// The processors this process may run on (at least 1).
unsigned AvailableProcessors();

}  // namespace tapir::tools
