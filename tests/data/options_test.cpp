// The builder's command line, read in-process.
#include "language/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/failure.hpp"
#include "platform/utf8.hpp"

namespace tapir::tools {
namespace {

// Reads the arguments that follow the program's name.
Options Parse(std::vector<std::string> args) {
  // The name goes in before any pointer is taken, because inserting can move the strings and leave
  // earlier pointers dangling.
  args.insert(args.begin(), "tapir-language");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // Ends the array as main's argv ends. The count passed on comes from args, so it leaves this
  // entry out.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data());
}

// Flattens the inputs into one string, such as "a.1:roff b.1:roff ", so that a single comparison
// covers names, formats and order. Each entry ends in a blank, the last one too.
std::string Inputs(const Options& options) {
  std::string listed;
  for (const Input& input : options.inputs) {
    const char* format = input.format == TextFormat::kRoff       ? "roff"
                         : input.format == TextFormat::kFortunes ? "fortunes"
                                                                 : "plain";
    listed += input.name + ":" + format + " ";
  }
  return listed;
}

TEST(OptionsTest, FileNamesTakeTheFormatNamedLastBeforeThem) {
  struct Case {
    std::vector<std::string> args;
    const char* inputs;
  };
  // Without a file name the one input is "-", and it takes the last format named. In the third
  // case "eng" is the language although an option precedes it, -q between two files leaves the
  // format at roff, and an explicit "-" is listed like any other file.
  const Case kCases[] = {
      {{"eng"}, "-:plain "},
      {{"eng", "--fortunes"}, "-:fortunes "},
      {{"--roff", "eng", "a.1", "-q", "b.1", "--plain", "c", "--fortunes", "d", "-"},
       "a.1:roff b.1:roff c:plain d:fortunes -:fortunes "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.inputs);
    const Options options = Parse(c.args);
    EXPECT_EQ(options.language, "eng");
    EXPECT_EQ(Inputs(options), c.inputs);
  }
}

TEST(OptionsTest, ReadsEveryOptionInAnyPlace) {
  // Short and long spellings are mixed, and the two plain arguments stand between options: "deu"
  // comes first and is the language, "text.txt" is an input.
  const Options options = Parse({"-a",           "ÄbC",
                                 "deu",          "-t",
                                 "Deutsch",      "--code-page",
                                 "852",          "-k",
                                 "de",           "-L",
                                 "labels.txt",   "text.txt",
                                 "-w",           "words.txt",
                                 "-o",           "out",
                                 "-n",           "7",
                                 "--table-only", "--drop-apostrophe-words",
                                 "--prose-only", "--drop-english-lines",
                                 "--drop-names", "--quiet"});
  EXPECT_EQ(options.language, "deu");
  EXPECT_EQ(Inputs(options), "text.txt:plain ");
  EXPECT_EQ(platform::EncodeUtf8(options.alphabet.value()), "ÄbC");  // as given
  EXPECT_EQ(platform::EncodeUtf8(options.title.value()), "Deutsch");
  EXPECT_EQ(options.code_page, 852);
  EXPECT_EQ(options.layout, "de");
  EXPECT_EQ(options.labels_file, "labels.txt");
  EXPECT_EQ(options.word_list, "words.txt");
  EXPECT_EQ(options.output_dir, "out");
  EXPECT_EQ(options.letters, 7u);
  // The flags are checked together, so a failure here does not tell which one was missed.
  EXPECT_TRUE(options.table_only && options.drop_apostrophe_words && options.prose_only &&
              options.drop_english_lines && options.drop_names && options.quiet);
  EXPECT_FALSE(options.help);

  // A second, nearly bare command line shows the defaults. Naming an alphabet file leaves the
  // alphabet itself unset.
  const Options defaults = Parse({"eng", "-A", "eng.alp"});
  EXPECT_EQ(defaults.alphabet_file, "eng.alp");
  EXPECT_FALSE(defaults.alphabet.has_value());
  EXPECT_FALSE(defaults.title.has_value());
  EXPECT_EQ(defaults.code_page, 0);
  EXPECT_EQ(defaults.layout, "qwerty");
  EXPECT_EQ(defaults.output_dir, ".");
  EXPECT_FALSE(defaults.table_only || defaults.quiet || defaults.prose_only);
}

TEST(OptionsTest, HelpEndsTheReadingWhereItStands) {
  EXPECT_TRUE(Parse({"--help"}).help);
  // Neither the unknown option nor the name with a slash is refused, since both stand behind -h.
  // In the next line the unknown option comes first and is reached before the help.
  EXPECT_TRUE(Parse({"-c", "850", "-h", "--bogus", "a/b"}).help);
  EXPECT_THROW(Parse({"--bogus", "-h"}), Failure);
}

TEST(OptionsTest, WrongArgumentsAreRefusedWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // An unknown option or a missing value is reported in the spelling typed, as with -o, but a bad
  // value under the long name: "-n 0" complains of --letters. An empty language name is a
  // different error from none at all. "caf\xE9" is not UTF-8, because 0xE9 opens a sequence of
  // three bytes and nothing follows it.
  const Case kCases[] = {
      {{}, "no language name given; see --help"},
      {{"--bogus", "eng"}, "unknown option --bogus; see --help"},
      {{"eng", "-x"}, "unknown option -x; see --help"},
      {{"eng", "--alphabet"}, "--alphabet needs a value; see --help"},
      {{"eng", "-o"}, "-o needs a value; see --help"},
      {{"-n", "0", "eng"}, "--letters needs a positive number"},
      {{"-n", "many", "eng"}, "--letters needs a positive number"},
      {{"-c", "1252", "eng"},
       "code page 1252 is not supported; the supported pages are 437, 737, 775, 850, 852, 857, "
       "865, 866 and 1125"},
      {{"-a", "ab\ncd", "eng"}, "--alphabet is not one line of valid UTF-8"},
      {{"-t", "caf\xE9", "eng"}, "--title is not one line of valid UTF-8"},
      {{"data/eng"},
       "the language name must be a plain file name; use --output-dir for the folder"},
      {{""}, "the language name must be a plain file name; use --output-dir for the folder"},
      {{"-a", "abc", "-A", "eng.alp", "eng"}, "--alphabet and --alphabet-file exclude each other"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    try {
      Parse(c.args);
      // Reached only if Parse returns. It records the failure without throwing, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      // The whole message must match, not just a part of it, so any rewording in the parser has to
      // be repeated in the table above.
      EXPECT_EQ(failure.message(), c.message);
      // Status 2 marks a wrong command line; the tests that run the tool expect it as the exit
      // status, with 1 for input that cannot be used.
      EXPECT_EQ(failure.status(), 2);
    }
  }
}

}  // namespace
}  // namespace tapir::tools
