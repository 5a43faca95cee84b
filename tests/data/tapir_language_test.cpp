#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/shipped_data.hpp"
#include "support/temp_dir.hpp"

namespace tapir::data_testing {
namespace {

// A small alphabet: eight ASCII letters and the code page 437 letter a-umlaut (byte 0x84).
constexpr std::string_view kAlphabetFile =
    "Test letters\r\n9\r\naa\r\ncc\r\ndd\r\nee\r\ngg\r\nhh\r\noo\r\ntt\r\n\x84\x84\r\n";
// The positions' characters, position 0 the space.
constexpr std::string_view kPositions = " acdeghot\x84";
constexpr unsigned kN = 10;

unsigned Pos(char c) { return static_cast<unsigned>(kPositions.find(c)); }

// The table expected from a stream already reduced to the alphabet's characters.
std::vector<std::int32_t> TableOf(std::string_view stream) {
  std::vector<std::int32_t> counts(langdata::fourgram::RecordCount(kN), 0);
  for (std::size_t i = 0; i + 4 <= stream.size(); ++i) {
    ++counts[RecordNumber(kN, Pos(stream[i]), Pos(stream[i + 1]), Pos(stream[i + 2]),
                          Pos(stream[i + 3]))];
  }
  return counts;
}

class LanguageBuilderTool : public ::testing::Test {
 protected:
  void SetUp() override { Write("abc.alp", kAlphabetFile); }

  std::string Path(const std::string& name) const { return dir_ / name; }
  void Write(const std::string& name, std::string_view bytes) const { dir_.Write(name, bytes); }

