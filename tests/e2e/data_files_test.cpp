// The data files as a user may have them: huge, named by long paths, unreadable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

// The address space the trainer is given with a huge data file: a file read whole would not fit.
// The sanitizers' runtime reserves terabytes of it, so their builds run without the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::optional<rlim_t> kAddressSpace;
#else
constexpr std::optional<rlim_t> kAddressSpace = rlim_t{256} << 20;
#endif

constexpr std::uint64_t kHugeSize = std::uint64_t{4} << 30;

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::unique_ptr<PtySession> StartLimited(const TempDir& dir) {
  SessionOptions options;
  options.dir = dir.path();
  options.address_space_limit = kAddressSpace;
  return std::make_unique<PtySession>(TrainerBinary(), std::move(options));
}

TEST(HugeDataFileTest, OfEachKindTheTrainerStartsPromptlyInLittleMemory) {
  struct Case {
    const char* file;
    std::string head;  // the file's first bytes; the rest of its 4 GiB is a hole, all bytes 0
  };
  const Case kCases[] = {
      // The letters, then a line without an end where the code page could stand.
      {"eng.alp", AlphabetFile("asd")},
      // Nothing but bytes 0: each is one endless line, as good as no file.
      {"eng.trn", ""},
      {"eng.lng", ""},
      {"color.ini", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteLanguage(dir);
    WriteSparse(dir, c.file, kHugeSize, 0, c.head);
    auto s = StartLimited(dir);
    ASSERT_FALSE(WaitForLine(*s).empty());
    s->Send(kEsc);
    ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
    s->Send("x");
    EXPECT_EQ(s->WaitExit(), 0);
  }
}

TEST(HugeDataFileTest, AnAlphabetOfBytesZeroIsAnEmptyOneAsBefore) {
  TempDir dir;
  WriteLanguage(dir);
  WriteSparse(dir, "eng.alp", kHugeSize);
  auto s = StartLimited(dir);
  EXPECT_EQ(s->WaitExit(), 1);
  EXPECT_TRUE(s->ScreenContains("the alphabet \"eng.alp\" is missing or empty")) << s->Dump();
}

TEST(LongPathTest, ALanguageNamedByAPathLongerThan255CharactersIsFoundWhole) {
  TempDir dir;
  std::filesystem::path folder = dir.path();
  for (char name = 'a'; name < 'e'; ++name) folder /= std::string(200, name);
  std::filesystem::create_directories(folder);
  const std::string language = (folder / "lang").string();
  ASSERT_GT(language.size(), 800u);
  WriteFile(folder / "lang.alp", AlphabetFile("asd"));
  WriteFile(folder / "lang.gl4", FourGramFile(3));
  auto s = StartTrainer(dir, {language});
  ASSERT_FALSE(WaitForLine(*s).empty());
  s->Send(kEsc);
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send("x");
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST(LongPathTest, ANameLongerThanTheSystemTakesIsRefusedAsTooLong) {
  std::string beyond_path_max = ".";
  while (beyond_path_max.size() <= 4096) beyond_path_max += "/" + std::string(200, 'd');
  const std::string kNames[] = {beyond_path_max + "/lang", std::string(300, 'l')};
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    const PipedResult r = RunPiped(TrainerBinary(), {name}, dir.path(), BaseEnvironment());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Tapir: \"" + name + ".alp\" cannot be opened: File name too long\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

// A way to make the alphabet unreadable, and the system's reason it gives.
struct Unreadable {
  const char* name;
  const char* test_name;
  void (*make)(const std::filesystem::path& path);
  int error;
  bool only_without_root;  // root reads a file whatever its mode
};

void PrintTo(const Unreadable& way, std::ostream* out) { *out << way.name; }

const Unreadable kUnreadable[] = {
    {"a file of mode 000", "ModeZero",
     [](const std::filesystem::path& path) {
       WriteFile(path, AlphabetFile("asd"));
       std::filesystem::permissions(path, std::filesystem::perms::none);
     },
     EACCES, true},
    {"a folder", "Folder",
     [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }, EISDIR,
     false},
    {"a symbolic link to itself", "LinkToItself",
     [](const std::filesystem::path& path) {
       std::filesystem::create_symlink(path.filename(), path);
     },
     ELOOP, false},
};

class UnreadableAlphabetTest : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableAlphabetTest, IsToldUnreadableWithTheSystemsReason) {
  const Unreadable& way = GetParam();
  if (way.only_without_root && geteuid() == 0) GTEST_SKIP() << "root reads it all the same";
  TempDir dir;
  WriteLanguage(dir);  // a table that gives no text without its alphabet
  std::filesystem::remove(dir.path() / "eng.alp");
  way.make(dir.path() / "eng.alp");
  auto s = StartTrainer(dir);
  EXPECT_EQ(s->WaitExit(), 1);
  std::string rows;  // the message, whatever rows it wraps over
  for (int row = 1; row <= s->Rows(); ++row) rows += s->Row(row);
  EXPECT_NE(rows.find("File \"eng.gl4\" gives no text: the alphabet \"eng.alp\" is unreadable: " +
                      std::string(std::strerror(way.error)) + "."),
            std::string::npos)
      << s->Dump();
  EXPECT_TRUE(s->TerminalCooked());
}

INSTANTIATE_TEST_SUITE_P(Ways, UnreadableAlphabetTest, ::testing::ValuesIn(kUnreadable),
                         [](const ::testing::TestParamInfo<Unreadable>& param_info) {
                           return std::string(param_info.param.test_name);
                         });

}  // namespace
}  // namespace tapir::e2e
