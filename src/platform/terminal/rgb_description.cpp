#include "platform/terminal/rgb_description.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/terminal/terminal_policy.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

extern char** environ;

namespace tapir::platform {

namespace {

// What TERM's own description says of its colours; nullopt when curses has no description.
std::optional<ColourFacts> DescribedColours(const TerminalEnvironment& environment) {
  int error = 0;
  if (environment.term.empty() ||
      setupterm(environment.term.c_str(), STDOUT_FILENO, &error) != OK) {
    return std::nullopt;
  }
  ColourFacts facts;
  facts.term = environment.term;
  facts.colours = tigetnum("colors");
  facts.tc = tigetflag("Tc") > 0;
  facts.rgb = tigetflag("RGB") > 0;
  facts.colorterm = environment.colorterm;
  facts.palette = environment.palette;
  del_curterm(cur_term);
  return facts;
}

// Runs `tic` on the source into the folder `out`, its output and errors dropped.
void Compile(const std::string& source, const std::string& out) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words = {"tic", "-x", "-o", out, source};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "tic", &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

// True when curses finds the built description and it has direct colour.
bool DescriptionTakesRgb() {
  int error = 0;
  if (setupterm(kRgbDescriptionName, STDOUT_FILENO, &error) != OK) return false;
  const bool direct = tigetnum("colors") == 1 << 24;
  del_curterm(cur_term);
  return direct;
}

}  // namespace

TerminalTypeChoice::TerminalTypeChoice(const TerminalEnvironment& environment)
    : environment_(environment), original_terminfo_(environment.terminfo) {
  // No terminal, no screen: the terminal refuses to start.
  if (!isatty(STDOUT_FILENO)) return;
  const std::optional<ColourFacts> facts = DescribedColours(environment);
  if (!facts || !WantsRgbDescription(*facts)) return;
  const std::string base = environment.temp_folder.empty() ? "/tmp" : environment.temp_folder;
  std::string pattern = base + "/tapir-terminfo-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return;
  folder_ = pattern;
  const std::string source = folder_ + "/rgb.src";
  const std::string database = folder_ + "/terminfo";
  {
    std::ofstream out(source);
    out << RgbDescriptionSource(environment.term);
    if (!out.flush()) {
      RemoveFolder();
      return;
    }
  }
  Compile(source, database);
  // Only the description built here, not one of that name elsewhere. Its file lies in a folder
  // named by its first letter, or by that letter in hexadecimal where file names ignore case.
  std::error_code missing;
  if (!std::filesystem::exists(database + "/t/" + kRgbDescriptionName, missing) &&
      !std::filesystem::exists(database + "/74/" + kRgbDescriptionName, missing)) {
    RemoveFolder();
    return;
  }
  terminfo_set_ = setenv("TERMINFO", database.c_str(), 1) == 0;
  if (!terminfo_set_ || !DescriptionTakesRgb()) {
    RemoveFolder();
    RestoreTerminfo();
    return;
  }
  environment_.term = kRgbDescriptionName;
  built_ = true;
}

TerminalTypeChoice::~TerminalTypeChoice() {
  RemoveFolder();
  RestoreTerminfo();
}

void TerminalTypeChoice::RemoveFolder() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

void TerminalTypeChoice::RestoreTerminfo() {
  if (!terminfo_set_) return;
  if (original_terminfo_.empty()) {
    unsetenv("TERMINFO");
  } else {
    setenv("TERMINFO", original_terminfo_.c_str(), 1);
  }
  terminfo_set_ = false;
}

}  // namespace tapir::platform
