/*
 * Turns the parsed options into the data a build works from: alphabet, code page, keyboard rows,
 * labels and word list. ResolveInputs drives the other functions, calling the readers only for
 * what the options ask for. Letters of the alphabet and the word list are lowered on the way in,
 * so that both use the same form. Wrong arguments mostly end in a Failure of status 2, and files
 * with unusable content in one of status 1.
 */
#include "language/inputs.hpp"

#include <sys/stat.h>

#include <iterator>

#include "langdata/alphabet.hpp"
#include "langdata/code_page_setting.hpp"
#include "language/failure.hpp"
#include "language/files.hpp"
#include "language/letters.hpp"
#include "platform/posix/posix_file_service.hpp"
#include "platform/program_exit.hpp"

namespace tapir::tools {

namespace {

const std::u32string kDefaultLabels[4] = {U"speed    :", U"chars/min", U"irregular:",
                                          U"errors   :"};

}  // namespace

BuildInputs ResolveInputs(const Options& options) {
  BuildInputs inputs;
  int code_page = options.code_page;
  inputs.alphabet = options.alphabet;
  // An alphabet file takes the place of an alphabet given directly.
  if (!options.alphabet_file.empty()) {
    int file_page = 0;
    inputs.alphabet = ReadAlphabetFile(options.alphabet_file, file_page);
    if (code_page == 0) code_page = file_page;
  }
  // 0 means not chosen. The option wins, then the alphabet file's page, then 437: option 0 with a
  // file page of 850 gives 850, while option 852 stays 852.
  if (code_page == 0) code_page = 437;
  inputs.page = platform::FindCodePage(code_page);
  if (inputs.alphabet) {
    std::u32string lowered;
    for (char32_t c : *inputs.alphabet) {
      const char32_t lower = LowerCase(c);
      if (lower == U' ') throw Failure("the alphabet holds a blank; position 0 is the blank", 2);
      lowered.push_back(lower);
    }
    inputs.alphabet = lowered;
    // An alphabet given but empty is an error, unlike none given, which skips this whole block.
    if (lowered.empty()) throw Failure("the alphabet is empty", 2);
    if (lowered.size() > 99) throw Failure("the alphabet holds more than 99 letters", 2);
    for (char32_t c : lowered) {
      // Gathers, in alphabet order, the characters that IsLetter does not accept by itself.
      if (!IsLetter(c)) inputs.extra.push_back(c);
    }
  }
  // A run for the table alone needs no keys, so its layout name is not even looked up.
  if (!options.table_only) inputs.keys = LayoutRows(options.layout);
  inputs.labels.assign(std::begin(kDefaultLabels), std::end(kDefaultLabels));
  if (!options.labels_file.empty()) inputs.labels = ReadLabels(options.labels_file);
  if (!options.word_list.empty()) inputs.words = ReadWordList(options.word_list);
  return inputs;
}

std::u32string ReadAlphabetFile(const std::string& path, int& code_page) {
  // The length is tested first, as size() - 4 would wrap around for a shorter path.
  if (path.size() < 4 || path.substr(path.size() - 4) != ".alp") {
    throw Failure("the alphabet file's name must end in .alp: " + path, 2);
  }
  platform::PosixFileService files;
  langdata::Alphabet alphabet;
  try {
    if (!langdata::LoadAlphabet(files, path, alphabet)) {
      throw Failure(path + ": no alphabet (the file cannot be opened or declares no letters)");
    }
    // The code page is looked up by the path without its ending: "data/x.alp" gives "data/x".
    const platform::CodePage& page =
        langdata::LanguageCodePage(files, path.substr(0, path.size() - 4));
    code_page = page.number;
    std::u32string letters;
    // Letters count from 1, as position 0 is the blank.
    for (int p = 1; p <= alphabet.Count; ++p) {
      letters.push_back(LowerCase(page.ToUnicode(alphabet.Letters[p].Letter)));
    }
    return letters;
  } catch (const ProgramExit& e) {
    // The loaders report faults by throwing ProgramExit; it becomes a Failure here so that callers
    // handle one kind. The Failure thrown inside the try passes through unchanged.
    throw Failure(path + ": " + (e.message().empty() ? "unreadable" : e.message()));
  }
}

langdata::ParsedLayout LayoutRows(const std::string& layout) {
  // Built-in names come first, so a file of the same name is reached only through a path such as
  // "./name".
  if (const langdata::KeyLayout* built_in = langdata::FindLayout(layout)) {
    langdata::ParsedLayout keys;
    for (std::size_t i = 0; i < 3; ++i) keys.rows[i] = built_in->rows[i];
    keys.number_row = built_in->number_row;
    return keys;
  }
  // A bare word is probably a mistyped layout name, so it gets a message saying so unless such a
  // file exists. Anything with a slash or a dot goes straight to ReadFile, which reports a missing
  // file itself.
  if (layout.find('/') == std::string::npos && layout.find('.') == std::string::npos) {
    struct stat info {};
    if (::stat(layout.c_str(), &info) != 0) {
      throw Failure("no built-in layout \"" + layout + "\" and no such file; see --help", 2);
    }
  }
  std::string error;
  const auto rows = langdata::ParseLayoutFile(ReadFile(layout), error);
  if (!rows) throw Failure("layout file " + layout + ": " + error);
  return *rows;
}

std::vector<std::u32string> ReadLabels(const std::string& path) {
  std::vector<std::u32string> labels = ReadTextFile(path);
  if (labels.size() < 4) {
    throw Failure(path + ": " + std::to_string(labels.size()) +
                  " lines; the labels file needs four");
  }
  // Further lines are dropped: a file of six gives its first four.
  labels.resize(4);
  return labels;
}

std::unordered_set<std::u32string> ReadWordList(const std::string& path) {
  std::unordered_set<std::u32string> words;
  for (const std::u32string& line : ReadTextFile(path)) {
    std::u32string word;
    for (char32_t c : line) word.push_back(LowerCase(c));
    // Empty lines are skipped, and words that differ only in case fall together: "The" and "the"
    // leave one entry.
    if (!word.empty()) words.insert(word);
  }
  return words;
}

}  // namespace tapir::tools
