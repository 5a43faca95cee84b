// The language builder on a terminal: a progress bar on standard error while a large text is
// read, gone when it is done; none when the output is no terminal. Its manual page tells what
// its --help tells.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/language_screen.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "support/man_page.hpp"

namespace tapir::e2e {
namespace {

TEST(LanguageBuilderE2eTest, ShowsAProgressBarWhileReadingALargeTextOnATerminal) {
  TempDir dir;
  std::string text;
  while (text.size() < (5u << 20)) text += "the quick brown fox jumps over the lazy dog\n";
  dir.Write("big.txt", text);
  SessionOptions options;
  options.args = {"-a", "abcdefghijklmnopqrstuvwxyz", "big", "big.txt"};
  options.dir = dir.path();
  PtySession s(TAPIR_LANGUAGE_BUILDER, options);
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_NE(s.Transcript().find("tapir-language: reading ["), std::string::npos) << s.Transcript();
  EXPECT_NE(s.Transcript().find("] 100 %"), std::string::npos);
  // The bar is wiped; the summary stays.
  EXPECT_FALSE(s.ScreenContains("reading ["));
  EXPECT_TRUE(s.ScreenContains("big: 26 letters"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "big.gl4"));

  const PipedResult piped =
      RunPiped(TAPIR_LANGUAGE_BUILDER, options.args, dir.path(), BaseEnvironment());
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

// On a terminal, the summary names the letters the automatic alphabet left out for being rare.
TEST(LanguageBuilderE2eTest, TellsTheRareLettersLeftOut) {
  TempDir dir;
  std::string text = "ďábel óda\n";
  for (int i = 0; i < 500; ++i) text += "bedna dolar sen\n";
  dir.Write("ces.txt", text);
  SessionOptions options;
  options.args = {"ces", "ces.txt"};
  options.dir = dir.path();
  PtySession s(TAPIR_LANGUAGE_BUILDER, options);
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(s.ScreenContains("left out as rare: á 1, ó 1, ď 1; to keep them, give --alphabet "
                               "'abdelnorsáóď'"))
      << s.Dump();
}

// Letters that the code page lacks are told with the page that holds them all.
TEST(LanguageBuilderE2eTest, NamesTheCodePageThatHoldsTheLetters) {
  TempDir dir;
  dir.Write("por.txt", "não são irmãos\n");
  SessionOptions options;
  options.args = {"por", "por.txt"};
  options.dir = dir.path();
  options.columns = 200;  // the message on one line
  PtySession s(TAPIR_LANGUAGE_BUILDER, options);
  EXPECT_EQ(s.WaitExit(), 1);
  EXPECT_TRUE(s.ScreenContains("code page 437 has no ã; give --code-page 850 or 857, which holds"))
      << s.Dump();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "por.gl4"));
}

// Turkish text: without a code page the builder names 857, the one page that holds its letters;
// with it, the language is built and the trainer shows and takes its letters.
TEST(LanguageBuilderE2eTest, BuildsTurkishInCodePage857) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "çağ ışık öğüt şüphe kış gücü\n";
  dir.Write("tur.txt", text);
  dir.Write("labels.txt", "hız:\nharf/dk\nritim:\nhata:\n");
  SessionOptions options;
  options.args = {"-t", "Türkçe", "-L", "labels.txt", "tur", "tur.txt"};
  options.dir = dir.path();
  options.columns = 200;  // the message on one line
  {
    PtySession s(TAPIR_LANGUAGE_BUILDER, options);
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_TRUE(s.ScreenContains(
        "the alphabet: code page 437 has no ğ ı ş; give --code-page 857, which holds them all"))
        << s.Dump();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tur.gl4"));
  }
  options.args.insert(options.args.begin(), {"--code-page", "857"});
  {
    PtySession s(TAPIR_LANGUAGE_BUILDER, options);
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.ScreenContains("tur: 14 letters (aceghkptçöüğış), code page 857")) << s.Dump();
  }

  auto s = StartTrainer(dir, {"tur"});
  const std::u32string line = WaitForLetterLine(*s, U" aceghkptçöüğış");
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find_first_of(U"ğış"), std::u32string::npos) << Utf8(line);
  // Typed as UTF-8, the line's letters count as correct; the panel tells it in Turkish.
  s->Send(Utf8(line));
  ASSERT_TRUE(WaitForLetterEcho(*s, line, kLineLength));
  EXPECT_TRUE(s->WaitFor("the panel", [&] { return s->ScreenContains("hata: 0"); }));
  EXPECT_TRUE(s->ScreenContains("hız:")) << s->Dump();
  s->Send(kEsc);
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send("x");
  EXPECT_EQ(s->WaitExit(), 0);
}

