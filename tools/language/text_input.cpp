/*
 * Decodes UTF-8 input into lines of code points and reduces those lines to prose. ForEachLine
 * splits the bytes and has DecodeLine decode each piece, and DecodeLines collects the result. The
 * functions after them each take one decoded line. StripRoffLine is the only one that remembers
 * earlier lines, through the RoffState its caller keeps, so a manual page must be passed in order
 * with one state. The functions that drop single words overwrite them with blanks in place, so the
 * line keeps its length and the words on either side stay apart.
 */
#include "language/text_input.hpp"

#include <cstdint>

#include "platform/utf8.hpp"

namespace tapir::tools {

// An empty line decodes to an empty string, not to nullopt. bad_column is written only on failure:
// two ASCII letters before a bad byte give column 3. The loop relies on a kOk result having a
// length above zero.
std::optional<std::u32string> DecodeLine(std::string_view bytes, std::size_t& bad_column) {
  std::u32string line;
  for (std::size_t i = 0; i < bytes.size();) {
    const platform::Utf8Decoded decoded = platform::DecodeUtf8(bytes.substr(i));
    if (decoded.status != platform::Utf8Decoded::Status::kOk) {
      bad_column = i + 1;
      return std::nullopt;
    }
    line.push_back(decoded.code_point);
    i += decoded.length;
  }
  return line;
}

// "a\r\nb" gives the lines "a" and "b", "a\n" gives just "a", and an empty text gives none. Lines
// before a malformed one have already reached on_line when false is returned, so the callback must
// not assume that the whole text is well formed.
bool ForEachLine(std::string_view bytes, const std::function<void(std::u32string&&)>& on_line,
                 std::size_t& bad_line, std::size_t& bad_column) {
  std::size_t number = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, end == std::string_view::npos ? end : end - start);
    // Only a CR standing directly before an LF belongs to the line end; one that closes an
    // unterminated last line stays in the text.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    ++number;
    std::optional<std::u32string> decoded = DecodeLine(line, bad_column);
    if (!decoded) {
      bad_line = number;
      return false;
    }
    on_line(std::move(*decoded));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::optional<std::vector<std::u32string>> DecodeLines(std::string_view bytes,
                                                       std::size_t& bad_line,
                                                       std::size_t& bad_column) {
  std::vector<std::u32string> lines;
  const auto keep = [&lines](std::u32string&& line) { lines.push_back(std::move(line)); };
  // Lines gathered before a malformed one are thrown away with the vector, so the caller gets all
  // of them or none.
  if (!ForEachLine(bytes, keep, bad_line, bad_column)) return std::nullopt;
  return lines;
}

namespace {

bool StartsWith(std::u32string_view s, std::u32string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Whether a font name sets literal text: bold, italic, both, or constant width (B, I, BI, CW,
// CB, 2, 3, 4 and so on), as against the roman font and the previous one (R, P, 1, none).
bool IsLiteralFont(std::u32string_view font) {
  if (font.size() == 1 && font[0] >= U'2' && font[0] <= U'4') return true;
  return (!font.empty() && font[0] == U'C') || font.find(U'B') != std::u32string_view::npos ||
         font.find(U'I') != std::u32string_view::npos;
}

// The text of a roff line with its escapes removed. With `literal` given, the text set in a
// literal font (see IsLiteralFont) by \f escapes is left out, and *literal carries the font from
// line to line.
std::u32string RemoveEscapes(std::u32string_view line, bool* literal = nullptr) {
  std::u32string out;
  // The character after the escape letter is the delimiter, whatever it is: for \h'2n' the index
  // ends behind the second quote. An unclosed argument runs to the end of the line.
  const auto skip_quoted = [&](std::size_t& i) {  // \X'...' and the like
    if (i < line.size()) {
      const char32_t quote = line[i++];
      while (i < line.size() && line[i] != quote) ++i;
      if (i < line.size()) ++i;
    }
  };
  const auto skip_name = [&](std::size_t& i) {  // x, (xx or [name]
    if (i >= line.size()) return;
    if (line[i] == U'(') {
      i = std::min(line.size(), i + 3);
    } else if (line[i] == U'[') {
      while (i < line.size() && line[i] != U']') ++i;
      if (i < line.size()) ++i;
    } else {
      ++i;
    }
  };
  for (std::size_t i = 0; i < line.size();) {
    const char32_t c = line[i++];
    if (c != U'\\') {
      if (literal == nullptr || !*literal) out.push_back(c);
      continue;
    }
    // A backslash that ends the line has nothing to escape and is dropped.
    if (i >= line.size()) break;
    const char32_t e = line[i++];
    // With `literal` given, \fB, \f(CW and \f[CW] are reduced to the bare names B, CW and CW
    // before the test. An empty name counts as roman. Without `literal`, \f falls through to the
    // switch, which only skips the name.
    if (e == U'f' && literal != nullptr) {
      const std::size_t start = i;
      skip_name(i);
      std::u32string_view font = line.substr(start, i - start);
      if (!font.empty() && (font[0] == U'(' || font[0] == U'[')) font.remove_prefix(1);
      if (!font.empty() && font.back() == U']') font.remove_suffix(1);
      const bool was_literal = *literal;
      *literal = IsLiteralFont(font);
      // The blank marks the place where literal text begins or ends, so that "file\fIname\fR"
      // cannot run together with what follows the dropped part.
      if (*literal != was_literal) out.push_back(U' ');
      continue;
    }
    const std::size_t mark = out.size();  // what an escape inside literal text gives is dropped
    switch (e) {
      case U'"':
      case U'#':
        return out;  // a comment to the end of the line
      case U'f':
      case U'F':
      case U'n':
      case U'g':
      case U'k':
      case U'm':
      case U'M':
      case U'Y':
        skip_name(i);
        break;
      case U's':
        // A size is an optional sign followed by (xx, [xxx] or a run of digits, as in \s+2, \s(12
        // and \s[12]; none of it is text.
        if (i < line.size() && (line[i] == U'+' || line[i] == U'-')) ++i;
        if (i < line.size() && line[i] == U'(') {
          i = std::min(line.size(), i + 3);
        } else if (i < line.size() && line[i] == U'[') {
          skip_name(i);
        } else {
          while (i < line.size() && line[i] >= U'0' && line[i] <= U'9') ++i;
        }
        break;
      case U'(':
        // The index is already behind the parenthesis, so two more characters complete a name such
        // as \(em.
        i = std::min(line.size(), i + 2);
        out.push_back(U' ');
        break;
      case U'[':
        // Steps back onto the bracket, because skip_name chooses the form of the name by its first
        // character.
        --i;
        skip_name(i);
        out.push_back(U' ');
        break;
      case U'*':
        skip_name(i);
        out.push_back(U' ');
        break;
      case U'h':
      case U'v':
      case U'w':
      case U'o':
      case U'X':
      case U'b':
      case U'l':
      case U'L':
      case U'D':
      case U'x':
      case U'A':
      case U'B':
      case U'C':
      case U'N':
      case U'R':
      case U'Z':
        skip_quoted(i);
        out.push_back(U' ');
        break;
      // These give nothing at all, not even a blank, so a word they stand in stays whole: "ab\%cd"
      // becomes "abcd".
      case U'&':
      case U'c':
      case U'%':
      case U'|':
      case U'^':
      case U'd':
      case U'u':
      case U'r':
      case U'p':
      case U'a':
      case U'z':
      case U'{':
      case U'}':
        break;
      case U'e':
        out.push_back(U'\\');
        break;
      case U'-':
        out.push_back(U'-');
        break;
      default:  // \  \0 \~ \t and the rest stand for a blank or a mark, not a letter
        out.push_back(U' ');
        break;
    }
    // Cuts off whatever the switch has just added; plain characters are held back earlier, where
    // they are copied.
    if (literal != nullptr && *literal) out.resize(mark);
  }
  return out;
}

// The arguments of a macro line, quotes removed.
std::u32string MacroArguments(std::u32string_view rest) {
  std::u32string out;
  // Each quote becomes a blank rather than vanishing, so two quoted arguments that touch stay two
  // words.
  for (char32_t c : rest) out.push_back(c == U'"' ? U' ' : c);
  return out;
}

// The arguments of a macro line, split at blanks outside double quotes, the quotes removed.
std::vector<std::u32string> SplitArguments(std::u32string_view rest) {
  std::vector<std::u32string> out;
  std::u32string argument;
  bool quoted = false;
  // Tells an empty quoted argument from no argument at all. RomanArguments picks the font by
  // position, so losing a "" would shift the fonts of all arguments after it.
  bool any = false;
  for (char32_t c : rest) {
    if (c == U'"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == U' ' || c == U'\t')) {
      if (any) out.push_back(std::move(argument));
      // The string may just have been moved from; clear() gives it a known empty value before it
      // is used again.
      argument.clear();
      any = false;
    } else {
      argument.push_back(c);
      any = true;
    }
  }
  if (any) out.push_back(std::move(argument));
  return out;
}

// The roman arguments of a font macro (.B, .IR, .RB and so on, whose letters name the fonts its
// arguments alternate between); the literal ones are left out.
std::u32string RomanArguments(std::u32string_view macro, std::u32string_view rest) {
  std::u32string out;
  const std::vector<std::u32string> arguments = SplitArguments(rest);
  // .B and .I set all their arguments in one font, the alternating macros two by turns.
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    // For .BR with the arguments foo and (1), argument 0 takes B and is dropped, argument 1 takes
    // R and is kept. The index a % 2 needs a macro name of two letters, which holds for the names
    // StripRoffLine passes.
    const char32_t font = macro.size() == 1 ? macro[0] : macro[a % 2];
    if (font == U'R') out += RemoveEscapes(arguments[a]) + U" ";
  }
  return out;
}

}  // namespace

// An open block is looked at before anything else, so a request inside it can only end it and
// never opens another. The line that ends a block is dropped too.
std::optional<std::u32string> StripRoffLine(std::u32string_view line, RoffState& state) {
  static constexpr std::u32string_view kTextMacros[] = {U"B",  U"I",  U"BI", U"BR", U"IB", U"IR",
                                                        U"RB", U"RI", U"SM", U"SB", U"SH", U"SS"};
  const bool control = !line.empty() && (line[0] == U'.' || line[0] == U'\'');
  std::u32string_view request;
  std::u32string_view rest;
  if (control) {
    // Blanks may stand between the control character and the request, so ". B text" is read like
    // ".B text".
    std::size_t i = 1;
    while (i < line.size() && (line[i] == U' ' || line[i] == U'\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != U' ' && line[j] != U'\t') ++j;
    request = line.substr(i, j - i);
    rest = j < line.size() ? line.substr(j + 1) : std::u32string_view();
  }
  if (!state.block_end.empty()) {
    // For a definition the line ".." parses as the request "."; a line with the control character
    // alone, whose request is empty, ends it as well.
    if (control && (request == state.block_end || (state.block_end == U"." && request.empty()))) {
      state.block_end = {};
    }
    return std::nullopt;
  }
  // The flag lives in the state, so a font set by \f on one text line still holds on the next.
  if (!control) return RemoveEscapes(line, state.drop_literals ? &state.literal : nullptr);
  if (request == U"TS") {
    // block_end is a view; it may outlive this call because the strings assigned here are literals
    // with static storage.
    state.block_end = U"TE";
  } else if (request == U"EX") {
    state.block_end = U"EE";
  } else if (request == U"nf") {
    state.block_end = U"fi";
  } else if (request == U"de" || request == U"am" || request == U"ig") {
    state.block_end = U".";
  } else {
    static constexpr std::u32string_view kFontMacros[] = {U"B",  U"I",  U"BI", U"BR",
                                                          U"IB", U"IR", U"RB", U"RI"};
    for (std::u32string_view macro : kTextMacros) {
      if (request != macro) continue;
      if (state.drop_literals) {
        // SB is not among the font macros tested below but sets bold, so the whole line counts as
        // literal.
        if (macro == U"SB") return std::nullopt;
        for (std::u32string_view font_macro : kFontMacros) {
          if (macro == font_macro) return RomanArguments(macro, rest);
        }
        // Headings and .SM start from a flag of their own, so a font they set and leave open does
        // not leak into the text lines after them.
        bool literal = false;
        return RemoveEscapes(MacroArguments(rest), &literal);
      }
      return RemoveEscapes(MacroArguments(rest));
    }
  }
  return std::nullopt;
}

std::optional<std::u32string> CleanFortuneLine(std::u32string_view line) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == U' ' || line[start] == U'\t')) ++start;
  std::u32string_view text = line.substr(start);
  if (text == U"%") return std::u32string();
  // Attributions: "-- Author", "— Author".
  if (StartsWith(text, U"--") || StartsWith(text, U"—")) return std::nullopt;
  // Question and answer markers, as in "Q: ..." and "A: ...".
  if (text.size() >= 2 && (text[0] == U'Q' || text[0] == U'A') && text[1] == U':') {
    text.remove_prefix(2);
  }
  // Lines of pictures and tables: fewer letters than other characters.
  std::size_t letters = 0;
  // "+--+ ab" has 2 letters against 4 other characters and is dropped. A tie is kept, and so is an
  // empty line, with 0 against 0.
  std::size_t others = 0;
  for (char32_t c : text) {
    if (c == U' ' || c == U'\t') continue;
    // Every code point from 0xC0 up counts as a letter, which takes in accented and non-Latin
    // letters without a table.
    const bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0xC0;
    ++(letter ? letters : others);
  }
  if (letters < others) return std::nullopt;
  return std::u32string(text);
}

void DropTechnicalWords(std::u32string& line) {
  static constexpr std::u32string_view kSigns = U"0123456789/\\@#$%^&*_=+<>{}[]|~`";
  const auto is_blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
  const auto is_letter = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0xC0;
  };
  std::size_t start = 0;
  while (start < line.size()) {
    if (is_blank(line[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < line.size() && !is_blank(line[end])) ++end;
    const std::u32string_view word = std::u32string_view(line).substr(start, end - start);
    bool technical = word.find_first_of(kSigns) != std::u32string_view::npos;
    // Catches "-v" and "--all", while a lone hyphen and an inner one, as in "well-known", are left
    // alone.
    if (word.size() > 1 && word[0] == U'-' && (word[1] == U'-' || is_letter(word[1]))) {
      technical = true;
    }
    // Both ends are left out so that each tested character has two neighbours: "foo.txt" and
    // "e.g." are caught, "end." is not. Writing i + 1 < size avoids the wrap that size - 1 would
    // give on an empty word.
    for (std::size_t i = 1; !technical && i + 1 < word.size(); ++i) {
      if ((word[i] == U'.' || word[i] == U':') && is_letter(word[i - 1]) &&
          is_letter(word[i + 1])) {
        technical = true;
      }
    }
    if (technical) {
      for (std::size_t i = start; i < end; ++i) line[i] = U' ';
    }
    start = end;
  }
}

bool IsEnglishLine(std::u32string_view line) {
  static constexpr std::u32string_view kEnglish[] = {
      U"the",  U"and", U"of",    U"to", U"is", U"in",   U"for",  U"this", U"that",
      U"with", U"are", U"be",    U"by", U"if", U"not",  U"or",   U"it",   U"you",
      U"from", U"can", U"which", U"an", U"as", U"will", U"have", U"has",  U"when"};
  std::size_t words = 0;
  std::size_t english = 0;
  std::u32string word;
  // Runs one step past the end, where a blank is supplied, so that a word touching the end of the
  // line is counted too.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const char32_t c = i < line.size() ? line[i] : U' ';
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0xC0) {
      word.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
      continue;
    }
    if (word.empty()) continue;
    ++words;
    for (std::u32string_view e : kEnglish) {
      if (word == e) ++english;
    }
    word.clear();
  }
  // Multiplying avoids rounding: of nine words two are too few (8 < 9) and three are enough (12 >=
  // 9).
  return words >= 4 && english * 4 >= words;
}

void DropNames(std::u32string& line) {
  const auto is_upper = [](char32_t c) {
    // 0xD7 here and 0xF7 below are the multiplication and division signs, which sit among the
    // Latin-1 letters.
    return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
  };
  const auto is_lower = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
  };
  // Starts at 2 because the two characters before a name are read. In "lived in Paris" the P
  // follows "n" and a blank, so "Paris" goes; after a full stop a capital may just begin a
  // sentence, so that word stays. A small letter must follow the capital, which spares
  // abbreviations in capitals.
  for (std::size_t i = 2; i + 1 < line.size(); ++i) {
    const char32_t before = line[i - 2];
    if (line[i - 1] != U' ' || !is_upper(line[i]) || !is_lower(line[i + 1])) continue;
    if (!is_lower(before) && before != U',' && before != U';') continue;
    std::size_t end = i + 1;
    while (end < line.size() && is_lower(line[end])) ++end;
    for (std::size_t k = i; k < end; ++k) line[k] = U' ';
    i = end;
  }
}

}  // namespace tapir::tools
