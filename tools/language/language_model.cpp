#include "language/language_model.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>

namespace tapir::tools {

namespace {

locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

constexpr char32_t kBackspace = 8;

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
  for (std::size_t context = 0; context < counts.size(); context += n) {
    for (unsigned x = 0; x < n; ++x) {
      if (counts[context + x] != 0) {
        ++seen;
        break;
      }
    }
  }
  return seen;
}

std::string FourGramTable::Bytes() const {
  std::string bytes;
  bytes.reserve(counts.size() * 4);
  for (std::uint32_t v : counts) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(v >> shift));
  }
  return bytes;
}

FourGramTable CountFourGrams(const std::u32string& stream, std::u32string_view alphabet) {
  FourGramTable table;
  table.n = static_cast<unsigned>(alphabet.size()) + 1;
  const std::size_t n = table.n;
  table.counts.assign(n * n * n * n, 0);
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
      const std::size_t r = ((context[0] * n + context[1]) * n + context[2]) * n + position;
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
  std::mt19937_64 random(20240601);
  const unsigned n = table.n;
  std::array<unsigned, 3> context{};
  for (unsigned& c : context) c = static_cast<unsigned>(random() % n);
  std::size_t known = 0;
  composed = 0;
  std::size_t empty = 0;
  for (int line = 0; line < 50; ++line) {
    std::u32string text;
    while (text.size() < 80 && empty < 100000) {
      const std::size_t base = ((std::size_t{context[0]} * n + context[1]) * n + context[2]) * n;
      std::uint64_t total = 0;
      for (unsigned x = 0; x < n; ++x) total += table.counts[base + x];
      unsigned chosen = static_cast<unsigned>(random() % n);
      if (total > 0) {
        std::uint64_t threshold = random() % total;
        for (unsigned x = 0; x < n; ++x) {
          if (threshold < table.counts[base + x]) {
            chosen = x;
            break;
          }
          threshold -= table.counts[base + x];
        }
        text.push_back(chosen == 0 ? U' ' : alphabet[chosen - 1]);
        empty = 0;
      } else {
        ++empty;
      }
      context = {context[1], context[2], chosen};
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
