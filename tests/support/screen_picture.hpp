#pragma once

// The whole 80x25 screen as a picture a reader takes in at a glance: 25 lines of the characters
// in UTF-8, then 25 lines of one letter per cell naming its colours, then the legend of the
// letters. Golden pictures live in tests/golden/ and serve unit and end-to-end tests alike.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "platform/cp437.hpp"
#include "platform/video_memory.hpp"
#include "support/screen_text.hpp"

namespace tapir::support {

// One cell as the user sees it: the character and the PC text attribute of its colours.
struct PictureCell {
  char32_t ch = U' ';
  int attribute = 7;
};

inline constexpr int kPictureColumns = platform::VideoMemory::kColumns;
inline constexpr int kPictureRows = platform::VideoMemory::kRows;

// The colours an attribute stands for, as "white on blue" or "light red on black, blinking".
inline std::string ColourName(int attribute) {
  static const char* const kNames[16] = {"black",     "blue",          "green",       "cyan",
                                         "red",       "magenta",       "brown",       "light grey",
                                         "dark grey", "light blue",    "light green", "light cyan",
                                         "light red", "light magenta", "yellow",      "white"};
  std::string name = std::string(kNames[attribute & 0x0F]) + " on " + kNames[(attribute >> 4) & 7];
  if ((attribute & 0x80) != 0) name += ", blinking";
  return name;
}

// The picture of the cells (column and row one-based). Blanks at the end of a character line are
// left out; the letters of the colour lines follow the order in which their colours first appear.
inline std::string Picture(const std::function<PictureCell(int column, int row)>& cell_at) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::map<int, char> letter_of;
  std::string legend;
  std::string characters;
  std::string colours;
  for (int row = 1; row <= kPictureRows; ++row) {
    std::string line;
    std::size_t used = 0;
    for (int column = 1; column <= kPictureColumns; ++column) {
      const PictureCell cell = cell_at(column, row);
      line += Utf8(cell.ch);
      if (cell.ch != U' ') used = line.size();
      auto [it, added] = letter_of.emplace(cell.attribute, '?');
      if (added && letter_of.size() < sizeof kLetters) {
        it->second = kLetters[letter_of.size() - 1];
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(cell.attribute));
        legend += std::string(1, it->second) + " " + hex + " " + ColourName(cell.attribute) + "\n";
      }
      colours += it->second;
    }
    characters += line.substr(0, used) + "\n";
    colours += "\n";
  }
  return "screen:\n" + characters + "colours:\n" + colours + "legend:\n" + legend;
}

inline std::string Picture(const platform::VideoMemory& video) {
  return Picture([&video](int column, int row) {
    return PictureCell{platform::Cp437ToUnicode(video.Char(column, row)), video.Attr(column, row)};
  });
}

inline std::string GoldenPath(const std::string& name) {
  const char* source_dir = std::getenv("TAPIR_SOURCE_DIR");
  if (source_dir == nullptr) ADD_FAILURE() << "TAPIR_SOURCE_DIR names the project root";
  return std::string(source_dir == nullptr ? "." : source_dir) + "/tests/golden/" + name + ".txt";
}

// The golden picture tests/golden/<name>.txt; the lines in front of it say what it shows.
inline std::string GoldenPicture(const std::string& name, std::string* comment = nullptr) {
  std::ifstream in(GoldenPath(name), std::ios::binary);
  if (!in) ADD_FAILURE() << "no golden picture " << GoldenPath(name);
  std::string golden;
  std::string line;
  bool in_comment = true;
  while (std::getline(in, line)) {
    in_comment = in_comment && line != "screen:";
    if (!in_comment) {
      golden += line + "\n";
    } else if (comment != nullptr) {
      *comment += line + "\n";
    }
  }
  return golden;
}

// Compares the picture with the golden one. With TAPIR_UPDATE_GOLDEN=1 in the environment the
// golden file is rewritten from `actual` first (its comment kept), for a reader to check.
inline void ExpectGoldenPicture(const std::string& actual, const std::string& name) {
  std::string comment;
  std::string golden = GoldenPicture(name, &comment);
  const char* update = std::getenv("TAPIR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(GoldenPath(name), std::ios::binary | std::ios::trunc) << comment << actual;
    golden = actual;
  }
  EXPECT_EQ(actual, golden) << "the screen differs from the golden picture " << GoldenPath(name);
}

}  // namespace tapir::support
