// The cleaning of a MediaWiki dump, line by line, on any text: what it keeps of a line is never
// longer than the line (each construct dropped leaves a blank at most), the constructs it counts
// never go below zero, and a page's text that ends leaves none of them open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "language/text_input.hpp"
#include "language/wiki_text.hpp"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t line) {
  std::fprintf(stderr, "wiki text cleaning: %s at line %zu\n", what, line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  tapir::tools::WikiState state;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++number;
    std::size_t column = 0;
    const auto line = tapir::tools::DecodeLine(text.substr(start, end - start), column);
    start = end + 1;
    if (!line) continue;
    const bool was_in_text = state.in_text;
    const auto kept = tapir::tools::CleanWikiLine(*line, state);
    if (kept && kept->size() > line->size()) Fail("the prose is longer than the line", number);
    if (kept && kept->empty()) Fail("an empty line of prose is kept", number);
    if (state.templates < 0 || state.tables < 0 || state.hidden_links < 0) {
      Fail("a construct closed more often than opened", number);
    }
    if (was_in_text && !state.in_text &&
        (state.templates != 0 || state.tables != 0 || state.hidden_links != 0 || state.comment ||
         !state.hidden_element.empty())) {
      Fail("a construct left open after the page's text", number);
    }
  }
  return 0;
}
