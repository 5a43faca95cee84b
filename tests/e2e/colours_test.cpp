// Every cell of the screen in its attribute's colours, on the terminal types people use: none is
// left in the terminal's own default colours, which on a light terminal would show through. The
// PC's own 16 colours where the terminal can show them: exactly on a direct-colour terminal, the
// nearest xterm colours on a 256-colour one, exactly again where such a terminal says it takes RGB
// values; the terminal's palette when TAPIR_PALETTE asks.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "support/language_files.hpp"
#include "support/screen_picture.hpp"
#include "support/temp_dir.hpp"

namespace tapir::e2e {
namespace {

// The cells, at most five named, that show the terminal's default foreground or background.
std::string DefaultColouredCells(const PtySession& s) {
  int count = 0;
  std::ostringstream named;
  for (int row = 1; row <= support::kPictureRows; ++row) {
    for (int column = 1; column <= support::kPictureColumns; ++column) {
      const CellRgb rgb = s.RgbAt(column, row);
      if (rgb.fg && rgb.bg) continue;
      if (count++ < 5) {
        named << " (" << column << "," << row << ")" << (rgb.fg ? "" : " fg")
              << (rgb.bg ? "" : " bg");
      }
    }
  }
  return count == 0 ? "" : std::to_string(count) + " cells:" + named.str();
}

void ExpectScreen(PtySession& s, const std::string& name, const std::string& term) {
  const std::string golden = support::GoldenPicture(name);
  s.WaitFor(name + " under TERM=" + term, [&] { return Picture(s) == golden; });
  EXPECT_EQ(Picture(s), golden) << "TERM=" << term;
  EXPECT_EQ(DefaultColouredCells(s), "")
      << name << " under TERM=" << term << " has cells in the terminal's default colours";
}

TEST(ColoursTest, EveryCellPaintedUnderEachTerminalType) {
  TempDir dir;
  dir.Write("eng.alp", support::AlphabetFile("ab"));
  dir.Write("eng.gl4", support::FourGramTable(3, support::Everywhere({0, 1, 0})));
  for (const std::string term : {"xterm", "xterm-256color", "screen", "linux"}) {
    auto s = StartTrainer(dir, {}, {"TERM=" + term});
    ExpectScreen(*s, "start_screen", term);
    s->Send(kEsc);
    ExpectScreen(*s, "farewell_screen", term);
    s->Send("x");
    EXPECT_EQ(s->WaitExit(), 0) << "TERM=" << term;
  }
}

constexpr std::array<std::uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour of xterm's 16-255 nearest to the RGB value, by the sum of the squared differences.
int NearestXterm256(std::uint32_t rgb) {
  const auto distance = [](std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      sum += d * d;
    }
    return sum;
  };
  int best = 16;
  for (int index = 17; index < 256; ++index) {
    if (distance(Xterm256Rgb(index), rgb) < distance(Xterm256Rgb(best), rgb)) best = index;
  }
  return best;
}

// What a cell's foreground (or background) colour was given as: its RGB value or its index.
using ColourRead = std::function<std::optional<std::uint32_t>(const CellRgb&, bool foreground)>;

const ColourRead kRgbRead = [](const CellRgb& c, bool fg) { return fg ? c.fg : c.bg; };
const ColourRead kIndexRead = [](const CellRgb& c, bool fg) -> std::optional<std::uint32_t> {
  const std::optional<int> index = fg ? c.fg_index : c.bg_index;
  if (!index) return std::nullopt;
  return static_cast<std::uint32_t>(*index);
};

// The screen shows the golden start screen (so each cell shows the PC colours it should), and
// each cell's colours were given as `expected` has it for those PC colours.
void ExpectStartScreenColours(const Environment& env, const ColourRead& read,
                              const std::function<std::uint32_t(int dos)>& expected) {
  TempDir dir;
  dir.Write("eng.alp", support::AlphabetFile("ab"));
  dir.Write("eng.gl4", support::FourGramTable(3, support::Everywhere({0, 1, 0})));
  auto s = StartTrainer(dir, {}, env);
  const std::string golden = support::GoldenPicture("start_screen");
  s->WaitFor("the start screen", [&] { return Picture(*s) == golden; });
  ASSERT_EQ(Picture(*s), golden);
  int wrong = 0;
  std::ostringstream named;
  for (int row = 1; row <= support::kPictureRows; ++row) {
    for (int column = 1; column <= support::kPictureColumns; ++column) {
      const Cell cell = s->At(column, row);
      const CellRgb colours = s->RgbAt(column, row);
      const std::uint32_t fg = expected(cell.fg);
      const std::uint32_t bg = expected(cell.bg);
      const std::optional<std::uint32_t> got_fg = read(colours, true);
      const std::optional<std::uint32_t> got_bg = read(colours, false);
      if (got_fg == fg && got_bg == bg) continue;
      if (wrong++ < 5) {
        named << std::hex << " (" << std::dec << column << "," << row << std::hex << ") fg "
              << got_fg.value_or(0xFFFFFFFF) << " not " << fg << ", bg "
              << got_bg.value_or(0xFFFFFFFF) << " not " << bg;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << named.str();
  s->Send(kEsc);
  const std::string farewell = support::GoldenPicture("farewell_screen");
  EXPECT_TRUE(s->WaitFor("the farewell screen", [&] { return Picture(*s) == farewell; }));
  s->Send("x");
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST(ColoursTest, TwoHundredFiftySixColoursShowTheNearestOfThePcColours) {
  ExpectStartScreenColours({"TERM=xterm-256color"}, kIndexRead, [](int dos) {
    return static_cast<std::uint32_t>(NearestXterm256(kPcRgb[static_cast<std::size_t>(dos)]));
  });
}

// The terminal descriptions of `source`, compiled into a folder of `dir` for TERMINFO to name.
std::string CompileDescriptions(const TempDir& dir, const std::string& source) {
  dir.Write("descriptions.src", source);
  const std::string terminfo = (dir.path() / "terminfo").string();
  const std::string command =
      "tic -x -o '" + terminfo + "' '" + (dir.path() / "descriptions.src").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return terminfo;
}

TEST(ColoursTest, DirectColourShowsThePcColoursExactly) {
  // A terminal description that takes RGB values, compiled for the test.
  TempDir dir;
  const std::string terminfo =
      CompileDescriptions(dir,
                          "tapir-direct|xterm taking direct colour,\n"
                          "\tRGB, colors#0x1000000, pairs#0x10000, ccc@, initc@,\n"
                          "\tsetaf=\\E[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,\n"
                          "\tsetab=\\E[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,\n"
                          "\tuse=xterm-256color,\n");
  ExpectStartScreenColours({"TERM=tapir-direct", "TERMINFO=" + terminfo}, kRgbRead,
                           [](int dos) { return kPcRgb[static_cast<std::size_t>(dos)]; });
}

// A 256-colour terminal that says it takes RGB values: by COLORTERM, by the Tc or RGB capability
// of its description, or by TAPIR_PALETTE=rgb. No folder is left behind where the description
// for it was built.
TEST(ColoursTest, TwoHundredFiftySixColoursTakingRgbShowThePcColoursExactly) {
  TempDir descriptions;
  // Descriptions found only through the user's own TERMINFO.
  const std::string terminfo = CompileDescriptions(descriptions,
                                                   "tapir-tc|tmux saying it takes RGB,\n"
                                                   "\tTc, use=tmux-256color,\n"
                                                   "tapir-rgb-flag|xterm saying it takes RGB,\n"
                                                   "\tRGB, use=xterm-256color,\n");
  const Environment kEnvironments[] = {
      {"TERM=xterm-256color", "COLORTERM=truecolor"},  {"TERM=screen-256color", "COLORTERM=24bit"},
      {"TERM=tmux-256color", "COLORTERM=truecolor"},   {"TERM=tapir-tc", "TERMINFO=" + terminfo},
      {"TERM=tapir-rgb-flag", "TERMINFO=" + terminfo}, {"TERM=xterm-256color", "TAPIR_PALETTE=rgb"},
  };
  for (Environment env : kEnvironments) {
    SCOPED_TRACE(env.front() + " " + env.back());
    TempDir temp;
    env.push_back("TMPDIR=" + temp.path().string());
    ExpectStartScreenColours(env, kRgbRead,
                             [](int dos) { return kPcRgb[static_cast<std::size_t>(dos)]; });
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "left in TMPDIR";
  }
}

// Driven through the built description, the terminal comes back as it was however the program
// ends, and no folder is left behind, not even by a signal that cannot unwind.
TEST(ColoursTest, TakingRgbTheTerminalComesBackOnEveryEnding) {
  struct Ending {
    const char* name;
    int signal_number;  // 0: Esc on the start screen, then a key on the farewell screen
    int status;         // as PtySession::WaitExit tells it
  };
  const Ending kEndings[] = {
      {"Esc", 0, 0}, {"SIGTERM", SIGTERM, 143}, {"SIGSEGV", SIGSEGV, -SIGSEGV}};
  TempDir dir;
  dir.Write("eng.alp", support::AlphabetFile("ab"));
  dir.Write("eng.gl4", support::FourGramTable(3, support::Everywhere({0, 1, 0})));
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    TempDir temp;
    auto s = StartTrainer(
        dir, {},
        {"COLORTERM=truecolor", "TMPDIR=" + temp.path().string(), "ASAN_OPTIONS=handle_segv=0"});
    const int column = s->CursorColumn();
    const int row = s->CursorRow();
    const std::string golden = support::GoldenPicture("start_screen");
    ASSERT_TRUE(s->WaitFor("the start screen", [&] { return Picture(*s) == golden; }));
    const Cell banner = s->At(1, 25);
    ASSERT_EQ(s->RgbAt(1, 25).fg, kPcRgb[static_cast<std::size_t>(banner.fg)]);
    if (ending.signal_number == 0) {
      s->Send(kEsc);
      const std::string farewell = support::GoldenPicture("farewell_screen");
      EXPECT_TRUE(s->WaitFor("the farewell screen", [&] { return Picture(*s) == farewell; }));
      s->Send("x");
    } else {
      s->Signal(ending.signal_number);
    }
    EXPECT_EQ(s->WaitExit(), ending.status);
    EXPECT_TRUE(s->ModesRestored());
    EXPECT_FALSE(s->AltScreen());
    EXPECT_TRUE(s->CursorVisible());
    if (ending.signal_number != 0) {  // a normal ending writes its closing lines
      EXPECT_EQ(s->CursorColumn(), column);
      EXPECT_EQ(s->CursorRow(), row);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "left in TMPDIR";
  }
}

// Without `tic` to build the description on, or a folder to build it in, such a terminal is
// drawn as a 256-colour one.
TEST(ColoursTest, TakingRgbWithoutTicOrATempFolderShowsTheNearestOfThePcColours) {
  TempDir no_programs;
  for (const std::string& lack :
       {"PATH=" + no_programs.path().string(), std::string("TMPDIR=") + kNoFolder}) {
    SCOPED_TRACE(lack);
    ExpectStartScreenColours(
        {"TERM=xterm-256color", "COLORTERM=truecolor", lack}, kIndexRead, [](int dos) {
          return static_cast<std::uint32_t>(NearestXterm256(kPcRgb[static_cast<std::size_t>(dos)]));
        });
  }
}

TEST(ColoursTest, TapirPaletteTerminalKeepsTheTerminalsOwnSixteenColours) {
  static constexpr std::uint32_t kXtermOfDos[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                                                    8, 12, 10, 14, 9, 13, 11, 15};
  for (const char* colorterm : {"COLORTERM=", "COLORTERM=truecolor"}) {
    SCOPED_TRACE(colorterm);
    ExpectStartScreenColours({"TERM=xterm-256color", "TAPIR_PALETTE=terminal", colorterm},
                             kIndexRead,
                             [](int dos) { return kXtermOfDos[static_cast<std::size_t>(dos)]; });
  }
}

}  // namespace
}  // namespace tapir::e2e
