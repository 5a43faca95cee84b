#pragma once

#include <string>

#include "language/text_input.hpp"
#include "language/wiki_text.hpp"

// The builder's reader: a fold over the lines of its inputs, pushed one at a time, that cleans
// each line and reduces it to the text the four-gram table is counted from.
namespace tapir::tools {

// How the reader cleans the text; fixed for a whole run.
struct ReaderSettings {
  // Characters counted as letters besides the letters: the given alphabet's others.
  std::u32string extra{};
  // A word holding an apostrophe between letters ("don't", "l'uomo") is left out whole: its
  // pieces are no words of their own.
  bool drop_apostrophe_words = false;
  bool prose_only = false;          // DropTechnicalWords
  bool drop_english_lines = false;  // IsEnglishLine
  bool drop_names = false;          // DropNames
  bool drop_literals = false;       // RoffState::drop_literals
};

// All that the reader carries from one line to the next, a plain value: a reader made with the
// state another one ended in goes on as that one would.
struct ReaderState {
  TextFormat format = TextFormat::kPlain;  // the current input's
  RoffState roff;                          // the current input's, when it is a manual page
  WikiState wiki;                          // the current input's, when it is a wiki dump
  // The stream so far ends in a blank. Every line ends in one, so this is false only before the
  // first line, where a leading separator still becomes a blank.
  bool after_blank = false;
};

class TextReader {
 public:
  explicit TextReader(ReaderSettings settings, ReaderState state = {})
      : settings_(std::move(settings)), state_(state) {}

  // Begins the next input, of the given format. The inputs form one stream: the end of each
  // one separates words.
  void StartInput(TextFormat format);

  // Cleans a line of the current input as its format and the settings say, then appends what it
  // adds to the stream: its letters lower-cased, every other character a separator, a run of
  // separators one blank, its end a separator. A backspace erases the character before it on
  // its line, so that overstruck text keeps what was written last.
  void PushLine(std::u32string line, std::u32string& stream);

  const ReaderState& state() const { return state_; }

 private:
  bool IsWordChar(char32_t c) const;
  void DropApostropheWords(std::u32string& line) const;
  void Add(char32_t c, std::u32string& stream);

  ReaderSettings settings_;
  ReaderState state_;
};

}  // namespace tapir::tools