// A manual page as Debian ships it, gzip-compressed, is read as its text.
TEST(LanguageBuilderE2eTest, ReadsAGzipCompressedManualPage) {
  TempDir dir;
  const std::string page = ".TH CAT 1\n.SH NAME\ncat \\- the cat sat on the mat\n";
  std::string packed(page.size() + 256, '\0');
  z_stream stream{};
  ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(page.data()));
  stream.avail_in = static_cast<uInt>(page.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  dir.Write("cat.1.gz", packed);
  SessionOptions options;
  options.args = {"cat", "--roff", "cat.1.gz"};
  options.dir = dir.path();
  PtySession s(TAPIR_LANGUAGE_BUILDER, options);
  EXPECT_EQ(s.WaitExit(), 0);
  // The heading and the name line, 24 letters; the .TH request is dropped.
  EXPECT_TRUE(s.ScreenContains("cat: 9 letters (acehmnost), code page 437")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("24 letters and 29 four-grams counted")) << s.Dump();
}

// The names in the folder, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A run cut short, by Ctrl-C or SIGTERM while the text is typed in or by a write that fails
// (the file-size limit), leaves the earlier files byte for byte and no temporaries.
TEST(LanguageBuilderE2eTest, AnInterruptedOrFailedRunKeepsTheFilesThereWere) {
  TempDir dir;
  dir.Write("old.txt", "the old cat sat on the old mat\n");
  const std::vector<std::string> build = {"-a", "acdehlmnost", "lang", "old.txt"};
  ASSERT_EQ(RunPiped(TAPIR_LANGUAGE_BUILDER, build, dir.path(), BaseEnvironment()).status, 0);
  const auto read = [&](const char* name) {
    std::ifstream in(dir.path() / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  const std::string table = read("lang.gl4");
  const std::string alphabet = read("lang.alp");
  const std::string texts = read("lang.lng");
  ASSERT_EQ(table.size(), 12u * 12 * 12 * 12 * 4);
  const std::vector<std::string> before = FolderNames(dir.path());

  enum class Cut { kCtrlC, kTerm, kFileSizeLimit };
  for (const Cut cut : {Cut::kCtrlC, Cut::kTerm, Cut::kFileSizeLimit}) {
    SCOPED_TRACE(static_cast<int>(cut));
    SessionOptions options;
    options.dir = dir.path();
    if (cut == Cut::kFileSizeLimit) {
      dir.Write("new.txt", "a new dance of the cats\n");
      options.args = {"-a", "acdehlmnost", "lang", "new.txt"};
      options.file_size_limit = 1000;
    } else {
      options.args = {"-a", "acdehlmnost", "lang"};
    }
    PtySession s(TAPIR_LANGUAGE_BUILDER, options);
    if (cut == Cut::kFileSizeLimit) {
      EXPECT_EQ(s.WaitExit(), 1);
      EXPECT_TRUE(s.ScreenContains("cannot write")) << s.Dump();
      EXPECT_TRUE(s.ScreenContains("lang.gl4")) << s.Dump();
    } else {
      s.Send("a new dance of the cats\r");
      s.WaitFor("the typed line's echo", [&] { return s.ScreenContains("a new dance"); });
      if (cut == Cut::kCtrlC) {
        s.Send("\x03");
        EXPECT_EQ(s.WaitExit(), -SIGINT);
      } else {
        s.Signal(SIGTERM);
        EXPECT_EQ(s.WaitExit(), -SIGTERM);
      }
    }
    EXPECT_EQ(read("lang.gl4"), table);
    EXPECT_EQ(read("lang.alp"), alphabet);
    EXPECT_EQ(read("lang.lng"), texts);
    std::vector<std::string> after = FolderNames(dir.path());
    std::erase(after, "new.txt");
    EXPECT_EQ(after, before);
  }
}

// Every option of --help (the -x and --word at the head of each option line), every input format,
// built-in layout and code page it lists stands in the manual page's matching section.
TEST(LanguageBuilderE2eTest, ManualPageNamesEveryOptionFormatAndLayoutOfTheHelp) {
  TempDir dir;
  const PipedResult help =
      RunPiped(TAPIR_LANGUAGE_BUILDER, {"--help"}, dir.path(), BaseEnvironment());
  ASSERT_EQ(help.status, 0);
  std::ifstream in(std::string(TAPIR_SOURCE_DIR) + "/doc/tapir-language.1");
  std::ostringstream source;
  source << in.rdbuf();
  const std::string page = support::PlainRoff(source.str());
  const std::string options = support::ManSection(page, "OPTIONS");
  const std::string formats = support::ManSection(page, "INPUT FORMATS");
  const std::string layouts = support::ManSection(page, "LAYOUTS");
  ASSERT_FALSE(options.empty());
  ASSERT_FALSE(formats.empty());
  ASSERT_FALSE(layouts.empty());
  const std::string pages = support::ManSection(page, "CODE PAGES");
  ASSERT_FALSE(pages.empty());

  std::vector<std::string> names;
  std::vector<std::string> format_names;
  std::vector<std::string> layout_names;
  std::vector<std::string> page_numbers;
  std::istringstream lines(help.out);
  bool in_options = false;
  bool in_formats = false;
  bool in_layouts = false;
  bool in_pages = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != ' ') {
      in_options = line == "Options:";
      in_formats = line.starts_with("Input formats");
      in_layouts = line.ends_with("Built-in layouts:");
      in_pages = line.starts_with("Code pages");
      continue;
    }
    std::istringstream words(line);
    std::string word;
    if (in_formats && words >> word && word.starts_with("--")) format_names.push_back(word);
    if (in_layouts && words >> word) layout_names.push_back(word);
    if (in_pages && words >> word) page_numbers.push_back(word);
    if (!in_options) continue;
    while (words >> word && word.starts_with("-")) {
      if (word.ends_with(",")) word.pop_back();
      names.push_back(word);
    }
  }
  EXPECT_GE(names.size(), 25u) << help.out;
  for (const std::string& name : names) {
    EXPECT_TRUE(support::ContainsWord(options, name, true)) << "OPTIONS lacks " << name;
  }
  EXPECT_EQ(format_names.size(), 3u) << help.out;
  for (const std::string& name : format_names) {
    EXPECT_TRUE(support::ContainsWord(formats, name, true)) << "INPUT FORMATS lacks " << name;
  }
  EXPECT_GE(layout_names.size(), 11u) << help.out;
  for (const std::string& name : layout_names) {
    EXPECT_TRUE(support::ContainsWord(layouts, name, true)) << "LAYOUTS lacks " << name;
  }
  EXPECT_GE(page_numbers.size(), 9u) << help.out;
  for (const std::string& number : page_numbers) {
    EXPECT_TRUE(support::ContainsWord(pages, number, true)) << "CODE PAGES lacks " << number;
  }
}

}  // namespace
}  // namespace tapir::e2e
