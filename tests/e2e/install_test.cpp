// The installation: `cmake --install` into a temporary prefix, the installed program started in
// an empty folder, its bash completion, and the Debian packages made by cpack.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/language_screen.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kToolTimeout{120};
constexpr std::string_view kEnglishLetters = "abcdefghijklmnopqrstuvwxyz ";

// Installs the build into dir/prefix; false after a recorded failure.
bool Install(const TempDir& dir) {
  const PipedResult r =
      RunPiped(TAPIR_CMAKE_COMMAND,
               {"--install", TAPIR_BUILD_DIR, "--prefix", (dir.path() / "prefix").string()},
               dir.path(), {}, {}, kToolTimeout);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.status == 0;
}

// The names of the shipped languages, sorted: the tables in the build's data folder.
std::vector<std::string> ShippedLanguages() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TAPIR_DATA_DIR)) {
    if (entry.path().extension() == ".gl4") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(InstallTest, InstalledProgramComposesEnglishInAnEmptyFolder) {
  TempDir dir;
  ASSERT_TRUE(Install(dir));
  const fs::path prefix = dir.path() / "prefix";
  for (const char* file :
       {"bin/tapir", "share/tapir/eng.gl4", "share/tapir/eng.alp", "share/tapir/color.ini",
        "share/man/man1/tapir.1.gz", "share/doc/tapir/README.md", "share/doc/tapir/copyright",
        "share/bash-completion/completions/tapir"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  }
  // The installed README is the user's guide: nothing of the checkout's build in it.
  {
    std::ifstream in(prefix / "share/doc/tapir/README.md");
    const std::string readme{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(readme.find("man tapir"), std::string::npos);
    for (const char* developer_word : {"build/", "setup.sh", "cmake", "checkout"}) {
      EXPECT_EQ(readme.find(developer_word), std::string::npos) << developer_word;
    }
  }
  // The language builder and its manual page come along whenever the build has it.
  EXPECT_EQ(fs::is_regular_file(prefix / "bin/tapir-language"), TAPIR_HAS_LANGUAGE_BUILDER != 0);
  EXPECT_EQ(fs::is_regular_file(prefix / "share/man/man1/tapir-language.1.gz"),
            TAPIR_HAS_LANGUAGE_BUILDER != 0);
  // Every file of every shipped language, whichever languages there are, tables unpacked; and
  // nothing else: not the build's own files of that folder.
  std::vector<std::string> shipped;
  for (const auto& entry : fs::directory_iterator(TAPIR_DATA_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".alp" || extension == ".gl4" || extension == ".trn" || extension == ".lng" ||
        entry.path().filename() == "color.ini") {
      shipped.push_back(entry.path().filename().string());
    }
  }
  std::vector<std::string> installed;
  for (const auto& entry : fs::directory_iterator(prefix / "share/tapir")) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    installed.push_back(entry.path().filename().string());
  }
  std::sort(shipped.begin(), shipped.end());
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, shipped);

  const fs::path empty = dir.path() / "empty";
  fs::create_directories(empty);
  SessionOptions options;
  options.dir = empty;
  options.env = {"HOME=" + empty.string()};
  PtySession s((prefix / "bin/tapir").string(), options);
  const std::string line = WaitForLine(s, kEnglishLetters);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(TypeLine(s, line, 1, kLineLength));
  s.Send(kEsc);
  ASSERT_TRUE(s.WaitFor("the farewell screen", [&] { return s.ScreenContains("symbiosis"); }));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.TerminalCooked());
  // The one line that stays: the session's figures (keys sent at once may all time as 0, which
  // leaves the speed out).
  const auto is_summary = [](std::string_view text) {
    constexpr std::string_view kStart = "Tapir: 1 line, 80 characters";
    constexpr std::string_view kEnd = ", 0 errors.";
    if (!text.starts_with(kStart) || !text.ends_with(kEnd)) return false;
    std::string_view speed = text.substr(kStart.size(), text.size() - kStart.size() - kEnd.size());
    if (speed.empty()) return true;
    if (!speed.starts_with(" at ") || !speed.ends_with(" characters a minute")) return false;
    speed = speed.substr(4, speed.size() - 4 - 20);
    return !speed.empty() && speed.find_first_not_of("0123456789") == std::string_view::npos;
  };
  int found = 0;
  for (int row = 1; row <= s.Rows(); ++row) {
    if (is_summary(s.RowText(row))) ++found;
  }
  EXPECT_EQ(found, 1) << s.Dump();

  const PipedResult list = RunPiped((prefix / "bin/tapir").string(), {"--list"}, empty, {});
  EXPECT_EQ(list.status, 0);
  // Every shipped language, listed from the installation.
  std::istringstream lines(list.out);
  std::vector<std::string> listed;
  for (std::string row; std::getline(lines, row);) {
    listed.push_back(row.substr(0, row.find(' ')));
    EXPECT_TRUE(row.ends_with("  " + (prefix / "share/tapir").string())) << row;
    if (listed.back() == "eng") {
      EXPECT_NE(row.find("  English  "), std::string::npos) << row;
    }
  }
  EXPECT_EQ(listed, ShippedLanguages());
}

