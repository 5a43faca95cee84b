#include "platform/terminal/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_exit.hpp"

// The terminal driven for real: each test runs the terminal in a child process on a pseudo
// terminal, types into it and reads back the key bytes the child reports.
namespace tapir::platform {
namespace {

TerminalEnvironment Xterm256Environment() {
  TerminalEnvironment environment;
  environment.term = "xterm-256color";
  environment.locale = "C.UTF-8";
  return environment;
}

// A generous bound on any one wait; only a broken terminal reaches it.
constexpr auto kPatience = std::chrono::seconds(30);
constexpr const char* kBoxCorner = "\xE2\x95\x94";  // U+2554, the glyph of byte 0xC9

// The bytes a process has read so far through read() and the like, -1 if unknown.
long long CharsRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

class TerminalChild {
 public:
  // Starts the child on a pty of the given size: it draws a screen whose top-left cell is a
  // double box corner, with the cursor hidden, reports "ready", then every key byte, then "exit
  // <status>" after the terminal has been restored, and waits for the parent before it ends.
  TerminalChild(int columns, int rows) {
    int report[2];
    int go[2];
    if (pipe(report) != 0 || pipe(go) != 0) std::abort();
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      close(report[0]);
      close(go[1]);
      RunChild(report[1], go[0]);
    }
    close(report[1]);
    close(go[0]);
    report_ = report[0];
    go_ = go[1];
  }

