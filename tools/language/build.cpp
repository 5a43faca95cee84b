#include "language/build.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "langdata/alphabet.hpp"
#include "langdata/fourgram_format.hpp"
#include "langdata/settings.hpp"
#include "language/compressed.hpp"
#include "language/counting.hpp"
#include "language/failure.hpp"
#include "language/files.hpp"
#include "language/inputs.hpp"
#include "language/language_model.hpp"
#include "language/letters.hpp"
#include "language/text_reader.hpp"
#include "platform/utf8.hpp"

namespace tapir::tools {

namespace {

constexpr double kDefaultMinShare = 0.0005;

// The counting threads: as many as asked, by default one for each processor, but no more than
// make their tables 2 GiB together (a table of 99 letters is 500 MB).
unsigned Jobs(const Options& options, const std::optional<std::u32string>& alphabet) {
  if (options.jobs != 0) return options.jobs;
  constexpr std::uint64_t kTablesBudget = std::uint64_t{2} << 30;
  const std::uint64_t table_bytes =
      alphabet ? langdata::fourgram::TableBytes(
                     langdata::fourgram::Positions(static_cast<unsigned>(alphabet->size()))) *
                     5 / 4
               : 1;
  return static_cast<unsigned>(
      std::clamp<std::uint64_t>(kTablesBudget / table_bytes, 1, AvailableProcessors()));
}

// Reads and counts the inputs: the table over the alphabet when it is given, else the letters.
// Standard input is kept, when `keep` is given, for a second reading.
Counted ReadInputs(const Options& options, const BuildInputs& inputs,
                   const std::optional<std::u32string>& alphabet, KeptInput* keep, bool reread,
                   Progress& progress) {
  const InputOpener open = [&](const Input& input) -> std::unique_ptr<ByteSource> {
    if (input.name != "-") return OpenFileSource(input.name, progress);
    if (reread) return keep->Reread(progress);
    return StandardInputSource(progress, keep);
  };
  return CountInputs(options.inputs, open,
                     {.reader = {.extra = inputs.extra,
                                 .drop_apostrophe_words = options.drop_apostrophe_words,
                                 .prose_only = options.prose_only,
                                 .drop_english_lines = options.drop_english_lines,
                                 .drop_names = options.drop_names,
                                 .drop_literals = options.drop_literals},
                      .alphabet = alphabet,
                      .jobs = Jobs(options, alphabet)});
}

// The characters of the text that the page cannot show as text, each once, in their order.
std::u32string Lacking(const platform::CodePage& page, std::u32string_view text) {
  std::u32string missing;
  for (char32_t c : text) {
    const int byte = page.FromUnicode(c);
    if ((byte < 0 || (byte < 0x20 && c >= 0x80)) && missing.find(c) == std::u32string::npos) {
      missing.push_back(c);
    }
  }
  return missing;
}

std::string Listed(std::u32string_view characters) {
  std::u32string listed;
  for (char32_t c : characters) {
    if (!listed.empty()) listed += U' ';
    listed += c;
  }
  return platform::EncodeUtf8(listed);
}

// Which --code-page holds all of the text, or, when none does, the nearest and what it lacks.
std::string PageAdvice(std::u32string_view text) {
  std::string holding;
  const platform::CodePage* nearest = nullptr;
  std::u32string nearest_lacks;
  for (const platform::CodePage& candidate : platform::kCodePages) {
    const std::u32string lacks = Lacking(candidate, text);
    if (lacks.empty()) {
      holding += (holding.empty() ? "" : " or ") + std::to_string(candidate.number);
    } else if (nearest == nullptr || lacks.size() < nearest_lacks.size()) {
      nearest = &candidate;
      nearest_lacks = lacks;
    }
  }
  if (!holding.empty()) return "give --code-page " + holding + ", which holds them all";
  return "no supported code page holds them all; the nearest, " + std::to_string(nearest->number) +
         ", lacks " + Listed(nearest_lacks);
}

// The page's byte for every character of the text, or a failure naming the ones it lacks and the
// pages that would do.
std::string ToPage(const platform::CodePage& page, std::u32string_view text, const char* what) {
  std::string bytes;
  std::u32string missing;
  for (char32_t c : text) {
    const int byte = page.FromUnicode(c);
    if (byte < 0 || (byte < 0x20 && c >= 0x80)) {
      if (missing.find(c) == std::u32string::npos) missing.push_back(c);
    } else {
      bytes.push_back(static_cast<char>(byte));
    }
  }
  if (!missing.empty()) {
    throw Failure(std::string(what) + ": code page " + std::to_string(page.number) + " has no " +
                  Listed(missing) + "; " + PageAdvice(text));
  }
  return bytes;
}

// The alphabet and screen-text files' bytes, empty with --table-only; every text put into the
// page, the alphabet's letters even then.
struct TextFiles {
  std::string alphabet;
  std::string screen_texts;
};

TextFiles EncodeTextFiles(const Options& options, const BuildInputs& inputs,
                          std::u32string_view alphabet) {
  const platform::CodePage& page = *inputs.page;
  const std::string letter_bytes = ToPage(page, alphabet, "the alphabet");
  std::vector<langdata::AlphabetEntry> letters;
  // An alphabet with the dotless ı is Turkish (or Azerbaijani): its i's capital is the dotted İ.
  const bool dotted_capital_i = alphabet.find(U'ı') != std::u32string_view::npos;
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    // A letter whose capital the page lacks (or has only among the control glyphs) stands for
    // itself.
    const char32_t capital =
        dotted_capital_i && alphabet[i] == U'i' ? U'İ' : UpperCase(alphabet[i]);
    const int upper = page.FromUnicode(capital);
    const auto letter = static_cast<std::uint8_t>(letter_bytes[i]);
    letters.push_back(
        {.FirstChar = upper >= 0x20 ? static_cast<std::uint8_t>(upper) : letter, .Letter = letter});
  }
  if (options.table_only) return {};
  const std::u32string title =
      options.title.value_or(std::u32string(options.language.begin(), options.language.end()));
  const std::string title_bytes = ToPage(page, title, "the title");
  std::array<std::string, 3> row_bytes;
  for (std::size_t i = 0; i < 3; ++i) {
    row_bytes[i] = ToPage(page, inputs.keys.rows[i], "the layout");
  }
  const std::string number_row_bytes =
      ToPage(page, inputs.keys.number_row, "the layout's number row");
  std::array<std::string, 4> label_bytes;
  for (std::size_t i = 0; i < 4; ++i) label_bytes[i] = ToPage(page, inputs.labels[i], "the labels");

