/*
 * Checks the order in which a language table and the colour file are looked up. Real files are
 * laid out under a temporary root, and the code under test gets that world only through two
 * arguments: an environment value and a callback that tells whether a file exists. Results are
 * compared as path strings, so a path must come back in the spelling that At builds; just one test
 * normalises before it compares. Cases that share a root remove the files they placed, because a
 * leftover file would win the next lookup.
 */
#include "langdata/search_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tapir::langdata {
namespace {

namespace fs = std::filesystem;

// A machine in a temporary folder: a current folder, a home, XDG folders, an installation under
// a prefix and a checkout with a build folder. Files are checked for on disk; a bare name is taken
// relative to the fake current folder, so the process's own current folder is never changed.
class SearchPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"cwd", "home", "xdg-data", "dirs-a", "dirs-b", "config"}) {
      fs::create_directories(root_.path() / folder);
    }
  }

  std::string At(const std::string& relative) const { return root_ / relative; }
  // The parent folders come first, since an ofstream does not create them. The stream is a
  // temporary, so the file is closed and on disk when Touch returns.
  void Touch(const std::string& relative) const {
    fs::create_directories(fs::path(At(relative)).parent_path());
    std::ofstream(At(relative)) << "x";
  }

  // Every variable set, the program installed under prefix/.
  SearchEnvironment Installed() const {
    // In order: home, XDG data home, XDG data dirs, XDG config home, executable. dirs-a stands
    // before dirs-b in the colon list and so is searched first. No test creates prefix/bin/tapir;
    // the path alone is enough to derive prefix/share/tapir.
    return {At("home"), At("xdg-data"), At("dirs-a") + ":" + At("dirs-b"), At("config"),
            At("prefix/bin/tapir")};
  }

  FileExists Exists() const {
    // The folder is captured by value, so the callback does not refer back to the fixture. A name
    // must not be empty, as its first character decides between absolute and relative.
    return [cwd = root_.path() / "cwd"](const std::string& name) {
      const fs::path path = name.front() == '/' ? fs::path(name) : cwd / name;
      return fs::is_regular_file(path);
    };
  }

  support::TempDir root_;
};

TEST_F(SearchPathTest, EachFolderInTurnGivesTheLanguageCurrentFolderFirst) {
  struct Rung {
    const char* table;  // where eng.gl4 lies, under the root
    std::string base;   // what the loaders are handed
  };
  // The table in every folder; each pass removes the one that won, so the next must win.
  SearchEnvironment env = Installed();
  // With the program in a build folder the list ends in three checkout folders, in place of the
  // single prefix/share/tapir that Installed() leads to.
  env.Executable = At("checkout/build/tapir");
  // The order of the rows is the expected search order, and the removal loop relies on it. The
  // current folder gives the bare "eng", not "./eng".
  const std::vector<Rung> kRungs = {
      {"cwd/eng.gl4", "eng"},
      {"xdg-data/tapir/eng.gl4", At("xdg-data/tapir/eng")},
      {"dirs-a/tapir/eng.gl4", At("dirs-a/tapir/eng")},
      {"dirs-b/tapir/eng.gl4", At("dirs-b/tapir/eng")},
      {"checkout/share/tapir/eng.gl4", At("checkout/share/tapir/eng")},
      {"checkout/build/data/eng.gl4", At("checkout/build/data/eng")},
      {"checkout/data/eng.gl4", At("checkout/data/eng")},
  };
  // All tables must lie there before the first lookup: were they added one by one, a wrong order
  // would go unnoticed.
  for (const Rung& rung : kRungs) Touch(rung.table);
  for (const Rung& rung : kRungs) {
    SCOPED_TRACE(rung.table);
    const DataLocation found = LocateData("eng", env, Exists());
    EXPECT_TRUE(found.Found);
    EXPECT_EQ(found.LanguageBase, rung.base);
    // The current folder is reported as "." although the base carries no folder part; for the
    // others it is the base without its last component.
    EXPECT_EQ(found.LanguageFolder,
              rung.base == "eng" ? "." : fs::path(rung.base).parent_path().string());
    fs::remove(At(rung.table));
  }
  // No table is left after the last pass. The base falls back to the bare name, and the folder is
  // empty, which tells this result from "." for the current folder.
  const DataLocation missing = LocateData("eng", env, Exists());
  EXPECT_FALSE(missing.Found);
  EXPECT_EQ(missing.LanguageBase, "eng");
  EXPECT_EQ(missing.LanguageFolder, "");
}