  // Runs the tool in the temporary directory with the given arguments (and input redirection),
  // through the tests' emulator in a cross build; returns its exit status and keeps its output.
  // `env` is put before the command as variable assignments.
  int Run(const std::string& args, const std::string& env = "") {
    const std::string command = "cd '" + dir_.path().string() + "' && " + env +
                                " " TAPIR_TOOL_RUNNER "'" TAPIR_LANGUAGE_BUILDER "' " + args +
                                " > stdout.txt 2> stderr.txt";
    const int status = std::system(command.c_str());
    stderr_ = ReadBytes(Path("stderr.txt"));
    stdout_ = ReadBytes(Path("stdout.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::int32_t> Table(const std::string& name) const {
    const std::string bytes = ReadBytes(Path(name));
    EXPECT_EQ(bytes.size(), TableBytes(kN));
    return DecodeCounts(bytes);
  }

  support::TempDir dir_;
  std::string stderr_;
  std::string stdout_;
};

TEST_F(LanguageBuilderTool, CountsEveryWindowOfTheFoldedStream) {
  Write("text.txt", "The cat. THE CAT, the cat!");  // the cat the cat the cat_
  ASSERT_EQ(Run("-A abc.alp --table-only out text.txt"), 0) << stderr_;
  const auto counts = Table("out.gl4");
  const auto count = [&](std::string_view g) {
    return counts[RecordNumber(kN, Pos(g[0]), Pos(g[1]), Pos(g[2]), Pos(g[3]))];
  };
  EXPECT_EQ(count("the "), 3);
  EXPECT_EQ(count(" the"), 2);
  EXPECT_EQ(count("cat "), 3);
  EXPECT_EQ(count("at t"), 2);
  EXPECT_EQ(count("e ca"), 3);
  EXPECT_EQ(count("t th"), 2);
}

TEST_F(LanguageBuilderTool, ReducesTextToLettersAndSingleSpaces) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // none: the first input comes through standard input
    std::string stdin_text;
    std::string stream;  // what the text reduces to
  };
  const Case kCases[] = {
      {"upper case folded", {"The CAT"}, "", "the cat "},
      {"separator runs", {"the  cat!!,\tthe-dog 42\r\n\r\n"}, "", "the cat the dog "},
      {"leading separators", {"  ...cat"}, "", " cat "},
      {"letters outside the alphabet",
       {"cats got\xC3\xA9"
        "dog"},
       "",
       "cat got dog "},
      {"code page 437 letter in any case", {"\xC3\x84t\xC3\xA4"}, "", "\x84t\x84 "},
      {"backspace erases", {"ca'\bt _\bd_\bo_\bg\n\bhot"}, "", "cat dog hot "},
      {"files are one stream", {"the ca", "t"}, "", "the ca t "},
      {"standard input", {}, "the dog", "the dog "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string args = "-A abc.alp --table-only out";
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const std::string name = "text" + std::to_string(i) + ".txt";
      Write(name, c.files[i]);
      args += " " + name;
    }
    if (c.files.empty()) {
      Write("stdin.txt", c.stdin_text);
      args += " < stdin.txt";
    }
    ASSERT_EQ(Run(args), 0) << stderr_;
    EXPECT_EQ(Table("out.gl4"), TableOf(c.stream));
  }
}

TEST_F(LanguageBuilderTool, WritesAlphabetTableAndScreenTextsInTheCodePage) {
  // Polish letters in code page 852: a-ogonek is byte 0xA5 (capital 0xA4), l-stroke 0x88 (0x9D).
  Write("text.txt", "Łąka łąka, ŁAKA!\nala ma kota\n");
  Write("layout.txt", "# a layout of my own\n\nqwertyuiopąę\r\nasdfghjklł'\nzxcvbnm,./\n");
  Write("labels.txt", "tempo    :\nznaków/min\nnierówn. :\nbłędy    :\n");
  Write("words.txt", "ala\nma\nkota\nłąka\n");
  ASSERT_EQ(Run("-a 'ąałkotm' -c 852 -t Polski -k layout.txt -L labels.txt -w words.txt pol "
                "text.txt"),
            0)
      << stderr_;
  EXPECT_EQ(
      ReadBytes(Path("pol.alp")),
      "Polski\r\n7\r\n\xA4\xA5\r\nAa\r\n\x9D\x88\r\nKk\r\nOo\r\nTt\r\nMm\r\ncode page 852\r\n");
  const std::string lng = ReadBytes(Path("pol.lng"));
  EXPECT_NE(lng.find("\r\ntempo    :\r\nznak\xA2"
                     "w/min\r\nnier\xA2"
                     "wn. :\r\nb\x88\xA9"
                     "dy    :\r\n"),
            std::string::npos)
      << lng;
  EXPECT_NE(lng.find("\r\nqwertyuiop\xA5\xA9\r\nasdfghjkl\x88'\r\nzxcvbnm,./\r\n"),
            std::string::npos)
      << lng;
  // The text reduces to "łąka łąka łaka a a ma kota " (l is no letter here).
  const unsigned n = 8;
  const std::string table = ReadBytes(Path("pol.gl4"));
  ASSERT_EQ(table.size(), TableBytes(n));
  EXPECT_NE(stdout_.find("pol: 7 letters (ąałkotm), code page 852"), std::string::npos) << stdout_;
  EXPECT_NE(stdout_.find("20 letters and"), std::string::npos) << stdout_;
  EXPECT_NE(stdout_.find("contexts seen"), std::string::npos) << stdout_;
  EXPECT_NE(stdout_.find("% of"), std::string::npos) << stdout_;
  EXPECT_NE(stdout_.find("words are in words.txt"), std::string::npos) << stdout_;
  EXPECT_EQ(lng.find("number row: "), std::string::npos);

  // A layout with a number row puts it behind the twelve lines.
  Write("german.txt", "Straße über Öl\n");
  ASSERT_EQ(Run("-k de deu german.txt"), 0) << stderr_;
  EXPECT_NE(ReadBytes(Path("deu.lng")).find("\r\nnumber row: ^1234567890\xE1`#\r\n"),
            std::string::npos);
}

TEST_F(LanguageBuilderTool, ChoosesTheMostFrequentLettersWhenNoAlphabetIsGiven) {
  Write("text.txt", "Ébène bébé, été\nzèbre\n");
  struct Case {
    const char* args;
    const char* letters;
  };
  const Case kCases[] = {
      {"fra text.txt", "benrtzèé"},
      {"-n 3 fra text.txt", "beé"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(Run(c.args), 0) << stderr_;
    EXPECT_NE(stdout_.find(std::string("letters (") + c.letters + "), code page 437"),
              std::string::npos)
        << stdout_;
  }
}

// The letters under the automatic alphabet's share (or beyond -n) are named with their counts,
// and the --alphabet given keeps them; a given alphabet leaves nothing to report.
TEST_F(LanguageBuilderTool, NamesTheRareLettersItLeftOutAndHowToKeepThem) {
  std::string text = "ďábel óda ďas\n";
  for (int i = 0; i < 500; ++i) text += "bedna dolar sen\n";
  Write("text.txt", text);
  ASSERT_EQ(Run("ces text.txt"), 0) << stderr_;
  EXPECT_NE(stdout_.find("ces: 9 letters (abdelnors), code page 437"), std::string::npos)
      << stdout_;
  const std::string advice =
      "left out as rare: ď 2, á 1, ó 1; to keep them, give --alphabet 'abdelnorsáóď'\n";
  EXPECT_NE(stdout_.find(advice), std::string::npos) << stdout_;

  ASSERT_EQ(Run("-n 8 ces text.txt"), 0) << stderr_;
  EXPECT_NE(stdout_.find("left out as rare: r 500, ď 2, á 1, ó 1;"), std::string::npos)
      << stdout_;

  ASSERT_EQ(Run("-c 852 --alphabet 'abdelnorsáóď' ces text.txt"), 0) << stderr_;
  EXPECT_NE(stdout_.find("ces: 12 letters (abdelnorsáóď), code page 852"), std::string::npos)
      << stdout_;
  EXPECT_EQ(stdout_.find("left out"), std::string::npos) << stdout_;
}

enum class Packer { kGzip, kXz, kBzip2 };

// The bytes packed whole in the format, as its command-line tool would write them.
std::string Packed(Packer packer, const std::string& bytes) {
  std::string out(bytes.size() + bytes.size() / 2 + 1024, '\0');
  if (packer == Packer::kGzip) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
  } else if (packer == Packer::kXz) {
    std::size_t size = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                                      &size, out.size()),
              LZMA_OK);
    out.resize(size);
  } else {
    auto size = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(bytes.data()),
                                       static_cast<unsigned>(bytes.size()), 9, 0, 0),
              BZ_OK);
    out.resize(size);
  }
  return out;
}

