#include "language/language_model.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "langdata/alphabet.hpp"
#include "langdata/fourgram_format.hpp"
#include "langdata/generator.hpp"
#include "platform/std_random.hpp"

namespace tapir::tools {

namespace {

locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

constexpr char32_t kBackspace = 8;

// A table's bytes served as the one file there is, so that the generator composes from the
// table exactly as from the file written.
class TableFile : public platform::File {
 public:
  explicit TableFile(const std::string& bytes) : bytes_(bytes) {}
  int Read(void* data, std::size_t size, std::size_t& got) override {
    ReadAt(position_, data, size, got);
    position_ += got;
    return 0;
  }
  int ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    got = offset < bytes_.size() ? std::min<std::size_t>(size, bytes_.size() - offset) : 0;
    if (got > 0) std::memcpy(data, bytes_.data() + offset, got);
    return 0;
  }
  int Close() override { return 0; }

 private:
  const std::string& bytes_;
  std::uint64_t position_ = 0;
};

class TableFiles : public platform::FileService {
 public:
  explicit TableFiles(std::string bytes) : bytes_(std::move(bytes)) {}
  int Open(const std::string&, std::unique_ptr<platform::File>& file) override {
    file = std::make_unique<TableFile>(bytes_);
    return 0;
  }
  std::vector<std::string> FilesIn(const std::string&) override { return {}; }

 private:
  std::string bytes_;
};

// The byte that stands for a letter's position in composed lines: above every ASCII character,
// so that none is taken for the space.
constexpr std::uint8_t kFirstLetterByte = 0x80;

}  // namespace

char32_t LowerCase(char32_t c) {
  if (c < 128) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  if (Utf8Locale() == locale_t{}) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), Utf8Locale()));
}

char32_t UpperCase(char32_t c) {
  if (c < 128) return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
  if (Utf8Locale() == locale_t{}) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), Utf8Locale()));
}

bool IsLetter(char32_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return Utf8Locale() != locale_t{} && iswalpha_l(static_cast<wint_t>(c), Utf8Locale()) != 0;
}

void LetterStream::AddLine(std::u32string_view line) {
  std::u32string kept;
  for (char32_t c : line) {
    if (c == kBackspace) {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(c);
    }
  }
  if (drop_apostrophe_words_) DropApostropheWords(kept);
  for (char32_t c : kept) Add(c);
  Add(U' ');
}

bool LetterStream::IsWordChar(char32_t c) const {
  return IsLetter(c) || extra_.find(LowerCase(c)) != std::u32string::npos;
}

