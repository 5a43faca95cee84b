#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "langdata/layouts.hpp"
#include "language/options.hpp"
#include "platform/code_page.hpp"

// What the options name besides the text, read and checked: the alphabet, the code page, the
// keyboard's rows, the labels and the word list. Each fault is a Failure.
namespace tapir::tools {

struct BuildInputs {
  std::optional<std::u32string> alphabet;  // lower case; nullopt: chosen from the text
  std::u32string extra;  // the alphabet's characters that are no letters, counted as letters
  const platform::CodePage* page = &platform::kCodePage437;
  langdata::ParsedLayout keys;               // none with --table-only
  std::vector<std::u32string> labels;        // the panel's four
  std::unordered_set<std::u32string> words;  // of --word-list, lower case
};

// Everything but the text, in this order: the alphabet and its file, the code page (the file's
// when none is given, else 437), the alphabet's checks, the layout, the labels, the word list.
BuildInputs ResolveInputs(const Options& options);

// The letters (lower case) and the code page of an existing alphabet file, read as the trainer
// reads it. A name not ending in .alp is a wrong argument (status 2).
std::u32string ReadAlphabetFile(const std::string& path, int& code_page);

// The rows of a built-in layout, or else of the layout file of that name. A bare name (no / and
// no dot) that is neither is a wrong argument (status 2).
langdata::ParsedLayout LayoutRows(const std::string& layout);

// The first four lines of a labels file; fewer are a failure.
std::vector<std::u32string> ReadLabels(const std::string& path);

// The words of a list, one a line, lower-cased; blank lines are passed over.
std::unordered_set<std::u32string> ReadWordList(const std::string& path);

}  // namespace tapir::tools
