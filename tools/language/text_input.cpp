#include "language/text_input.hpp"

#include <cstdint>

#include "platform/utf8.hpp"

namespace tapir::tools {

std::optional<std::vector<std::u32string>> DecodeLines(std::string_view bytes,
                                                       std::size_t& bad_line,
                                                       std::size_t& bad_column) {
  std::vector<std::u32string> lines(1);
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] == '\n') {
      if (!lines.back().empty() && lines.back().back() == U'\r') lines.back().pop_back();
      lines.emplace_back();
      line_start = ++i;
      continue;
    }
    const platform::Utf8Decoded decoded = platform::DecodeUtf8(bytes.substr(i));
    if (decoded.status != platform::Utf8Decoded::Status::kOk) {
      bad_line = lines.size();
      bad_column = i - line_start + 1;
      return std::nullopt;
    }
    lines.back().push_back(decoded.code_point);
    i += decoded.length;
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

namespace {

bool StartsWith(std::u32string_view s, std::u32string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The text of a roff line with its escapes removed.
std::u32string RemoveEscapes(std::u32string_view line) {
  std::u32string out;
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
      out.push_back(c);
      continue;
    }
    if (i >= line.size()) break;
    const char32_t e = line[i++];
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
        i = std::min(line.size(), i + 2);
        out.push_back(U' ');
        break;
      case U'[':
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
  }
  return out;
}

// The arguments of a macro line, quotes removed.
std::u32string MacroArguments(std::u32string_view rest) {
  std::u32string out;
  for (char32_t c : rest) out.push_back(c == U'"' ? U' ' : c);
  return out;
}

}  // namespace

std::vector<std::u32string> StripRoff(const std::vector<std::u32string>& lines) {
  static constexpr std::u32string_view kTextMacros[] = {U"B",  U"I",  U"BI", U"BR", U"IB", U"IR",
                                                        U"RB", U"RI", U"SM", U"SB", U"SH", U"SS"};
  std::vector<std::u32string> out;
  std::u32string_view block_end;  // while inside a dropped block, the request that ends it
  for (const std::u32string& line : lines) {
    const bool control = !line.empty() && (line[0] == U'.' || line[0] == U'\'');
    std::u32string_view request;
    std::u32string_view rest;
    if (control) {
      std::size_t i = 1;
      while (i < line.size() && (line[i] == U' ' || line[i] == U'\t')) ++i;
      std::size_t j = i;
      while (j < line.size() && line[j] != U' ' && line[j] != U'\t') ++j;
      request = std::u32string_view(line).substr(i, j - i);
      rest = j < line.size() ? std::u32string_view(line).substr(j + 1) : std::u32string_view();
    }
    if (!block_end.empty()) {
      if (control && (request == block_end || (block_end == U"." && request.empty()))) {
        block_end = {};
      }
      continue;
    }
    if (!control) {
      out.push_back(RemoveEscapes(line));
      continue;
    }
    if (request == U"TS") {
      block_end = U"TE";
    } else if (request == U"EX") {
      block_end = U"EE";
    } else if (request == U"nf") {
      block_end = U"fi";
    } else if (request == U"de" || request == U"am" || request == U"ig" || request == U"ds") {
      if (request != U"ds") block_end = U".";
    } else {
      for (std::u32string_view macro : kTextMacros) {
        if (request == macro) out.push_back(RemoveEscapes(MacroArguments(rest)));
      }
    }
  }
  return out;
}

std::vector<std::u32string> CleanFortunes(const std::vector<std::u32string>& lines) {
  std::vector<std::u32string> out;
  for (const std::u32string& line : lines) {
    std::size_t start = 0;
    while (start < line.size() && (line[start] == U' ' || line[start] == U'\t')) ++start;
    std::u32string_view text = std::u32string_view(line).substr(start);
    if (text == U"%") {
      out.emplace_back();
      continue;
    }
    // Attributions: "-- Author", "— Author".
    if (StartsWith(text, U"--") || StartsWith(text, U"—")) continue;
    // Question and answer markers, as in "Q: ..." and "A: ...".
    if (text.size() >= 2 && (text[0] == U'Q' || text[0] == U'A') && text[1] == U':') {
      text.remove_prefix(2);
    }
    // Lines of pictures and tables: fewer letters than other characters.
    std::size_t letters = 0;
    std::size_t others = 0;
    for (char32_t c : text) {
      if (c == U' ' || c == U'\t') continue;
      const bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0xC0;
      ++(letter ? letters : others);
    }
    if (letters < others) continue;
    out.emplace_back(text);
  }
  return out;
}

void DropTechnicalWords(std::vector<std::u32string>& lines) {
  static constexpr std::u32string_view kSigns = U"0123456789/\\@#$%^&*_=+<>{}[]|~`";
  const auto is_blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
  const auto is_letter = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0xC0;
  };
  for (std::u32string& line : lines) {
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
      if (word.size() > 1 && word[0] == U'-' && (word[1] == U'-' || is_letter(word[1]))) {
        technical = true;
      }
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
}

void DropEnglishLines(std::vector<std::u32string>& lines) {
  static constexpr std::u32string_view kEnglish[] = {
      U"the",  U"and", U"of",    U"to", U"is", U"in",   U"for",  U"this", U"that",
      U"with", U"are", U"be",    U"by", U"if", U"not",  U"or",   U"it",   U"you",
      U"from", U"can", U"which", U"an", U"as", U"will", U"have", U"has",  U"when"};
  std::vector<std::u32string> kept;
  for (std::u32string& line : lines) {
    std::size_t words = 0;
    std::size_t english = 0;
    std::u32string word;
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
    if (words >= 4 && english * 4 >= words) continue;
    kept.push_back(std::move(line));
  }
  lines = std::move(kept);
}

void DropNames(std::vector<std::u32string>& lines) {
  const auto is_upper = [](char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
  };
  const auto is_lower = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
  };
  for (std::u32string& line : lines) {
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
}

}  // namespace tapir::tools