void LetterStream::DropApostropheWords(std::u32string& line) const {
  const auto is_apostrophe = [](char32_t c) { return c == U'\'' || c == U'\u2019'; };
  std::size_t start = 0;
  while (start < line.size()) {
    if (!IsWordChar(line[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    bool inner_apostrophe = false;
    while (end < line.size()) {
      if (IsWordChar(line[end])) {
        ++end;
      } else if (is_apostrophe(line[end]) && end + 1 < line.size() && IsWordChar(line[end + 1])) {
        inner_apostrophe = true;
        ++end;
      } else {
        break;
      }
    }
    if (inner_apostrophe) {
      for (std::size_t i = start; i < end; ++i) line[i] = U' ';
    }
    start = end;
  }
}

void LetterStream::Add(char32_t c) {
  const char32_t lower = LowerCase(c);
  const bool letter =
      lower != U' ' && (IsLetter(lower) || extra_.find(lower) != std::u32string::npos);
  if (letter) {
    text_.push_back(lower);
  } else if (text_.empty() || text_.back() != U' ') {
    text_.push_back(U' ');
  }
}

std::map<char32_t, std::uint64_t> LetterStream::LetterCounts() const {
  std::map<char32_t, std::uint64_t> counts;
  for (char32_t c : text_) {
    if (c != U' ') ++counts[c];
  }
  return counts;
}

std::u32string MostFrequentLetters(const std::map<char32_t, std::uint64_t>& counts,
                                   std::size_t count, double min_share) {
  std::uint64_t all = 0;
  for (const auto& [letter, n] : counts) all += n;
  std::vector<std::pair<std::uint64_t, char32_t>> by_frequency;
  for (const auto& [letter, n] : counts) {
    if (static_cast<double>(n) >= min_share * static_cast<double>(all)) {
      by_frequency.push_back({n, letter});
    }
  }
  std::stable_sort(by_frequency.begin(), by_frequency.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  if (count != 0 && by_frequency.size() > count) by_frequency.resize(count);
  std::u32string letters;
  for (const auto& entry : by_frequency) letters.push_back(entry.second);
  std::sort(letters.begin(), letters.end());
  return letters;
}

std::uint64_t FourGramTable::ContextsSeen() const {
  std::uint64_t seen = 0;
  for (std::uint32_t context = 0; context < langdata::fourgram::ContextCount(n); ++context) {
    for (unsigned x = 0; x < n; ++x) {
      if (counts[langdata::fourgram::RecordNumber(n, context, x)] != 0) {
        ++seen;
        break;
      }
    }
  }
  return seen;
}

std::string FourGramTable::Bytes() const {
  namespace fourgram = langdata::fourgram;
  std::string bytes = fourgram::ZeroTable(n);
  for (std::uint32_t r = 0; r < fourgram::RecordCount(n); ++r) {
    fourgram::EncodeCount(static_cast<std::int32_t>(counts[r]), &bytes[fourgram::RecordOffset(r)]);
  }
  return bytes;
}

FourGramTable CountFourGrams(const std::u32string& stream, std::u32string_view alphabet) {
  FourGramTable table;
  table.n = langdata::fourgram::Positions(static_cast<unsigned>(alphabet.size()));
  const std::uint32_t n = table.n;
  table.counts.assign(langdata::fourgram::RecordCount(n), 0);
  constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
  std::array<std::uint8_t, 3> context{};
  int filled = 0;
  bool last_was_space = false;
  for (char32_t c : stream) {
    const std::size_t found = c == U' ' ? std::u32string_view::npos : alphabet.find(c);
    const auto position =
        static_cast<std::uint8_t>(found == std::u32string_view::npos ? 0 : found + 1);
    if (position == 0) {
      if (last_was_space) continue;
      last_was_space = true;
    } else {
      last_was_space = false;
      ++table.letters;
    }
    if (filled == 3) {
      const std::uint32_t r =
          langdata::fourgram::RecordNumber(n, context[0], context[1], context[2], position);
      if (table.counts[r] < kMaxCount) ++table.counts[r];
      ++table.windows;
    } else {
      ++filled;
    }
    context = {context[1], context[2], position};
  }
  return table;
}

double ComposedWordShare(const FourGramTable& table, std::u32string_view alphabet,
                         const std::unordered_set<std::u32string>& words, std::size_t& composed) {
  TableFiles files(table.Bytes());
  langdata::Alphabet letters;
  letters.Count = static_cast<std::uint8_t>(alphabet.size());
  letters.Letters[0].Letter = ' ';
  for (std::size_t p = 1; p <= alphabet.size(); ++p) {
    letters.Letters[p].Letter = static_cast<std::uint8_t>(kFirstLetterByte + p);
  }
  platform::StdRandom random([] { return std::uint64_t{20240601}; });
  const langdata::ErrorTally no_errors{};
  langdata::GeneratorState state;
  const langdata::FourGramSource source{
      .files = files, .table_file = "table.gl4", .alphabet = letters, .random = random};
  std::size_t known = 0;
  composed = 0;
  for (int line = 0; line < 50; ++line) {
    const langdata::GeneratedLine generated =
        langdata::GenerateLine(source, {.length = 80, .errors = no_errors}, state);
    if (generated.failure) break;  // a table without text composes no words
    std::u32string text;
    for (const char byte : generated.text.view()) {
      const auto value = static_cast<std::uint8_t>(byte);
      text.push_back(value == ' ' ? U' ' : alphabet[value - kFirstLetterByte - 1]);
    }
    std::vector<std::u32string> line_words;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find(U' ', start), text.size());
      if (end > start) line_words.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    for (std::size_t k = 1; k + 1 < line_words.size(); ++k) {
      ++composed;
      if (words.count(line_words[k]) > 0) ++known;
    }
  }
  return composed == 0 ? 0.0 : static_cast<double>(known) / static_cast<double>(composed);
}

}  // namespace tapir::tools
