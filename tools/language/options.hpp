#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "language/text_input.hpp"

// The builder's command line.
namespace tapir::tools {

struct Input {
  std::string name;  // "-" for standard input
  TextFormat format;
};

struct Options {
  bool help = false;  // --help: nothing else is looked at
  std::string language;
  std::vector<Input> inputs;  // standard input, in the last format named, when no file is given
  std::optional<std::u32string> alphabet;
  std::string alphabet_file;
  std::size_t letters = 0;
  int code_page = 0;  // 0: not given
  std::optional<std::u32string> title;
  std::string layout = "qwerty";
  std::string labels_file;
  std::string word_list;
  std::string output_dir = ".";
  bool make_output_dir = false;  // --mkdir
  bool version = false;          // --version: nothing else is looked at
  bool table_only = false;
  bool drop_apostrophe_words = false;
  bool prose_only = false;
  bool drop_english_lines = false;
  bool drop_names = false;
  bool drop_literals = false;  // --drop-literals
  bool quiet = false;
  unsigned jobs = 0;  // counting threads; 0: one for each processor
};

// Reads the command line: options and file names in any order, each of --plain, --roff,
// --fortunes and --mediawiki naming the format of the files after it. Throws Failure (status 2)
// for wrong arguments, at the first one; --help ends the reading where it stands.
Options ParseOptions(int argc, char** argv);

// The --help text, with the built-in layouts.
std::string UsageText();

}  // namespace tapir::tools
