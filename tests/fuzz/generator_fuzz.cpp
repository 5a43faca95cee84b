// The four-gram generator on any table: random counts, alphabet sizes, error tallies and line
// lengths, with every letter and with some left out. It gives a line of the length asked for, of
// the set's letters only, or one of its typed failures.
//
// A table may give its letters so rarely that a line takes for ever; such a run is ended as a
// signal would end it, by a stop requested after a budget of random draws.
//
// Input: byte 0 gives the letters (0 to 7, so n is 1 to 8), byte 1 the line's length; then one
// byte per position scales its error tally (and, odd, leaves the position out of the second
// run's set); the rest is the table, as long as it comes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "langdata/generator.hpp"
#include "platform/program_exit.hpp"
#include "platform/std_random.hpp"
#include "platform/stop_request.hpp"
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
  // The second run leaves out the letters whose tally byte is odd.
  langdata::LetterSet some;
  for (int p = 0; p <= letters && at < size; ++p) {
    tally[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(bytes[at] * 9363u);
    if (p > 0 && bytes[at] % 2 == 1) some.Remove(static_cast<unsigned>(p));
    ++at;
  }
  fakes::MemoryFileService files;
  files.Write("g.gl4", std::string_view(reinterpret_cast<const char*>(bytes) + at, size - at));
  for (const langdata::LetterSet& set : {langdata::LetterSet(), some}) {
    BudgetedRandom random;
    langdata::GeneratorState state;
    try {
      const langdata::GeneratedLine line = langdata::GenerateLine(
          {.files = files, .table_file = "g.gl4", .alphabet = alphabet, .random = random},
          {.length = length, .errors = tally, .letters = set}, state);
      if (line.failure ? !line.text.empty() : line.text.size() != length) std::abort();
      for (const char ch : line.text.view()) {
        const int position = ch == ' ' ? 0 : ch - 'a' + 1;
        if (position < 0 || position > letters || !set.Contains(static_cast<unsigned>(position))) {
          std::abort();
        }
      }
    } catch (const ProgramExit& stop) {
      if (stop.status() != kBudgetSpent) std::abort();
    }
    platform::ClearStopRequest();
    if (files.OpenFiles() != 0) std::abort();
    // Composed from a fresh state, the context holds only positions of the set.
    for (const auto position : state.Context) {
      if (position > letters || !set.Contains(position)) std::abort();
    }
  }
  return 0;
}