// Packed input is known by its content, whatever its name: a file, two packed streams one after
// the other, standard input; a stream cut short is refused, naming the file.
TEST_F(LanguageBuilderTool, ReadsGzipXzAndBzip2InputByItsContent) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "The cat ate " + std::to_string(i) + " dates.\n";
  Write("text.txt", text);
  ASSERT_EQ(Run("-A abc.alp --table-only plain text.txt"), 0) << stderr_;
  const auto once = Table("plain.gl4");
  Write("twice.txt", text + text);
  ASSERT_EQ(Run("-A abc.alp --table-only plain2 twice.txt"), 0) << stderr_;
  const auto twice = Table("plain2.gl4");
  for (const Packer packer : {Packer::kGzip, Packer::kXz, Packer::kBzip2}) {
    SCOPED_TRACE(static_cast<int>(packer));
    const std::string packed = Packed(packer, text);
    ASSERT_GT(packed.size(), 20u);
    Write("packed.txt", packed);  // the name says nothing
    ASSERT_EQ(Run("-A abc.alp --table-only out packed.txt"), 0) << stderr_;
    EXPECT_EQ(Table("out.gl4"), once);
    ASSERT_EQ(Run("-A abc.alp --table-only out < packed.txt"), 0) << stderr_;
    EXPECT_EQ(Table("out.gl4"), once);
    Write("both", packed + packed);
    ASSERT_EQ(Run("-A abc.alp --table-only out both"), 0) << stderr_;
    EXPECT_EQ(Table("out.gl4"), twice);
    Write("cut", packed.substr(0, packed.size() / 2));
    EXPECT_EQ(Run("-A abc.alp --table-only cut cut"), 1);
    EXPECT_NE(stderr_.find("cannot read cut: the "), std::string::npos) << stderr_;
    EXPECT_NE(stderr_.find(" data is damaged or cut short"), std::string::npos) << stderr_;
    EXPECT_FALSE(std::filesystem::exists(Path("cut.gl4")));
  }
}