  ~TerminalChild() {
    close(go_);
    if (master_ >= 0) close(master_);
    close(report_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  pid_t Pid() const { return pid_; }
  int Master() const { return master_; }
  const std::string& Output() const { return output_; }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void CloseMaster() {
    close(master_);
    master_ = -1;
  }

  // The next line the child reports, "timeout" if none comes.
  std::string ReadLine() {
    std::string line;
    if (!Pump([&] {
          const std::size_t end = reports_.find('\n');
          if (end == std::string::npos) return false;
          line = reports_.substr(0, end);
          reports_.erase(0, end + 1);
          return true;
        })) {
      return "timeout";
    }
    return line;
  }

  // True once the child's screen output contains `text`.
  bool WaitForOutput(const std::string& text) {
    return Pump([&] { return output_.find(text) != std::string::npos; });
  }

 private:
  [[noreturn]] static void RunChild(int report_fd, int go_fd) {
    unsetenv("LINES");
    unsetenv("COLUMNS");
    auto report = [report_fd](const std::string& text) {
      const std::string line = text + "\n";
      [[maybe_unused]] ssize_t n = write(report_fd, line.data(), line.size());
    };
    VideoMemory video;
    Console console(video);
    video.SetChar(1, 1, 0xC9);
    video.SetAttr(1, 1, 0x1F);
    console.GotoXY(5, 3);
    console.SetCursorVisible(false);  // so that only the restored terminal shows it
    try {
      NcursesTerminal terminal(video, console, Xterm256Environment());
      terminal.Present();
      report("ready");
      for (;;) report(std::to_string(terminal.ReadKey()));
    } catch (const ProgramExit& e) {
      report("exit " + std::to_string(e.status()));
    }
    char byte;
    while (read(go_fd, &byte, 1) > 0) {
    }
    _exit(0);
  }

  // Collects the child's screen output and reports until `done` holds or patience runs out.
  template <typename Done>
  bool Pump(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fds[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(fds, master_ >= 0 ? 2 : 1, 100) <= 0) continue;
      char buffer[4096];
      if ((fds[0].revents & POLLIN) != 0) {
        const ssize_t n = read(report_, buffer, sizeof buffer);
        if (n > 0) reports_.append(buffer, static_cast<std::size_t>(n));
      }
      if (master_ >= 0 && (fds[1].revents & POLLIN) != 0) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  int go_ = -1;
  std::string reports_;
  std::string output_;
};

TEST(NcursesTerminalTest, DeliversTheDosKeyStreamAndRestoresTheTerminalOnBreak) {
  TerminalChild child(80, 25);
  ASSERT_EQ(child.ReadLine(), "ready");
  EXPECT_TRUE(child.WaitForOutput(kBoxCorner));
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::string> bytes;
  };
  const Case kCases[] = {
      {"letter", "a", {"97"}},
      {"enter", "\r", {"13"}},
      {"backspace", "\x7F", {"8"}},
      {"tab", "\t", {"9"}},
      {"F1", "\x1BOP", {"0", "59"}},
      {"F10", "\x1B[21~", {"0", "68"}},
      {"PgUp", "\x1B[5~", {"0", "73"}},
      {"PgDn", "\x1B[6~", {"0", "81"}},
      {"up", "\x1BOA", {"0", "72"}},
      {"delete", "\x1B[3~", {"0", "83"}},
      {"Esc alone", "\x1B", {"27"}},
      {"Alt+x", "\x1Bx", {"0", "45"}},
      {"Alt+F2", "\x1B\x1BOQ", {"0", "105"}},
      {"Alt+Up", "\x1B[1;3A", {"0", "152"}},
      {"Ctrl+Left", "\x1B[1;5D", {"0", "115"}},
      {"u umlaut in UTF-8", "\xC3\xBC", {"129"}},
      {"euro sign dropped",
       "\xE2\x82\xAC"
       "b",
       {"98"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    child.Type(c.typed);
    for (const std::string& byte : c.bytes) EXPECT_EQ(child.ReadLine(), byte);
  }
  child.Type("\x03");
  EXPECT_EQ(child.ReadLine(), "exit 255");

  termios modes{};
  ASSERT_EQ(tcgetattr(child.Master(), &modes), 0);
  EXPECT_NE(modes.c_lflag & ECHO, 0u);
  EXPECT_NE(modes.c_lflag & ICANON, 0u);
  EXPECT_TRUE(child.WaitForOutput("\x1B[?1049l"));  // back on the normal screen
  EXPECT_TRUE(child.WaitForOutput("\x1B[?25h"));    // cursor shown
  EXPECT_TRUE(child.WaitForOutput("\x1B[?1l"));     // cursor keys back in normal mode
}

TEST(NcursesTerminalTest, SignalsAndHangUpEndTheKeyWaitWithTheirStatus) {
  struct Case {
    const char* name;
    int signal_number;  // 0: the terminal hangs up
    const char* report;
  };
  const Case kCases[] = {
      {"SIGINT", SIGINT, "exit 255"},
      {"SIGTERM", SIGTERM, "exit 143"},
      {"SIGHUP", SIGHUP, "exit 129"},
      {"hang-up", 0, "exit 129"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalChild child(80, 25);
    ASSERT_EQ(child.ReadLine(), "ready");
    if (c.signal_number != 0) {
      kill(child.Pid(), c.signal_number);
    } else {
      child.CloseMaster();
    }
    EXPECT_EQ(child.ReadLine(), c.report);
  }
}

TEST(NcursesTerminalTest, TooSmallTerminalAsksToBeEnlargedAndDropsKeysUntilItIs) {
  TerminalChild child(70, 20);
  ASSERT_EQ(child.ReadLine(), "ready");
  ASSERT_TRUE(child.WaitForOutput("80 x 24"));
  ASSERT_TRUE(child.WaitForOutput("Esc quits, Ctrl-C breaks."));
  EXPECT_EQ(child.Output().find(kBoxCorner), std::string::npos);

  // A key typed now is read and dropped: wait until the child has read it from the terminal.
  const long long read_before = CharsRead(child.Pid());
  ASSERT_GE(read_before, 0);
  child.Type("q");
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (CharsRead(child.Pid()) == read_before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_GT(CharsRead(child.Pid()), read_before);

  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  ASSERT_EQ(ioctl(child.Master(), TIOCSWINSZ, &size), 0);
  EXPECT_TRUE(child.WaitForOutput(kBoxCorner));  // redrawn without a call to Present
  child.Type("k");
  EXPECT_EQ(child.ReadLine(), "107");
  child.Type("\x03");
  EXPECT_EQ(child.ReadLine(), "exit 255");
}

TEST(NcursesTerminalTest, EscInATooSmallTerminalEndsWithStatusZero) {
  TerminalChild child(79, 25);
  ASSERT_EQ(child.ReadLine(), "ready");
  ASSERT_TRUE(child.WaitForOutput("Esc quits"));
  child.Type("x\x1B");
  EXPECT_EQ(child.ReadLine(), "exit 0");
  termios modes{};
  ASSERT_EQ(tcgetattr(child.Master(), &modes), 0);
  EXPECT_NE(modes.c_lflag & ICANON, 0u);
}

TEST(NcursesTerminalTest, RefusesStandardInputThatIsNoTerminal) {
  const int saved = dup(STDIN_FILENO);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(saved, 0);
  ASSERT_GE(null, 0);
  dup2(null, STDIN_FILENO);
  close(null);
  VideoMemory video;
  Console console(video);
  int status = -1;
  std::string message;
  try {
    NcursesTerminal terminal(video, console, Xterm256Environment());
  } catch (const ProgramExit& e) {
    status = e.status();
    message = e.message();
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "Tapir: standard input and output must be a terminal");
}

}  // namespace
}  // namespace tapir::platform