TEST_F(SearchPathTest, DefaultsWhenTheVariablesAreUnsetAndRelativeValuesIgnored) {
  struct Case {
    const char* name;
    SearchEnvironment env;
    std::vector<std::string> folders;
  };
  const std::string home = At("home");
  // The list "rel:/opt/share:" splits into a relative, an absolute and an empty entry; only
  // /opt/share stays, and as one entry is left the /usr defaults are not added. /usr/bin/tapir
  // leads to /usr/share/tapir, which is listed already and not repeated, while
  // /usr/local/bin/tapir adds /usr/local/share/tapir behind the configured /usr/share/tapir.
  const Case kCases[] = {
      {"nothing set, no executable",
       {home, "", "", "", ""},
       {".", home + "/.local/share/tapir", "/usr/local/share/tapir", "/usr/share/tapir"}},
      {"relative XDG values",
       {home, "rel/data", "rel:/opt/share:", "", ""},
       {".", home + "/.local/share/tapir", "/opt/share/tapir"}},
      {"no home, installed in /usr: its folder is already on the list, no checkout rungs",
       {"", "", "", "", "/usr/bin/tapir"},
       {".", "/usr/local/share/tapir", "/usr/share/tapir"}},
      {"trailing slashes and dot steps are one folder",
       {home, home + "/.local/share/", "/usr/share/:/usr/./share", "", "/usr/local/bin/tapir"},
       {".", home + "/.local/share/tapir", "/usr/share/tapir", "/usr/local/share/tapir"}},
      {"in a build folder: the build's data, then the checkout's",
       {home, "", "/usr/share", "", "/src/tapir/build/tapir"},
       {".", home + "/.local/share/tapir", "/usr/share/tapir", "/src/tapir/share/tapir",
        "/src/tapir/build/data", "/src/tapir/data"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // No file check is passed in, so the list is built from the strings alone and may name folders
    // that do not exist. Comparing whole vectors also catches a wrong order or a duplicate.
    EXPECT_EQ(LanguageFolders(c.env), c.folders);
  }
  // The home default is used for the data folder when XDG_DATA_HOME is unset.
  Touch("home/.local/share/tapir/deu.gl4");
  // Exists() would look at the real disk for /usr/local/share, but the home folder comes earlier
  // in the list and ends the search.
  EXPECT_EQ(LocateData("deu", {home, "", "", "", ""}, Exists()).LanguageBase,
            home + "/.local/share/tapir/deu");
}

TEST_F(SearchPathTest, NameWithASlashIsAPathTakenAsTyped) {
  Touch("cwd/sub/eng.gl4");
  Touch("xdg-data/tapir/sub/eng.gl4");  // never looked at: a path is not searched for
  Touch("elsewhere/fra.gl4");
  Touch("elsewhere/color.ini");
  const SearchEnvironment env = Installed();
  struct Case {
    std::string name;
    bool found;
    std::string folder;
    std::string color;
  };
  const Case kCases[] = {
      {"sub/eng", true, "sub", "color.ini"},
      {"./sub/eng", true, "sub", "color.ini"},
      {At("elsewhere/fra"), true, At("elsewhere"), At("elsewhere/color.ini")},
      {"nowhere/eng", false, "", "color.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const DataLocation location = LocateData(c.name, env, Exists());
    EXPECT_EQ(location.Found, c.found);
    EXPECT_EQ(location.LanguageBase, c.name);
    EXPECT_TRUE(location.Searched.empty());
    // Normalised because "./sub/eng" may give "./sub" or "sub"; the base above must still equal
    // the typed name exactly.
    EXPECT_EQ(fs::path(location.LanguageFolder).lexically_normal(), fs::path(c.folder));
    // Only the folder of fra holds a color.ini, so the other rows fall back to the bare name.
    EXPECT_EQ(location.ColorFile, c.color);
  }
}

TEST_F(SearchPathTest, NotFoundListsEveryFolderSearched) {
  SearchEnvironment env = Installed();
  const DataLocation location = LocateData("xyz", env, Exists());
  EXPECT_FALSE(location.Found);
  EXPECT_EQ(location.LanguageBase, "xyz");
  // The folders are listed whether they exist or not: dirs-a/tapir is never created in this test.
  const std::vector<std::string> expected = {".",
                                             At("xdg-data/tapir"),
                                             At("dirs-a/tapir"),
                                             At("dirs-b/tapir"),
                                             At("prefix/share/tapir")};
  EXPECT_EQ(location.Searched, expected);
  EXPECT_EQ(SearchedFoldersLine(location.Searched),
            "Folders searched: ., " + At("xdg-data/tapir") + ", " + At("dirs-a/tapir") + ", " +
                At("dirs-b/tapir") + ", " + At("prefix/share/tapir"));
}

TEST_F(SearchPathTest, ColorFileFromTheCurrentFolderThenConfigThenTheLanguagesFolder) {
  // The table lies in the second data folder, so dirs-b/tapir is the language's folder. The last
  // case puts a color.ini in dirs-a/tapir, which is searched earlier for tables but does not count
  // for colours.
  Touch("dirs-b/tapir/eng.gl4");
  struct Case {
    const char* name;
    std::vector<const char*> colors;  // where color.ini files lie
    std::string expected;
  };
  const Case kCases[] = {
      {"none anywhere: the built-in colours", {}, "color.ini"},
      {"language folder only", {"dirs-b/tapir/color.ini"}, At("dirs-b/tapir/color.ini")},
      {"config beats the language folder",
       {"dirs-b/tapir/color.ini", "config/tapir/color.ini"},
       At("config/tapir/color.ini")},
      {"current folder beats both",
       {"dirs-b/tapir/color.ini", "config/tapir/color.ini", "cwd/color.ini"},
       "color.ini"},
      {"another data folder's file is not used", {"dirs-a/tapir/color.ini"}, "color.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const char* file : c.colors) Touch(file);
    EXPECT_EQ(LocateData("eng", Installed(), Exists()).ColorFile, c.expected);
    // Without the removal a file of higher rank would decide the later cases too.
    for (const char* file : c.colors) fs::remove(At(file));
  }
  // Without XDG_CONFIG_HOME the folder is ~/.config/tapir.
  Touch("home/.config/tapir/color.ini");
  // The loop has removed its color.ini files, so the one under home is the only one left to find.
  SearchEnvironment env = Installed();
  env.XdgConfigHome.clear();
  EXPECT_EQ(LocateData("eng", env, Exists()).ColorFile, At("home/.config/tapir/color.ini"));
}

}  // namespace
}  // namespace tapir::langdata