  const std::string layout_name =
      langdata::FindLayout(options.layout) != nullptr ? options.layout : "from a layout file";
  return {.alphabet = langdata::AlphabetFileBytes(title_bytes, letters, page.number),
          .screen_texts = langdata::ScreenTextFileBytes(
              {.title = title_bytes,
               .code_page = page.number,
               .labels = {label_bytes[0], label_bytes[1], label_bytes[2], label_bytes[3]},
               .layout_name = layout_name,
               .key_rows = {row_bytes[0], row_bytes[1], row_bytes[2]},
               .number_row = number_row_bytes})};
}

std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

// The letters of the text the automatic alphabet left out, most frequent first (the first of
// equals in code point order).
std::vector<std::pair<char32_t, std::uint64_t>> LeftOut(const LetterCounts& counts,
                                                        std::u32string_view alphabet) {
  std::vector<std::pair<char32_t, std::uint64_t>> left;
  for (const auto& [letter, n] : counts) {
    if (alphabet.find(letter) == std::u32string_view::npos) left.push_back({letter, n});
  }
  std::stable_sort(left.begin(), left.end(),
                   [](const auto& x, const auto& y) { return x.second > y.second; });
  return left;
}

// Names the letters the automatic alphabet left out, with their counts, and the --alphabet that
// keeps them.
void PrintLeftOut(const LetterCounts& counts, std::u32string_view alphabet) {
  constexpr std::size_t kShown = 20;
  const auto left = LeftOut(counts, alphabet);
  if (left.empty()) return;
  std::string listed;
  std::u32string kept(alphabet);
  for (std::size_t i = 0; i < left.size() && i < kShown; ++i) {
    if (!listed.empty()) listed += ", ";
    listed += platform::EncodeUtf8(std::u32string(1, left[i].first)) + " " +
              Grouped(left[i].second);
    kept.push_back(left[i].first);
  }
  if (left.size() > kShown) listed += " (and " + std::to_string(left.size() - kShown) + " letters rarer still)";
  std::sort(kept.begin(), kept.end());
  std::printf("left out as rare: %s; to keep them, give --alphabet '%s'\n", listed.c_str(),
              platform::EncodeUtf8(kept).c_str());
}

void PrintSummary(const Options& options, const BuildInputs& inputs, std::u32string_view alphabet,
                  const FourGramTable& table, const std::string& base,
                  const LetterCounts& letters) {
  std::printf("%s: %zu letters (%s), code page %d\n", options.language.c_str(), alphabet.size(),
              platform::EncodeUtf8(alphabet).c_str(), inputs.page->number);
  if (!inputs.alphabet) PrintLeftOut(letters, alphabet);
  std::printf("%s letters and %s four-grams counted; %s of %s contexts seen\n",
              Grouped(table.letters).c_str(), Grouped(table.windows).c_str(),
              Grouped(table.ContextsSeen()).c_str(),
              Grouped(std::uint64_t{table.n} * table.n * table.n).c_str());
  if (!options.word_list.empty()) {
    std::size_t composed = 0;
    const double share = ComposedWordShare(table, alphabet, inputs.words, composed);
    std::printf("composed text: %.1f %% of %zu words are in %s\n", 100 * share, composed,
                options.word_list.c_str());
  }
  std::printf("written: %s.gl4%s\n", base.c_str(),
              options.table_only ? "" : (", " + base + ".alp, " + base + ".lng").c_str());
}

}  // namespace