TEST_F(LanguageBuilderTool, RefusesBadInputAndWritesNothing) {
  Write("text.txt", "the cat\n");
  Write("latin1.txt", "first line\nthe caf\xE9\n");
  Write("portuguese.txt", "não são\n");
  Write("turkish.txt", "çağ kış şış\n");
  Write("turkish-polish.txt", "çağ łąka\n");
  Write("short.txt", "qwertyuiop[]\nasdfghjkl\nzxcvbnm,./\n");
  Write("empty.alp", "Empty\r\n0\r\n");
  Write("bad.alp", "Bad\r\n2x\r\naa\r\n");
  std::filesystem::create_directory(Path("sub"));
  struct Case {
    const char* args;
    int status;
    const char* named;  // must appear in the message
  };
  const Case kCases[] = {
      {"lang text.txt none.txt", 1, "none.txt"},
      {"lang sub", 1, "sub"},
      {"lang text.txt latin1.txt", 1, "latin1.txt:2: not valid UTF-8 (byte 8 of the line)"},
      {"lang portuguese.txt", 1,
       "code page 437 has no ã; give --code-page 850 or 857, which holds them all"},
      {"-a 'aãõ' -c 852 lang text.txt", 1,
       "code page 852 has no ã õ; give --code-page 850 or 857, which holds them all"},
      {"lang turkish.txt", 1,
       "code page 437 has no ğ ı ş; give --code-page 857, which holds them all"},
      {"lang turkish-polish.txt", 1,
       "code page 437 has no ą ğ ł; no supported code page holds them all; the nearest, 852, "
       "lacks ğ"},
      {"-k short.txt lang text.txt", 1, "line 2 holds 9 keys; letter row 2 has 11"},
      {"-k nolayout lang text.txt", 2, "no built-in layout \"nolayout\""},
      {"-A none.alp lang text.txt", 1, "none.alp"},
      {"-A empty.alp lang text.txt", 1, "empty.alp"},
      {"-A bad.alp lang text.txt", 1, "bad.alp"},
      {"-c 1252 lang text.txt", 2, "437, 737, 775, 850, 852, 857, 865, 866 and 1125"},
      {"-o nodir lang text.txt", 1,
       "the output folder nodir does not exist; create it first, or give --mkdir"},
      // The folder is looked at before any input is read.
      {"-o nodir lang none.txt", 1, "the output folder nodir does not exist"},
      {"-o text.txt lang text.txt", 1, "the output folder text.txt is not a folder"},
      {"-a xyz lang text.txt", 1, "none of the alphabet's letters"},
      {"--bogus lang text.txt", 2, "unknown option --bogus"},
      {"", 2, "no language name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_NE(stderr_.find(c.named), std::string::npos) << stderr_;
    for (const char* file : {"lang.gl4", "lang.alp", "lang.lng"}) {
      EXPECT_FALSE(std::filesystem::exists(Path(file))) << file;
    }
  }
}

// A missing output folder is made, with its parents, when --mkdir asks for it or when it is the
// user's data folder; any other stays a failure.
TEST_F(LanguageBuilderTool, MakesTheOutputFolderWhenAskedOrWhenItIsTheDataFolder) {
  Write("text.txt", "the cat\n");
  const std::string home = Path("home");
  const std::string xdg = Path("xdg");
  struct Case {
    std::string args;
    std::string env;
    std::string folder;  // where the files must be, empty: nowhere
  };
  const Case kCases[] = {
      {"-p -o made/deep lang text.txt", "", Path("made/deep")},
      {"--mkdir -o made2 lang text.txt", "", Path("made2")},
      {"-o " + home + "/.local/share/tapir lang text.txt", "env -u XDG_DATA_HOME HOME=" + home,
       home + "/.local/share/tapir"},
      {"-o " + xdg + "/tapir/ lang text.txt", "env HOME=" + home + " XDG_DATA_HOME=" + xdg,
       xdg + "/tapir"},
      // With XDG_DATA_HOME set, the folder under HOME is no data folder.
      {"-o " + home + "/.local/share/tapir lang text.txt",
       "env HOME=" + home + " XDG_DATA_HOME=" + xdg, ""},
      {"-o " + home + "/other lang text.txt", "env -u XDG_DATA_HOME HOME=" + home, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.env + " " + c.args);
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(xdg);
    if (c.folder.empty()) {
      EXPECT_EQ(Run(c.args, c.env), 1);
      EXPECT_NE(stderr_.find("does not exist"), std::string::npos) << stderr_;
      EXPECT_FALSE(std::filesystem::exists(home));
      EXPECT_FALSE(std::filesystem::exists(xdg));
      continue;
    }
    ASSERT_EQ(Run(c.args, c.env), 0) << stderr_;
    for (const char* file : {"lang.gl4", "lang.alp", "lang.lng"}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(c.folder + "/" + file)) << file;
    }
    // Nothing but the three files: no temporaries are left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.folder),
                            std::filesystem::directory_iterator()),
              3);
  }
}

TEST_F(LanguageBuilderTool, ReplacesAnExistingTableOnlyWithAWholeOne) {
  Write("text.txt", "the cat\n");
  Write("lang.gl4", "old table");
  // A failed run leaves the old file as it was.
  EXPECT_EQ(Run("-a xyz lang text.txt"), 1);
  EXPECT_EQ(ReadBytes(Path("lang.gl4")), "old table");
  // A good one replaces it with a file of a plain new file's mode (not the temporary's 0600).
  ASSERT_EQ(Run("lang text.txt", "umask 022 &&"), 0) << stderr_;
  EXPECT_NE(ReadBytes(Path("lang.gl4")), "old table");
  EXPECT_EQ(std::filesystem::status(Path("lang.gl4")).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST_F(LanguageBuilderTool, VersionNamesTheToolAndItsVersion) {
  ASSERT_EQ(Run("--version lang none.txt"), 0);
  EXPECT_TRUE(stdout_.starts_with("tapir-language " TAPIR_VERSION "\n")) << stdout_;
  EXPECT_NE(stdout_.find("GPLv3+"), std::string::npos);
}

TEST_F(LanguageBuilderTool, HelpNamesTheOptionsAndTheBuiltInLayouts) {
  ASSERT_EQ(Run("--help"), 0);
  for (const char* text : {"--alphabet", "--code-page", "--layout", "--word-list", "--roff",
                           "--fortunes", "dvorak", "colemak-dh", "Exit status"}) {
    EXPECT_NE(stdout_.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tapir::data_testing
