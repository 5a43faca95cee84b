// The four-gram generator on any table: random counts, alphabet sizes, error tallies and line
// lengths. It gives a line of the length asked for, of the alphabet's letters only, or ends with
// one of its messages (status 1).
//
// A table may give its letters so rarely that a line takes for ever; such a run is ended as a
// signal would end it, by a stop requested after a budget of random draws.
//
// Input: byte 0 gives the letters (0 to 7, so n is 1 to 8), byte 1 the line's length; then one
// byte per position scales its error tally; the rest is the table, as long as it comes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "langdata/generator.hpp"
#include "platform/console.hpp"
#include "platform/program_exit.hpp"
#include "platform/std_random.hpp"
#include "platform/stop_request.hpp"
#include "platform/video_memory.hpp"
#include "support/memory_files.hpp"

namespace {

constexpr int kBudgetSpent = 250;  // the status of the stop requested when the draws run out

class BudgetedRandom : public tapir::platform::RandomSource {
 public:
  unsigned Below(unsigned m) override {
    Spend();
    return source_.Below(m);
  }
  double Uniform() override {
    Spend();
    return source_.Uniform();
  }
  void Reseed() override { source_.Reseed(); }

 private:
  void Spend() {
    if (--draws_left_ == 0) tapir::platform::RequestStop(kBudgetSpent);
  }
  tapir::platform::StdRandom source_{[] { return std::uint64_t{20240601}; }};
  long draws_left_ = 400000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tapir;
  if (size < 2) return 0;
  const int letters = bytes[0] % 8;
  const std::uint16_t length = bytes[1];
  std::size_t at = 2;
  langdata::Alphabet alphabet;
  alphabet.Count = static_cast<std::uint8_t>(letters);
  alphabet.Letters[0] = {' ', ' '};
  for (int p = 1; p <= letters; ++p) {
    alphabet.Letters[p] = {'?', static_cast<std::uint8_t>('a' + p - 1)};
  }
  langdata::ErrorTally tally{};
  for (int p = 0; p <= letters && at < size; ++p) {
    tally[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(bytes[at++] * 9363u);
  }
  fakes::MemoryFileService files;
  files.Write("g.gl4", std::string_view(reinterpret_cast<const char*>(bytes) + at, size - at));
  BudgetedRandom random;
  platform::VideoMemory video;
  platform::Console console(video);
  langdata::GeneratorState state;
  try {
    const ShortString line =
        langdata::GenerateLine(length, "g", alphabet, tally, files, random, console, state);
    if (line.size() != length) std::abort();
    for (const char ch : line.view()) {
      bool known = false;
      for (int p = 0; p <= letters; ++p) known = known || alphabet.Letters[p].Letter == ch;
      if (!known) std::abort();
    }
  } catch (const ProgramExit& stop) {
    if (stop.status() != 1 && stop.status() != kBudgetSpent) std::abort();
  }
  platform::ClearStopRequest();
  if (files.OpenFiles() != 0) std::abort();
  for (const auto position : state.Context) {
    if (position > letters) std::abort();
  }
  return 0;
}
