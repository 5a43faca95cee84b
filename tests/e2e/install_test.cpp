// The installation: `cmake --install` into a temporary prefix, the installed program started in
// an empty folder, its bash completion, and the Debian package made by cpack.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
      {"e", "eng\n"},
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
      {{"--layout", "r"}, "ru\n"},
      {{"-c", "8"}, "850\n852\n866\n"},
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

// The package is made from the same rules by cpack, once for the tests below; installing it
// needs root and changes the machine, which a test does not do: its contents and fields are
// checked instead, and Debian's own checker judges it.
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
    deb_ = (dir_->path() / ("tapir_2.91_" + arch.out.substr(0, arch.out.find('\n')) + ".deb"))
               .string();
  }
  static void TearDownTestSuite() {
    dir_.reset();
    deb_.clear();
    pack_output_.clear();
  }
  void SetUp() override {
    if (dir_ == nullptr) GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps missing";
    ASSERT_TRUE(fs::is_regular_file(deb_)) << pack_output_;
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::string pack_output_;
  static inline std::string deb_;  // empty when cpack failed
};

TEST_F(PackageTest, DebianPackageHoldsTheInstallationWithItsDepends) {
  const std::string& deb = deb_;
  const PipedResult fields = RunPiped(
      "/usr/bin/dpkg-deb", {"-f", deb, "Package", "Version", "Depends", "Recommends", "Suggests"},
      dir_->path(), {});
  EXPECT_NE(fields.out.find("Package: tapir\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: 2.91\n"), std::string::npos) << fields.out;
  const std::string depends = fields.out.substr(0, fields.out.find("\nRecommends:"));
  for (const char* library : {"libc6 ", "libncursesw6 ", "libstdc++6 "}) {
    EXPECT_NE(depends.find(library), std::string::npos) << "Depends lacks " << library;
  }
  // Sound is loaded at run time: recommended, not found by dpkg-shlibdeps; so is libsndfile,
  // which only a recording needs: suggested. A build without sound names neither.
  const bool recommends = fields.out.find("\nRecommends: libasound2") != std::string::npos;
  EXPECT_EQ(recommends, TAPIR_SOUND_BUILT == 1) << fields.out;
  EXPECT_EQ(depends.find("libsndfile"), std::string::npos) << depends;
  const bool suggests = fields.out.find("\nSuggests: libsndfile1") != std::string::npos;
  EXPECT_EQ(suggests, TAPIR_SOUND_BUILT == 1) << fields.out;
  const PipedResult contents = RunPiped("/usr/bin/dpkg-deb", {"-c", deb}, dir_->path(), {});
  for (const char* file :
       {"./usr/bin/tapir\n", "./usr/share/tapir/eng.gl4\n", "./usr/share/tapir/color.ini\n",
        "./usr/share/man/man1/tapir.1.gz\n", "./usr/share/man/man1/tapir-language.1.gz\n",
        "./usr/share/doc/tapir/copyright\n", "./usr/share/doc/tapir/changelog.gz\n",
        "./usr/share/bash-completion/completions/tapir\n",
        "./usr/share/bash-completion/completions/tapir-language\n"}) {
    EXPECT_NE(contents.out.find(file), std::string::npos) << file << contents.out;
  }
  // No file is dated before the tables were made (the archive keeps none of their own).
  std::istringstream listing(contents.out);
  for (std::string row; std::getline(listing, row);) {
    EXPECT_EQ(row.find(" 1970-01-01 "), std::string::npos) << row;
  }
}

// Debian's checker finds no error and no warning. Of its notes, the one kept: the 47 MB of
// tables are the same on every architecture, and one package of them for all would be the
// archive's way. The notes on hardening are expected only where the build leaves it out:
// fortified calls need an optimised build without the sanitizers (these tests are compiled with
// the program's flags, so _FORTIFY_SOURCE says which), and all of it is off without
// TAPIR_HARDENING (the stack protector's macro says so).
TEST_F(PackageTest, LintianFindsNoErrorOrWarning) {
  if (!fs::exists("/usr/bin/lintian")) GTEST_SKIP() << "lintian missing";
  const PipedResult r = RunPiped("/usr/bin/lintian", {"--display-info", "--pedantic", deb_},
                                 dir_->path(), {}, {}, kToolTimeout);
  ASSERT_TRUE(r.status.has_value()) << r.out << r.err;
  std::vector<std::string> kept = {"arch-dep-package-has-big-usr-share"};
#if !defined(_FORTIFY_SOURCE)
  kept.push_back("hardening-no-fortify-functions");
#endif
#if !defined(__SSP_STRONG__)
  kept.insert(kept.end(), {"hardening-no-bindnow", "hardening-no-relro"});
#endif
  std::istringstream lines(r.out);
  int tags = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || line[1] != ':') continue;
    ++tags;
    const bool allowed =
        (line[0] == 'I' || line[0] == 'P') &&
        std::any_of(kept.begin(), kept.end(), [&](const std::string& tag) {
          return line.find(": " + tag + " ") != std::string::npos || line.ends_with(": " + tag);
        });
    EXPECT_TRUE(allowed) << line;
  }
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The checker did look: a package this size always draws its one note.
  EXPECT_GE(tags, 1) << r.out;
}

}  // namespace
}  // namespace tapir::e2e
