#include "language/language_model.hpp"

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

void CountLetters(std::u32string_view stream, LetterCounts& counts) {
  for (char32_t c : stream) {
    if (c != U' ') ++counts[c];
  }
}

std::u32string MostFrequentLetters(const LetterCounts& counts, std::size_t count,
                                   double min_share) {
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

FourGramCounter::FourGramCounter(std::u32string_view alphabet, CountCarry carry)
    : alphabet_(alphabet), carry_(carry) {
  table_.n = langdata::fourgram::Positions(static_cast<unsigned>(alphabet.size()));
  table_.counts.assign(langdata::fourgram::RecordCount(table_.n), 0);
}

void FourGramCounter::Push(std::u32string_view piece) {
  constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
  const std::uint32_t n = table_.n;
  const std::u32string_view alphabet = alphabet_;
  for (char32_t c : piece) {
    const std::size_t found = c == U' ' ? std::u32string_view::npos : alphabet.find(c);
    const auto position =
        static_cast<std::uint8_t>(found == std::u32string_view::npos ? 0 : found + 1);
    if (position == 0) {
      if (carry_.after_blank) continue;
      carry_.after_blank = true;
    } else {
      carry_.after_blank = false;
      ++table_.letters;
    }
    std::array<std::uint8_t, 3>& context = carry_.context;
    if (carry_.filled == 3) {
      const std::uint32_t r =
          langdata::fourgram::RecordNumber(n, context[0], context[1], context[2], position);
      if (table_.counts[r] < kMaxCount) ++table_.counts[r];
      ++table_.windows;
    } else {
      ++carry_.filled;
    }
    context = {context[1], context[2], position};
  }
}

FourGramTable CountFourGrams(std::u32string_view stream, std::u32string_view alphabet) {
  FourGramCounter counter(alphabet);
  counter.Push(stream);
  return counter.TakeTable();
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
