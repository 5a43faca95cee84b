#pragma once

#include <cstddef>
#include <functional>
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
  // a MediaWiki XML dump: the articles' prose (see wiki_text.hpp)
  kMediaWiki,
};

// Decodes one line of UTF-8, its line end taken off. Returns nullopt and sets `bad_column`
// (one-based, in bytes) at the first malformed sequence: an invalid byte, a cut-off sequence, an
// overlong form, a surrogate or a value beyond U+10FFFF.
std::optional<std::u32string> DecodeLine(std::string_view bytes, std::size_t& bad_column);

// Passes each line of the UTF-8 text to on_line, in order: the text is split at LF, a CR before
// it is dropped, and the end of the text ends a last line that is not empty. Returns false at the
// first malformed line (see DecodeLine), which is not passed on, and sets `bad_line` (one-based)
// and `bad_column`.
bool ForEachLine(std::string_view bytes, const std::function<void(std::u32string&&)>& on_line,
                 std::size_t& bad_line, std::size_t& bad_column);

// The lines of the UTF-8 text (see ForEachLine), or nullopt at the first malformed one.
std::optional<std::vector<std::u32string>> DecodeLines(std::string_view bytes,
                                                       std::size_t& bad_line,
                                                       std::size_t& bad_column);

// What a manual page carries from one line to the next: while a block of it is dropped (a table,
// an example, unfilled text, a macro definition, an ignored block), the request that ends it.
struct RoffState {
  std::u32string_view block_end;  // empty outside such a block; "." for the ".." line
  // Whether the text set in bold, italic or constant width (commands, options, file names,
  // identifiers, placeholders) is left out, and whether a \f escape has set such a font.
  bool drop_literals = false;
  bool literal = false;
};

// The prose of one line of a manual page, or nullopt for a line that holds none: control lines
// are dropped except the arguments of the font and heading macros, and so are the blocks that
// `state` tells; escapes are removed (special characters become a blank). With
// state.drop_literals, the literal text of the font macros and \f escapes is dropped too.
std::optional<std::u32string> StripRoffLine(std::u32string_view line, RoffState& state);

// The prose of one line of a fortune collection (see TextFormat::kFortunes), or nullopt for a
// line that is dropped; a "%" line, which separates the fortunes, becomes an empty line.
std::optional<std::u32string> CleanFortuneLine(std::u32string_view line);

// Blanks out the words that are no prose: those holding a digit or one of / \ @ # $ % ^ & * _
// = + < > { } [ ] | ~ `, a dot or colon between letters (file names, addresses), and options
// beginning with a hyphen.
void DropTechnicalWords(std::u32string& line);

// True for a line of English left untranslated in a text of another language: a line of at
// least four words of which at least a quarter are common English words.
bool IsEnglishLine(std::u32string_view line);

// Blanks out names: capitalised words inside a sentence (after a small letter, a comma or a
// semicolon and a blank), whose letter runs are no words of the language.
void DropNames(std::u32string& line);

}  // namespace tapir::tools