TEST(InstallTest, BashCompletionOffersOptionsLanguagesAndTablePaths) {
  TempDir dir;
  ASSERT_TRUE(Install(dir));
  const fs::path prefix = dir.path() / "prefix";
  const fs::path work = dir.path() / "work";
  fs::create_directories(work / "mine");
  dir.Write("work/mine/kor.gl4", "table");
  dir.Write("work/mine/kor.alp", "not a table");
  std::string every_language;
  for (const std::string& name : ShippedLanguages()) every_language += name + "\n";
  struct Case {
    const char* word;
    std::string offered;  // one line per word offered
  };
  const Case kCases[] = {
      {"", every_language},
      {"e", "ell\neng\n"},
      {"x", ""},
      {"--v", "--version\n"},
      {"--", "--help\n--version\n--list\n--\n"},
      {"./mine/k", "./mine/kor\n"},
      {"./mi", "./mine/\n"},
  };
  const char* script =
      "source \"$1\"; COMP_WORDS=(tapir \"$2\"); COMP_CWORD=1; _tapir; "
      "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    const PipedResult r =
        RunPiped("/bin/bash",
                 {"-c", script, "bash",
                  (prefix / "share/bash-completion/completions/tapir").string(), c.word},
                 work, {"PATH=" + (prefix / "bin").string() + ":/usr/bin:/bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.offered);
  }
}

TEST(InstallTest, BuilderCompletionOffersOptionsLayoutsCodePagesAndFolders) {
  if (TAPIR_HAS_LANGUAGE_BUILDER == 0) GTEST_SKIP() << "this build has no language builder";
  TempDir dir;
  ASSERT_TRUE(Install(dir));
  const fs::path prefix = dir.path() / "prefix";
  const fs::path work = dir.path() / "work";
  fs::create_directories(work / "out");
  dir.Write("work/corpus.txt", "text");
  struct Case {
    std::vector<std::string> words;  // the command line's words after the program's name
    std::string offered;             // one line per word offered
  };
  const Case kCases[] = {
      {{"--co"}, "--code-page\n"},
      {{"--ver"}, "--version\n"},
      {{"-k", "col"}, "colemak\ncolemak-dh\n"},
      {{"--layout", "r"}, "ru\nro\n"},
      {{"-c", "8"}, "850\n852\n857\n865\n866\n"},
      {{"--code-page", "1"}, "1125\n"},
      {{"-o", "o"}, "out\n"},
      {{"-a", ""}, ""},
      {{"eng", "cor"}, "corpus.txt\n"},
  };
  const char* script =
      "source \"$1\"; shift; COMP_WORDS=(tapir-language \"$@\"); COMP_CWORD=$#; "
      "_tapir_language; [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.words.back());
    std::vector<std::string> args = {
        "-c", script, "bash",
        (prefix / "share/bash-completion/completions/tapir-language").string()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const PipedResult r =
        RunPiped("/bin/bash", args, work, {"PATH=" + (prefix / "bin").string() + ":/usr/bin:/bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.offered);
  }
}

// The packages are made from the same rules by cpack, once for the tests below: `tapir`, the
// programs with English, and `tapir-languages`, every other language. Installing them needs root
// and changes the machine, which a test does not do: their contents and fields are checked,
// Debian's own checker judges them, and the installed program is run from their unpacked files.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists("/usr/bin/dpkg-deb") || !fs::exists("/usr/bin/dpkg-shlibdeps")) return;
    dir_ = std::make_unique<TempDir>();
    const PipedResult pack =
        RunPiped(TAPIR_CPACK_COMMAND,
                 {"-G", "DEB", "--config", std::string(TAPIR_BUILD_DIR) + "/CPackConfig.cmake",
                  "-B", dir_->path().string()},
                 dir_->path(), {}, {}, kToolTimeout);
    pack_output_ = pack.out + pack.err;
    if (pack.status != 0) return;
    const PipedResult arch = RunPiped("/usr/bin/dpkg", {"--print-architecture"}, dir_->path(), {});
    arch_ = arch.out.substr(0, arch.out.find('\n'));
    programs_deb_ = (dir_->path() / ("tapir_2.91_" + arch_ + ".deb")).string();
    languages_deb_ = (dir_->path() / "tapir-languages_2.91_all.deb").string();
  }
  static void TearDownTestSuite() {
    dir_.reset();
    programs_deb_.clear();
    languages_deb_.clear();
    pack_output_.clear();
  }
  void SetUp() override {
    if (dir_ == nullptr) GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps missing";
    ASSERT_TRUE(fs::is_regular_file(programs_deb_)) << pack_output_;
    ASSERT_TRUE(fs::is_regular_file(languages_deb_)) << pack_output_;
  }

  // The package's files (not its folders), as dpkg-deb lists them ("./usr/bin/tapir"), sorted;
  // none may be dated before the tables were made (the archive keeps none of their own).
  static std::vector<std::string> Files(const std::string& deb) {
    const PipedResult contents = RunPiped("/usr/bin/dpkg-deb", {"-c", deb}, dir_->path(), {});
    EXPECT_EQ(contents.status, 0) << contents.err;
    std::vector<std::string> files;
    std::istringstream listing(contents.out);
    for (std::string row; std::getline(listing, row);) {
      EXPECT_EQ(row.find(" 1970-01-01 "), std::string::npos) << row;
      const std::size_t name = row.find(" ./");
      if (name == std::string::npos || row.ends_with("/")) continue;
      files.push_back(row.substr(name + 1));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  static std::string Field(const std::string& deb, const char* field) {
    const PipedResult r = RunPiped("/usr/bin/dpkg-deb", {"-f", deb, field}, dir_->path(), {});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::string pack_output_;
  static inline std::string arch_;
  static inline std::string programs_deb_;   // empty when cpack failed
  static inline std::string languages_deb_;  // empty when cpack failed
};

TEST_F(PackageTest, TheProgramsPackageHoldsTheProgramsAndEnglishWithItsDepends) {
  const std::string& deb = programs_deb_;
  EXPECT_EQ(Field(deb, "Package"), "tapir");
  EXPECT_EQ(Field(deb, "Version"), "2.91");
  EXPECT_EQ(Field(deb, "Architecture"), arch_);
  const std::string depends = Field(deb, "Depends");
  for (const char* library : {"libc6 ", "libncursesw6 ", "libstdc++6 "}) {
    EXPECT_NE(depends.find(library), std::string::npos) << "Depends lacks " << library;
  }
  // The other languages are recommended, not needed: English alone is a trainer. Sound is loaded
  // at run time: recommended, not found by dpkg-shlibdeps; so is libsndfile, which only a
  // recording needs: suggested. A build without sound names neither.
  const std::string recommends = Field(deb, "Recommends");
  EXPECT_TRUE(recommends.ends_with("tapir-languages")) << recommends;
  EXPECT_EQ(recommends.find("libasound2") != std::string::npos, TAPIR_SOUND_BUILT == 1)
      << recommends;
  EXPECT_EQ(depends.find("libsndfile"), std::string::npos) << depends;
  EXPECT_EQ(Field(deb, "Suggests") == "libsndfile1", TAPIR_SOUND_BUILT == 1);
  // SQLite is loaded only with the practice history on: recommended, in every build.
  EXPECT_NE(recommends.find("libsqlite3-0"), std::string::npos) << recommends;
  EXPECT_EQ(depends.find("libsqlite3"), std::string::npos) << depends;
  const std::vector<std::string> files = Files(deb);
  const auto holds = [&](const std::string& file) {
    return std::binary_search(files.begin(), files.end(), file);
  };
  for (const char* file :
       {"./usr/bin/tapir", "./usr/share/tapir/eng.gl4", "./usr/share/tapir/eng.alp",
        "./usr/share/tapir/color.ini", "./usr/share/man/man1/tapir.1.gz",
        "./usr/share/man/man1/tapir-language.1.gz", "./usr/share/doc/tapir/copyright",
        "./usr/share/doc/tapir/changelog.gz", "./usr/share/bash-completion/completions/tapir",
        "./usr/share/bash-completion/completions/tapir-language"}) {
    EXPECT_TRUE(holds(file)) << file;
  }
  // Of the languages, English alone.
  for (const std::string& file : files) {
    if (!file.starts_with("./usr/share/tapir/")) continue;
    const std::string name = file.substr(18);
    EXPECT_TRUE(name.starts_with("eng.") || name == "color.ini") << file;
  }
}

TEST_F(PackageTest, TheLanguagesPackageHoldsEveryOtherLanguageForAllArchitectures) {
  const std::string& deb = languages_deb_;
  EXPECT_EQ(Field(deb, "Package"), "tapir-languages");
  EXPECT_EQ(Field(deb, "Version"), "2.91");
  EXPECT_EQ(Field(deb, "Architecture"), "all");
  EXPECT_EQ(Field(deb, "Depends"), "tapir (>= 2.91)");
  EXPECT_EQ(Field(deb, "Recommends"), "");
  // Every file of every shipped language but English, tables unpacked, with its own copyright
  // file and changelog; nothing else, so that no file is in both packages.
  std::vector<std::string> expected = {"./usr/share/doc/tapir-languages/changelog.gz",
                                       "./usr/share/doc/tapir-languages/copyright"};
  for (const auto& entry : fs::directory_iterator(TAPIR_DATA_DIR)) {
    const std::string extension = entry.path().extension().string();
    const bool language_file =
        extension == ".alp" || extension == ".gl4" || extension == ".trn" || extension == ".lng";
    if (language_file && entry.path().stem() != "eng") {
      expected.push_back("./usr/share/tapir/" + entry.path().filename().string());
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_GE(expected.size(), 2u + 3u * 7u);
  EXPECT_EQ(Files(deb), expected);
  const std::vector<std::string> programs = Files(programs_deb_);
  for (const std::string& file : expected) {
    EXPECT_FALSE(std::binary_search(programs.begin(), programs.end(), file)) << file;
  }
}

// The program unpacked from its package alone finds English and only English beside itself, and
// composes a line; with the languages' package unpacked into the same root it finds them all.
TEST_F(PackageTest, TheInstalledProgramFindsItsLanguagesWithOrWithoutTheLanguagesPackage) {
  const fs::path root = dir_->path() / "root";
  const fs::path empty = dir_->path() / "empty";
  fs::create_directories(empty);
  const auto unpack = [&](const std::string& deb) {
    const PipedResult r =
        RunPiped("/usr/bin/dpkg-deb", {"-x", deb, root.string()}, dir_->path(), {});
    EXPECT_EQ(r.status, 0) << r.err;
  };
  const std::string program = (root / "usr/bin/tapir").string();
  const std::string folder = (root / "usr/share/tapir").string();
  const auto listed = [&] {
    const PipedResult list = RunPiped(program, {"--list"}, empty, BaseEnvironment());
    EXPECT_EQ(list.status, 0) << list.err;
    std::vector<std::string> names;
    std::istringstream lines(list.out);
    for (std::string row; std::getline(lines, row);) {
      EXPECT_TRUE(row.ends_with("  " + folder)) << row;
      names.push_back(row.substr(0, row.find(' ')));
    }
    return names;
  };

  unpack(programs_deb_);
  EXPECT_EQ(listed(), std::vector<std::string>{"eng"});
  {
    SessionOptions options;
    options.dir = empty;
    PtySession s(program, options);
    ASSERT_FALSE(WaitForLine(s, kEnglishLetters).empty());
    s.Send(kCtrlC);
    EXPECT_EQ(s.WaitExit(), 255);
  }
  {
    SessionOptions options;
    options.dir = empty;
    options.args = {"deu"};
    PtySession s(program, options);
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_TRUE(s.ScreenContains("Try 'tapir --list' for the languages found.")) << s.Dump();
  }

  unpack(languages_deb_);
  EXPECT_EQ(listed(), ShippedLanguages());
  SessionOptions options;
  options.dir = empty;
  options.args = {"deu"};
  PtySession s(program, options);
  ASSERT_FALSE(WaitForLetterLine(s, U" abcdefghijklmnopqrstuvwxyzäöüß").empty());
  EXPECT_TRUE(KeyRowsShown(s, {U"qwertzuiopü+", U"asdfghjklöä", U"yxcvbnm,.-"}, U"^1234567890ß`#"));
  s.Send(kCtrlC);
  EXPECT_EQ(s.WaitExit(), 255);
}

// Debian's checker finds no error and no warning in either package. The notes on hardening are
// expected only where the build leaves it out: fortified calls need an optimised build without
// the sanitizers (these tests are compiled with the program's flags, so _FORTIFY_SOURCE says
// which), and all of it is off without TAPIR_HARDENING (the stack protector's macro says so).
TEST_F(PackageTest, LintianFindsNoErrorOrWarningInEitherPackage) {
  if (!fs::exists("/usr/bin/lintian")) GTEST_SKIP() << "lintian missing";
  // Down to its classification tags, which name every package it has looked at.
  const PipedResult r = RunPiped("/usr/bin/lintian",
                                 {"--display-info", "--pedantic", "--display-level",
                                  ">=classification", programs_deb_, languages_deb_},
                                 dir_->path(), {}, {}, kToolTimeout);
  ASSERT_TRUE(r.status.has_value()) << r.out << r.err;
  std::vector<std::string> kept;
#if !defined(_FORTIFY_SOURCE)
  kept.push_back("hardening-no-fortify-functions");
#endif
#if !defined(__SSP_STRONG__)
  kept.insert(kept.end(), {"hardening-no-bindnow", "hardening-no-relro"});
#endif
  std::istringstream lines(r.out);
  std::set<std::string> looked_at;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || line[1] != ':') continue;
    const std::size_t package_end = line.find(':', 3);
    ASSERT_NE(package_end, std::string::npos) << line;
    if (line[0] == 'C') {
      looked_at.insert(line.substr(3, package_end - 3));
      continue;
    }
    const bool allowed =
        (line[0] == 'I' || line[0] == 'P') &&
        std::any_of(kept.begin(), kept.end(), [&](const std::string& tag) {
          return line.find(": " + tag + " ") != std::string::npos || line.ends_with(": " + tag);
        });
    EXPECT_TRUE(allowed) << line;
  }
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(looked_at, (std::set<std::string>{"tapir", "tapir-languages"})) << r.out;
}

}  // namespace
}  // namespace tapir::e2e
