#pragma once

#include <string>

#include "platform/terminal_environment.hpp"

namespace tapir::platform {

// The terminal type curses is to drive. Curses sends RGB colour values only for a description
// with 2^24 colours, and a 256-colour terminal that takes them (WantsRgbDescription) seldom has
// one: for it this builds one on TERM's description with `tic`, into a private folder that
// TERMINFO then names, so that curses finds it under kRgbDescriptionName. Everything but the
// colours stays TERM's. When nothing is to be built, or building fails (no `tic`, no folder to
// write), the terminal type is TERM and curses draws as TERM's description says.
//
// TERMINFO is set here, so this is made before any thread is started. The destructor, once the
// threads are gone, removes the folder and sets TERMINFO back.
class TerminalTypeChoice {
 public:
  explicit TerminalTypeChoice(const TerminalEnvironment& environment);
  ~TerminalTypeChoice();
  TerminalTypeChoice(const TerminalTypeChoice&) = delete;
  TerminalTypeChoice& operator=(const TerminalTypeChoice&) = delete;

  // The environment with the terminal type to drive.
  const TerminalEnvironment& Environment() const { return environment_; }
  bool BuiltRgbDescription() const { return built_; }
  // Removes the built description's folder, once curses has read the description.
  void RemoveFolder();

 private:
  void RestoreTerminfo();

  TerminalEnvironment environment_;
  std::string original_terminfo_;
  std::string folder_;  // the private folder, empty when nothing was built
  bool terminfo_set_ = false;
  bool built_ = false;
};

}  // namespace tapir::platform
