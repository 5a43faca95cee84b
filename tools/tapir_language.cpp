// tapir-language: builds a language's data files (alphabet, four-gram table, screen texts) from
// UTF-8 text. The usage text below says what it does.

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "langdata/alphabet.hpp"
#include "langdata/code_page_setting.hpp"
#include "langdata/layouts.hpp"
#include "language/language_model.hpp"
#include "language/text_input.hpp"
#include "platform/code_page.hpp"
#include "platform/posix/posix_file_service.hpp"
#include "platform/program_exit.hpp"
#include "platform/utf8.hpp"

namespace tapir::tools {
namespace {

constexpr char kUsage[] =
    R"(usage: tapir-language [options] NAME [[--plain|--roff|--fortunes] FILE...]

Builds the data files of a Tapir language from UTF-8 text (standard input when no file is
given): NAME.alp (the alphabet), NAME.gl4 (the four-gram table) and NAME.lng (the panel labels
and the keyboard's letter rows), and prints a summary. Nothing is written unless every input is
valid UTF-8 and every letter, label and key is in the code page.

Options:
  -a, --alphabet LETTERS   the letters, in this order (default: the letters that make up at
                           least 0.05 % of the text's letters, in Unicode order)
  -n, --letters N          with no --alphabet: at most the N most frequent letters
  -A, --alphabet-file FILE take the letters (and the code page) from an existing .alp file
  -c, --code-page N        the code page the files are written in: 437 (default), 850, 852, 866
  -t, --title TEXT         the alphabet's name on line 1 of NAME.alp (default: NAME)
  -k, --layout LAYOUT      the keyboard's letter rows in NAME.lng: a built-in layout (below) or
                           a layout file (default: qwerty)
  -L, --labels FILE        the panel's four labels, one a line in UTF-8: speed label, speed
                           unit, rhythm label, errors label (default: the English ones)
  -w, --word-list FILE     also report the share of words of composed text that are in this
                           list (UTF-8, one word a line)
  -o, --output-dir DIR     where the files go (default: the current folder)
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

constexpr char kUsageEnd[] =
    R"(
A progress bar is shown on standard error while a large text is read on a terminal.
Exit status: 0 on success, 1 on an error (unreadable, non-UTF-8 or unsuitable input, a letter
the code page lacks, unwritable output), 2 on wrong arguments.
)";

constexpr double kDefaultMinShare = 0.0005;
constexpr std::uintmax_t kProgressMinBytes = 4u << 20;

const std::u32string kDefaultLabels[4] = {U"speed    :", U"chars/min", U"irregular:",
                                          U"errors   :"};

struct Input {
  std::string name;  // "-" for standard input
  TextFormat format;
};

struct Options {
  std::string language;
  std::vector<Input> inputs;
  std::optional<std::u32string> alphabet;
  std::string alphabet_file;
  std::size_t letters = 0;
  int code_page = 0;  // 0: not given
  std::optional<std::u32string> title;
  std::string layout = "qwerty";
  std::string labels_file;
  std::string word_list;
  std::string output_dir = ".";
  bool table_only = false;
  bool drop_apostrophe_words = false;
  bool prose_only = false;
  bool drop_english_lines = false;
  bool drop_names = false;
  bool quiet = false;
};

class Failure {
 public:
  explicit Failure(std::string message, int status = 1)
      : message_(std::move(message)), status_(status) {}
  const std::string& message() const { return message_; }
  int status() const { return status_; }

 private:
  std::string message_;
  int status_;
};

std::string ErrnoText() { return std::strerror(errno); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  struct stat info {};
  if (!in.is_open() || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    throw Failure("cannot read " + path + ": " + (in.is_open() ? "Is a directory" : ErrnoText()));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure("cannot read " + path + ": " + ErrnoText());
  return bytes;
}

std::u32string DecodeArgument(std::string_view text, const char* what) {
  std::size_t line = 0;
  std::size_t column = 0;
  const auto lines = DecodeLines(text, line, column);
  if (!lines || lines->size() > 1) {
    throw Failure(std::string(what) + " is not one line of valid UTF-8", 2);
  }
  return lines->empty() ? std::u32string() : lines->front();
}

std::vector<std::u32string> DecodeFile(const std::string& name, const std::string& bytes) {
  std::size_t line = 0;
  std::size_t column = 0;
  auto lines = DecodeLines(bytes, line, column);
  if (!lines) {
    throw Failure(name + ":" + std::to_string(line) + ": not valid UTF-8 (byte " +
                  std::to_string(column) + " of the line); convert the file to UTF-8 first, " +
                  "e.g. with iconv -f LATIN1 -t UTF-8");
  }
  return std::move(*lines);
}

// A progress bar on standard error, drawn only on a terminal and for a large input.
class Progress {
 public:
  Progress(std::uintmax_t total, bool quiet)
      : total_(total), shown_(!quiet && total >= kProgressMinBytes && isatty(STDERR_FILENO)) {}
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void Add(std::uintmax_t bytes) {
    done_ += bytes;
    if (!shown_) return;
    const int percent = static_cast<int>(100 * done_ / total_);
    if (percent == last_) return;
    last_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\rtapir-language: reading [%s%s] %3d %%",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), percent);
    std::fflush(stderr);
  }

 private:
  std::uintmax_t total_;
  std::uintmax_t done_ = 0;
  int last_ = -1;
  bool shown_;
};

std::string ReadStream(std::FILE* in, Progress& progress) {
  std::string bytes;
  std::vector<char> buffer(1 << 20);
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    bytes.append(buffer.data(), got);
    progress.Add(got);
  }
  if (std::ferror(in)) throw Failure("cannot read standard input: " + ErrnoText());
  return bytes;
}

void AddText(LetterStream& stream, const Options& options, const Input& input,
             const std::string& bytes) {
  const std::string name = input.name == "-" ? "standard input" : input.name;
  std::vector<std::u32string> lines = DecodeFile(name, bytes);
  if (input.format == TextFormat::kRoff) lines = StripRoff(lines);
  if (input.format == TextFormat::kFortunes) lines = CleanFortunes(lines);
  if (options.drop_english_lines) DropEnglishLines(lines);
  if (options.prose_only) DropTechnicalWords(lines);
  if (options.drop_names) DropNames(lines);
  for (const std::u32string& line : lines) stream.AddLine(line);
}

// The page's byte for every character of the text, or a failure naming the ones it lacks.
std::string ToPage(const platform::CodePage& page, std::u32string_view text, const char* what) {
  std::string bytes;
  std::u32string missing;
  for (char32_t c : text) {
    const int byte = page.FromUnicode(c);
    if (byte < 0 || (byte < 0x20 && c >= 0x80)) {
      if (missing.find(c) == std::u32string::npos) missing.push_back(c);
    } else {
      bytes.push_back(static_cast<char>(byte));
    }
  }
  if (!missing.empty()) {
    std::u32string listed;
    for (char32_t c : missing) {
      if (!listed.empty()) listed += U' ';
      listed += c;
    }
    throw Failure(std::string(what) + ": code page " + std::to_string(page.number) + " has no " +
                  platform::EncodeUtf8(listed) + "; choose another page with --code-page");
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw Failure("cannot write " + path + ": " + ErrnoText());
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !ok) throw Failure("cannot write " + path + ": " + ErrnoText());
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The letters and the code page of an existing alphabet file, read as the trainer reads it.
std::u32string ReadAlphabetFile(const std::string& path, int& code_page) {
  if (path.size() < 4 || path.substr(path.size() - 4) != ".alp") {
    throw Failure("the alphabet file's name must end in .alp: " + path, 2);
  }
  platform::PosixFileService files;
  langdata::Alphabet alphabet;
  try {
    if (!langdata::LoadAlphabet(files, path, alphabet)) {
      throw Failure(path + ": no alphabet (the file cannot be opened or declares no letters)");
    }
    const platform::CodePage& page =
        langdata::LanguageCodePage(files, path.substr(0, path.size() - 4));
    code_page = page.number;
    std::u32string letters;
    for (int p = 1; p <= alphabet.Count; ++p) {
      letters.push_back(LowerCase(page.ToUnicode(alphabet.Letters[p].Letter)));
    }
    return letters;
  } catch (const ProgramExit& e) {
    throw Failure(path + ": " + (e.message().empty() ? "unreadable" : e.message()));
  }
}

langdata::ParsedLayout LayoutRows(const std::string& layout) {
  if (const langdata::KeyLayout* built_in = langdata::FindLayout(layout)) {
    langdata::ParsedLayout keys;
    for (std::size_t i = 0; i < 3; ++i) keys.rows[i] = built_in->rows[i];
    keys.number_row = built_in->number_row;
    return keys;
  }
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
  std::vector<std::u32string> labels = DecodeFile(path, ReadFile(path));
  if (labels.size() < 4) {
    throw Failure(path + ": " + std::to_string(labels.size()) +
                  " lines; the labels file needs four");
  }
  labels.resize(4);
  return labels;
}

std::unordered_set<std::u32string> ReadWordList(const std::string& path) {
  std::unordered_set<std::u32string> words;
  for (const std::u32string& line : DecodeFile(path, ReadFile(path))) {
    std::u32string word;
    for (char32_t c : line) word.push_back(LowerCase(c));
    if (!word.empty()) words.insert(word);
  }
  return words;
}

std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

Options ParseOptions(int argc, char** argv) {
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
      {"plain", no_argument, nullptr, kPlain},
      {"roff", no_argument, nullptr, kRoff},
      {"fortunes", no_argument, nullptr, kFortunes},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  TextFormat format = TextFormat::kPlain;
  bool have_name = false;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, "-:a:n:A:c:t:k:L:w:o:qh", kLong, nullptr)) != -1) {
    switch (c) {
      case 1:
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
        if (options.letters == 0) throw Failure("--letters needs a positive number", 2);
        break;
      case 'A':
        options.alphabet_file = optarg;
        break;
      case 'c':
        options.code_page = std::atoi(optarg);
        if (platform::FindCodePage(options.code_page) == nullptr) {
          throw Failure(std::string("code page ") + optarg +
                            " is not supported; the supported pages are 437, 850, 852 and 866",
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
      case 'q':
        options.quiet = true;
        break;
      case 'h':
        throw Failure("", 0);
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
        throw Failure(std::string(argv[optind - 1]) + " needs a value; see --help", 2);
      default:
        throw Failure(std::string("unknown option ") + argv[optind - 1] + "; see --help", 2);
    }
  }
  if (!have_name) throw Failure("no language name given; see --help", 2);
  if (options.language.empty() || options.language.find('/') != std::string::npos) {
    throw Failure("the language name must be a plain file name; use --output-dir for the folder",
                  2);
  }
  if (options.alphabet && !options.alphabet_file.empty()) {
    throw Failure("--alphabet and --alphabet-file exclude each other", 2);
  }
  if (options.inputs.empty()) options.inputs.push_back({"-", format});
  return options;
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);

  // Everything is read and checked before anything is written.
  std::u32string extra;
  int code_page = options.code_page;
  std::optional<std::u32string> alphabet = options.alphabet;
  if (!options.alphabet_file.empty()) {
    int file_page = 0;
    alphabet = ReadAlphabetFile(options.alphabet_file, file_page);
    if (code_page == 0) code_page = file_page;
  }
  if (code_page == 0) code_page = 437;
  const platform::CodePage& page = *platform::FindCodePage(code_page);
  if (alphabet) {
    std::u32string lowered;
    for (char32_t c : *alphabet) {
      const char32_t lower = LowerCase(c);
      if (lower == U' ') throw Failure("the alphabet holds a blank; position 0 is the blank", 2);
      lowered.push_back(lower);
    }
    alphabet = lowered;
    if (alphabet->empty()) throw Failure("the alphabet is empty", 2);
    if (alphabet->size() > 99) throw Failure("the alphabet holds more than 99 letters", 2);
    for (char32_t c : *alphabet) {
      if (!IsLetter(c)) extra.push_back(c);
    }
  }
  const langdata::ParsedLayout keys =
      options.table_only ? langdata::ParsedLayout{} : LayoutRows(options.layout);
  const std::array<std::u32string, 3>& rows = keys.rows;
  std::vector<std::u32string> labels(std::begin(kDefaultLabels), std::end(kDefaultLabels));
  if (!options.labels_file.empty()) labels = ReadLabels(options.labels_file);
  std::unordered_set<std::u32string> words;
  if (!options.word_list.empty()) words = ReadWordList(options.word_list);

  std::uintmax_t total = 0;
  for (const Input& input : options.inputs) {
    struct stat info {};
    if (input.name != "-" && ::stat(input.name.c_str(), &info) == 0) {
      total += static_cast<std::uintmax_t>(info.st_size);
    }
  }
  LetterStream stream(extra, options.drop_apostrophe_words);
  {
    Progress progress(total, options.quiet);
    for (const Input& input : options.inputs) {
      const std::string bytes =
          input.name == "-" ? ReadStream(stdin, progress) : ReadFile(input.name);
      if (input.name != "-") progress.Add(bytes.size());
      AddText(stream, options, input, bytes);
    }
  }

  if (!alphabet) {
    alphabet = MostFrequentLetters(stream.LetterCounts(), options.letters, kDefaultMinShare);
    if (alphabet->empty()) throw Failure("the text holds no letters");
    if (alphabet->size() > 99) alphabet->resize(99);
  }
  const std::string letter_bytes = ToPage(page, *alphabet, "the alphabet");
  std::string upper_bytes;
  for (char32_t c : *alphabet) {
    const int upper = page.FromUnicode(UpperCase(c));
    upper_bytes.push_back(upper >= 0x20 ? static_cast<char>(upper)
                                        : static_cast<char>(page.FromUnicode(c)));
  }
  const std::u32string title =
      options.title.value_or(std::u32string(options.language.begin(), options.language.end()));
  std::array<std::string, 3> row_bytes;
  std::string number_row_bytes;
  std::vector<std::string> label_bytes;
  std::string title_bytes;
  if (!options.table_only) {
    title_bytes = ToPage(page, title, "the title");
    for (std::size_t i = 0; i < 3; ++i) row_bytes[i] = ToPage(page, rows[i], "the layout");
    number_row_bytes = ToPage(page, keys.number_row, "the layout's number row");
    for (const std::u32string& label : labels)
      label_bytes.push_back(ToPage(page, label, "the labels"));
  }

  const FourGramTable table = CountFourGrams(stream.Text(), *alphabet);
  if (table.letters == 0) throw Failure("the text holds none of the alphabet's letters");

  const std::string base = options.output_dir + "/" + options.language;
  WriteFile(base + ".gl4", table.Bytes());
  if (!options.table_only) {
    std::vector<std::string> alp = {title_bytes, std::to_string(alphabet->size())};
    for (std::size_t i = 0; i < alphabet->size(); ++i) {
      alp.push_back(std::string{upper_bytes[i], letter_bytes[i]});
    }
    alp.push_back("code page " + std::to_string(page.number));
    WriteFile(base + ".alp", CrLf(alp));
    const std::string layout_name =
        langdata::FindLayout(options.layout) != nullptr ? options.layout : "from a layout file";
    std::vector<std::string> lng = {
        "Tapir screen texts for " + title_bytes + ", code page " + std::to_string(page.number) +
            ".",
        "Lines 4 to 7: speed label, speed unit, rhythm label and errors label.",
        "",
        label_bytes[0],
        label_bytes[1],
        label_bytes[2],
        label_bytes[3],
        "Lines 10 to 12: the letter keys of the keyboard picture (" + layout_name + "),",
        "upper row 12, middle row 11 and lower row 10 characters.",
        row_bytes[0],
        row_bytes[1],
        row_bytes[2]};
    if (!number_row_bytes.empty()) lng.push_back("number row: " + number_row_bytes);
    WriteFile(base + ".lng", CrLf(lng));
  }

  std::printf("%s: %zu letters (%s), code page %d\n", options.language.c_str(), alphabet->size(),
              platform::EncodeUtf8(*alphabet).c_str(), page.number);
  std::printf("%s letters and %s four-grams counted; %s of %s contexts seen\n",
              Grouped(table.letters).c_str(), Grouped(table.windows).c_str(),
              Grouped(table.ContextsSeen()).c_str(),
              Grouped(std::uint64_t{table.n} * table.n * table.n).c_str());
  if (!options.word_list.empty()) {
    std::size_t composed = 0;
    const double share = ComposedWordShare(table, *alphabet, words, composed);
    std::printf("composed text: %.1f %% of %zu words are in %s\n", 100 * share, composed,
                options.word_list.c_str());
  }
  std::printf("written: %s.gl4%s\n", base.c_str(),
              options.table_only ? "" : (", " + base + ".alp, " + base + ".lng").c_str());
  return 0;
}

void PrintUsage(std::FILE* out) {
  std::fputs(kUsage, out);
  for (const langdata::KeyLayout& layout : langdata::BuiltInLayouts()) {
    std::fprintf(out, "  %-11s %s\n", std::string(layout.name).c_str(),
                 std::string(layout.title).c_str());
  }
  std::fputs(kUsageEnd, out);
}

}  // namespace
}  // namespace tapir::tools

int main(int argc, char** argv) {
  using tapir::tools::Failure;
  try {
    return tapir::tools::Run(argc, argv);
  } catch (const Failure& failure) {
    if (failure.status() == 0) {
      tapir::tools::PrintUsage(stdout);
      return 0;
    }
    std::fprintf(stderr, "tapir-language: %s\n", failure.message().c_str());
    return failure.status();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tapir-language: out of memory\n");
    return 1;
  }
}
