#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turning the language builder's input files into lines of plain text.
namespace tapir::tools {

// The kind of text a file holds, which decides what is taken from it.
enum class TextFormat {
  kPlain,     // every line as it stands
  kRoff,      // manual pages: requests, macros and escapes dropped, the prose kept
  kFortunes,  // fortune collections: the "%" lines, attributions, "Q:"/"A:" markers and
              // lines of pictures dropped
};

// Decodes UTF-8 into lines (split at LF; a CR before it is dropped). Returns nullopt and sets
// `bad_line` (one-based) and `bad_column` (one-based, in bytes) at the first malformed
// sequence: an invalid byte, a cut-off sequence, an overlong form, a surrogate or a value beyond
// U+10FFFF.
std::optional<std::vector<std::u32string>> DecodeLines(std::string_view bytes,
                                                       std::size_t& bad_line,
                                                       std::size_t& bad_column);

// The prose of a manual page's lines: control lines dropped except the arguments of the font
// and heading macros, tables, macro definitions, ignored blocks, examples and unfilled blocks
// dropped, escapes removed (special characters become a blank).
std::vector<std::u32string> StripRoff(const std::vector<std::u32string>& lines);

// The prose of fortune collections' lines (see TextFormat::kFortunes).
std::vector<std::u32string> CleanFortunes(const std::vector<std::u32string>& lines);

// Blanks out the words that are no prose: those holding a digit or one of / \ @ # $ % ^ & * _
// = + < > { } [ ] | ~ `, a dot or colon between letters (file names, addresses), and options
// beginning with a hyphen.
void DropTechnicalWords(std::vector<std::u32string>& lines);

// Leaves out lines of English left untranslated in a text of another language: lines of at
// least four words of which at least a quarter are common English words.
void DropEnglishLines(std::vector<std::u32string>& lines);

// Blanks out names: capitalised words inside a sentence (after a small letter, a comma or a
// semicolon and a blank), whose letter runs are no words of the language.
void DropNames(std::vector<std::u32string>& lines);

}  // namespace tapir::tools