void BuildLanguage(const Options& options) {
  PrepareOutputFolder(options.output_dir, options.make_output_dir);
  const BuildInputs inputs = ResolveInputs(options);
  // Without an alphabet the text is read twice: its letters first, to choose the alphabet, then
  // the table; standard input is kept for the second reading.
  std::optional<KeptInput> kept;
  const bool from_standard_input =
      std::any_of(options.inputs.begin(), options.inputs.end(),
                  [](const Input& input) { return input.name == "-"; });
  if (!inputs.alphabet && from_standard_input) kept.emplace();
  KeptInput* keep = kept ? &*kept : nullptr;
  std::uintmax_t total = 0;
  for (const Input& input : options.inputs) {
    if (input.name != "-") total += FileSize(input.name);
  }
  std::optional<Progress> progress;
  progress.emplace(inputs.alphabet ? total : 2 * total, options.quiet);  // the readings' bytes
  Counted counted = ReadInputs(options, inputs, inputs.alphabet, keep, false, *progress);
  std::u32string alphabet;
  if (inputs.alphabet) {
    alphabet = *inputs.alphabet;
  } else {
    alphabet = MostFrequentLetters(counted.letters, options.letters, kDefaultMinShare);
    if (alphabet.empty()) throw Failure("the text holds no letters");
    if (alphabet.size() > 99) alphabet.resize(99);
  }
  const TextFiles files = EncodeTextFiles(options, inputs, alphabet);
  const FourGramTable table =
      inputs.alphabet ? std::move(*counted.table)
                      : ReadInputs(options, inputs, alphabet, keep, true, *progress).table.value();
  progress.reset();
  if (table.letters == 0) throw Failure("the text holds none of the alphabet's letters");

  const std::string base = options.output_dir + "/" + options.language;
  OutputFiles output;
  output.Write(base + ".gl4", table.Bytes());
  if (!options.table_only) {
    output.Write(base + ".alp", files.alphabet);
    output.Write(base + ".lng", files.screen_texts);
  }
  output.Commit();
  PrintSummary(options, inputs, alphabet, table, base, counted.letters);
}

}  // namespace tapir::tools
