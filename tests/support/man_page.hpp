#pragma once

// Reading a man(7) page's source as a reader sees its text, for the tests that hold the manual
// pages against the README and the programs' own --help.

#include <cctype>
#include <string>
#include <string_view>

namespace tapir::support {

// The roff source as a reader sees it: font changes gone, escaped hyphens and spaces plain.
inline std::string PlainRoff(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char escape = text[++i];
    if (escape == 'f') {  // \fB, \fI, \fR, \fP or \f[...]
      if (i + 1 < text.size() && text[i + 1] == '[') {
        i = text.find(']', i);
        if (i == std::string_view::npos) break;
      } else {
        ++i;
      }
    } else if (escape == '-') {
      plain += '-';
    } else if (escape == '~') {
      plain += ' ';
    } else if (escape != '&' && escape != '%') {
      plain += '\\';
      plain += escape;
    }
  }
  return plain;
}

// The text of one section of the page, from its .SH line to the next.
inline std::string ManSection(const std::string& page, const std::string& title) {
  const std::string head = ".SH " + title + "\n";
  const std::size_t start = page.find(head);
  if (start == std::string::npos) return {};
  const std::size_t body = start + head.size();
  const std::size_t end = page.find("\n.SH ", body);
  return page.substr(body, end == std::string::npos ? end : end - body);
}

// True iff the word stands in the text with no letter or digit right before or after it; with
// `hyphen_joins` a hyphen joins words too, so that "--alphabet" is not found in "--alphabet-file"
// nor "colemak" in "colemak-dh".
inline bool ContainsWord(std::string_view text, std::string_view word, bool hyphen_joins = false) {
  const auto joins = [hyphen_joins](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || (hyphen_joins && c == '-');
  };
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !joins(text[at - 1])) && (end == text.size() || !joins(text[end]))) {
      return true;
    }
  }
  return false;
}

}  // namespace tapir::support
