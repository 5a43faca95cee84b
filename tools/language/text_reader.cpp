/*
 * Turns input lines into one stream of lower-case letters and single blanks, appended to a string
 * the caller owns. StartInput sets the format and clears what the previous input left open, so it
 * comes before that input's lines. PushLine then strips the markup, applies the optional filters
 * and passes the remaining characters to Add, which merges separators.
 */
#include "language/text_reader.hpp"

#include <optional>

#include "language/letters.hpp"

namespace tapir::tools {

namespace {

constexpr char32_t kBackspace = 8;

}  // namespace

void TextReader::StartInput(TextFormat format) {
  // after_blank is left alone, since the stream runs on from one input to the next.
  state_.format = format;
  state_.roff = {.block_end = {}, .drop_literals = settings_.drop_literals, .literal = false};
  state_.wiki = {};
}

void TextReader::PushLine(std::u32string line, std::u32string& stream) {
  std::optional<std::u32string> text = std::move(line);
  if (state_.format == TextFormat::kRoff) text = StripRoffLine(*text, state_.roff);
  if (state_.format == TextFormat::kFortunes) text = CleanFortuneLine(*text);
  if (state_.format == TextFormat::kMediaWiki) text = CleanWikiLine(*text, state_.wiki);
  // The English test comes before any word is blanked out, since it measures a share of all the
  // line's words.
  if (!text || (settings_.drop_english_lines && IsEnglishLine(*text))) return;
  if (settings_.prose_only) DropTechnicalWords(*text);
  if (settings_.drop_names) DropNames(*text);

  std::u32string kept;
  for (char32_t c : *text) {
    if (c == kBackspace) {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(c);
    }
  }
  if (settings_.drop_apostrophe_words) DropApostropheWords(kept);
  for (char32_t c : kept) Add(c, stream);
  // Keeps the last word of this line apart from the first of the next; Add ignores it when the
  // stream already ends in a blank.
  Add(U' ', stream);
}

bool TextReader::IsWordChar(char32_t c) const {
  // The lookup uses the lower-case form, so settings_.extra has to hold its characters in lower
  // case.
  return IsLetter(c) || settings_.extra.find(LowerCase(c)) != std::u32string::npos;
}

void TextReader::DropApostropheWords(std::u32string& line) const {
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
        // An apostrophe counts only between two word characters: "don't" is blanked out whole,
        // "dogs'" is not.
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

void TextReader::Add(char32_t c, std::u32string& stream) {
  const char32_t lower = LowerCase(c);
  const bool letter =
      lower != U' ' && (IsLetter(lower) || settings_.extra.find(lower) != std::u32string::npos);
  if (letter) {
    stream.push_back(lower);
    state_.after_blank = false;
  } else if (!state_.after_blank) {
    stream.push_back(U' ');
    state_.after_blank = true;
  }
}

}  // namespace tapir::tools
