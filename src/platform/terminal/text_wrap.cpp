/*
 * Wraps greedily: blank-separated words are taken one at a time, and each joins the current line,
 * starts a new one or is cut into pieces. Runs of blanks collapse to one, and a width under 1
 * gives no lines.
 */
#include "platform/terminal/text_wrap.hpp"

#include <cstddef>

namespace tapir::platform {

std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width < 1) return lines;
  const std::size_t limit = static_cast<std::size_t>(width);
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    pos = end;
    while (!word.empty()) {
      const std::size_t needed = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (needed <= limit) {
        if (!line.empty()) line += ' ';
        line += word;
        break;
      }
      if (!line.empty()) {
        // The word is left as it is, so the next turn measures it against an empty line.
        lines.push_back(line);
        line.clear();
        continue;
      }
      // With a limit of 5, "abcdefgh" gives the line "abcde", and "fgh" stays open for the next
      // word to join.
      lines.emplace_back(word.substr(0, limit));
      word.remove_prefix(limit);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace tapir::platform
