/*
 * Turns the command line into an Options value and builds the help text. ParseOptions walks the
 * arguments once, in the order given, because a format switch holds for the files named after it.
 * Checks on a single value run on the spot, while those on the name and on options that exclude
 * each other wait until the walk is over. Wrong arguments leave as a Failure with status 2, and a
 * request for help or version ends the walk early. UsageText joins fixed text with the lists of
 * built-in layouts and code pages.
 */
#include "language/options.hpp"

#include <getopt.h>

#include <cstdlib>
#include <string_view>

#include "langdata/layouts.hpp"
#include "language/failure.hpp"
#include "platform/code_page.hpp"

namespace tapir::tools {

namespace {

// Ends with the heading for the built-in layouts, because UsageText appends their list directly
// after it; new text belongs above that heading or in kUsageEnd.
constexpr char kUsage[] =
    R"(usage: tapir-language [options] NAME [[--plain|--roff|--fortunes] FILE...]

Builds the data files of a Tapir language from UTF-8 text (standard input when no file is
given; gzip, xz and bzip2 input is unpacked, known by its content): NAME.alp (the alphabet),
NAME.gl4 (the four-gram table) and NAME.lng (the panel labels and the keyboard's letter rows),
and prints a summary. Nothing is written unless every input is valid UTF-8 and every letter,
label and key is in the code page.

Options:
  -a, --alphabet LETTERS   the letters, in this order (default: the letters that make up at
                           least 0.05 % of the text's letters, in Unicode order)
  -n, --letters N          with no --alphabet: at most the N most frequent letters
  -A, --alphabet-file FILE take the letters (and the code page) from an existing .alp file
  -c, --code-page N        the code page the files are written in (below; default: 437)
  -t, --title TEXT         the alphabet's name on line 1 of NAME.alp (default: NAME)
  -k, --layout LAYOUT      the keyboard's letter rows in NAME.lng: a built-in layout (below) or
                           a layout file (default: qwerty)
  -L, --labels FILE        the panel's four labels, one a line in UTF-8: speed label, speed
                           unit, rhythm label, errors label (default: the English ones)
  -w, --word-list FILE     also report the share of words of composed text that are in this
                           list (UTF-8, one word a line)
  -o, --output-dir DIR     where the files go (default: the current folder); it must exist,
                           but the user's data folder (~/.local/share/tapir) is made
  -p, --mkdir              make the output folder and its parents if they are missing
      --table-only         write NAME.gl4 only
      --drop-apostrophe-words
                           leave out words holding an apostrophe ("don't", "l'uomo"): their
                           pieces ("t", "l") are no words and would teach false letter runs
      --prose-only         leave out the words that are no prose: those holding digits or
                           signs such as / \ @ _ = < > |, file names and addresses (a dot or
                           colon between letters) and options (-v, --help)
      --drop-english-lines leave out lines of untranslated English (a quarter or more of
                           their words common English words), for texts of other languages
      --drop-names         leave out capitalised words inside a sentence (names)
  -q, --quiet              no progress bar
  -h, --help               this text
  -V, --version            the version

Input formats, each for the files named after it:
  --plain      every line as it stands (the default)
  --roff       manual pages: requests, macros and escapes are dropped, the prose is kept
  --fortunes   fortune collections: "%" lines, attributions ("-- ..."), "Q:"/"A:" markers and
               lines of more signs than letters (pictures, tables) are dropped

How the text is counted: it is lower-cased; every character that is no letter of the alphabet
separates words, and a run of separators is one space; a backspace erases the character before
it on its line; the files form one stream, the end of each one separating words; every window
of four consecutive positions is counted once (a count stops at 2147483647).

A layout file holds the three letter rows of the keyboard, 12, 11 and 10 keys, one a line in
UTF-8, optionally after the number row's 14 keys (the one left of 1 to the one left of
Backspace); blank lines and lines beginning with # are passed over. Built-in layouts:
)";

// The raw string opens with a line break, which leaves a blank line after the list of code pages.
constexpr char kUsageEnd[] =
    R"(
A progress bar is shown on standard error while a large text is read on a terminal.
Exit status: 0 on success, 1 on an error (unreadable, non-UTF-8 or unsuitable input, a letter
the code page lacks, a missing or unwritable output folder, unwritable output), 2 on wrong
arguments.
)";

// Decodes an option's value that is handled as characters, not bytes. `what` is the option's name
// for the message; the place DecodeLines reports is not used, since a single argument needs none.
// No lines at all give an empty string, while a second line is refused.
std::u32string DecodeArgument(std::string_view text, const char* what) {
  std::size_t line = 0;
  std::size_t column = 0;
  const auto lines = DecodeLines(text, line, column);
  if (!lines || lines->size() > 1) {
    throw Failure(std::string(what) + " is not one line of valid UTF-8", 2);
  }
  return lines->empty() ? std::u32string() : lines->front();
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  // Codes for the options that have no short letter. They start at 256, above any character value,
  // so that none can be mistaken for a short option in the switch.
  enum {
    kPlain = 256,
    kRoff,
    kFortunes,
    kTableOnly,
    kDropApostropheWords,
    kProseOnly,
    kDropEnglishLines,
    kDropNames
  };
  // The flag pointers are null, so getopt_long returns the last field; a long option with a short
  // twin returns the twin's letter and shares its case. The row of zeros ends the table, and
  // getopt_long would read past the array without it.
  static const option kLong[] = {
      {"alphabet", required_argument, nullptr, 'a'},
      {"letters", required_argument, nullptr, 'n'},
      {"alphabet-file", required_argument, nullptr, 'A'},
      {"code-page", required_argument, nullptr, 'c'},
      {"title", required_argument, nullptr, 't'},
      {"layout", required_argument, nullptr, 'k'},
      {"labels", required_argument, nullptr, 'L'},
      {"word-list", required_argument, nullptr, 'w'},
      {"output-dir", required_argument, nullptr, 'o'},
      {"table-only", no_argument, nullptr, kTableOnly},
      {"drop-apostrophe-words", no_argument, nullptr, kDropApostropheWords},
      {"prose-only", no_argument, nullptr, kProseOnly},
      {"drop-english-lines", no_argument, nullptr, kDropEnglishLines},
      {"drop-names", no_argument, nullptr, kDropNames},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"mkdir", no_argument, nullptr, 'p'},
      {"plain", no_argument, nullptr, kPlain},
      {"roff", no_argument, nullptr, kRoff},
      {"fortunes", no_argument, nullptr, kFortunes},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  // The format in force, copied into each input as it is named: in "NAME a --roff b c", a is plain
  // while b and c are roff.
  TextFormat format = TextFormat::kPlain;
  bool have_name = false;
  // Keeps getopt from printing messages of its own; faults are reported through Failure instead.
  opterr = 0;
  optind = 0;  // getopt starts afresh, whatever read a command line before
  int c;
  // The leading "-" makes getopt hand over plain arguments in their place, as code 1, instead of
  // moving them behind the options; the format switches depend on that order. The ":" after it
  // makes a missing value come back as ':' and not as '?', so that it gets its own message.
  while ((c = getopt_long(argc, argv, "-:a:n:A:c:t:k:L:w:o:pqhV", kLong, nullptr)) != -1) {
    switch (c) {
      case 1:
        // The first plain argument is the language name, wherever it stands among the options;
        // later ones are input files.
        if (!have_name) {
          options.language = optarg;
          have_name = true;
        } else {
          options.inputs.push_back({optarg, format});
        }
        break;
      case 'a':
        options.alphabet = DecodeArgument(optarg, "--alphabet");
        break;
      case 'n':
        options.letters = static_cast<std::size_t>(std::strtoul(optarg, nullptr, 10));
        // strtoul gives 0 for text without leading digits as well, so one test refuses both. An
        // explicit 0 must not get through, because MostFrequentLetters takes a count of 0 as no
        // limit.
        if (options.letters == 0) throw Failure("--letters needs a positive number", 2);
        break;
      case 'A':
        options.alphabet_file = optarg;
        break;
      case 'c':
        options.code_page = std::atoi(optarg);
        // Looked up during the walk, so that the message can quote the argument as it was typed.
        if (platform::FindCodePage(options.code_page) == nullptr) {
          throw Failure(std::string("code page ") + optarg +
                            " is not supported; the supported pages are " +
                            platform::SupportedCodePages(),
                        2);
        }
        break;
      case 't':
        options.title = DecodeArgument(optarg, "--title");
        break;
      case 'k':
        options.layout = optarg;
        break;
      case 'L':
        options.labels_file = optarg;
        break;
      case 'w':
        options.word_list = optarg;
        break;
      case 'o':
        options.output_dir = optarg;
        break;
      case kTableOnly:
        options.table_only = true;
        break;
      case kDropApostropheWords:
        options.drop_apostrophe_words = true;
        break;
      case kProseOnly:
        options.prose_only = true;
        break;
      case kDropEnglishLines:
        options.drop_english_lines = true;
        break;
      case kDropNames:
        options.drop_names = true;
        break;
      case 'p':
        options.make_output_dir = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'V':
        options.version = true;
        // Returns before the checks below, so no language name is needed. Arguments after this one
        // are not looked at, though a fault in an earlier one has already thrown.
        return options;
      case 'h':
        options.help = true;
        return options;
      case kPlain:
        format = TextFormat::kPlain;
        break;
      case kRoff:
        format = TextFormat::kRoff;
        break;
      case kFortunes:
        format = TextFormat::kFortunes;
        break;
      case ':':
        // getopt has stepped past the option when its value is missing, so optind - 1 is the
        // option itself.
        throw Failure(std::string(argv[optind - 1]) + " needs a value; see --help", 2);
      default:
        throw Failure(std::string("unknown option ") + argv[optind - 1] + "; see --help", 2);
    }
  }
  // Checked only now because the name may follow any of the options.
  if (!have_name) throw Failure("no language name given; see --help", 2);
  // The name must be a single path component, so a slash is refused; "out/xx" has to be given as
  // --output-dir out and the name xx.
  if (options.language.empty() || options.language.find('/') != std::string::npos) {
    throw Failure("the language name must be a plain file name; use --output-dir for the folder",
                  2);
  }
  // Tested after the walk, so the two clash in whichever order they were given.
  if (options.alphabet && !options.alphabet_file.empty()) {
    throw Failure("--alphabet and --alphabet-file exclude each other", 2);
  }
  // The last format switch applies here too: "NAME --roff" with no file gives the input "-" as
  // roff.
  if (options.inputs.empty()) options.inputs.push_back({"-", format});
  return options;
}

// Builds the help from the layout and code page tables themselves, so an entry added to either
// appears without a change here.
std::string UsageText() {
  std::string text = kUsage;
  for (const langdata::KeyLayout& layout : langdata::BuiltInLayouts()) {
    std::string name(layout.name);
    // Pads short names to line up the titles; the test matters because resize would cut a longer
    // name down to 11 characters.
    if (name.size() < 11) name.resize(11, ' ');
    text += "  " + name + " " + std::string(layout.title) + "\n";
  }
  text += "\nCode pages, with the languages whose letters each holds:\n";
  for (const platform::CodePage& page : platform::kCodePages) {
    std::string number = std::to_string(page.number);
    // No such test is needed here: even the longest 32-bit int, with its sign, has 11 characters.
    number.resize(11, ' ');
    text += "  " + number + " " + std::string(page.letters) + "\n";
  }
  return text + kUsageEnd;
}

}  // namespace tapir::tools
