#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/code_page.hpp"
#include "platform/console.hpp"
#include "platform/ports.hpp"
#include "platform/terminal/frame_diff.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/palette.hpp"
#include "platform/video_memory.hpp"

struct screen;  // the curses SCREEN, kept out of this header with the curses macros

namespace tapir::platform {

// The text screen and the keyboard on a terminal through ncursesw. The 80x25 screen is drawn in
// the terminal's top-left corner; a smaller terminal shows a request to enlarge it instead.
// SIGINT, SIGTERM and SIGHUP end the program at the next key wait, as ProgramExit with status
// 255 (the break request), 143 and 129; a hang-up of the terminal also gives 129.
class NcursesTerminal : public Display, public Keyboard {
 public:
  // Takes over the terminal (raw keys, no echo, the alternate screen). Throws ProgramExit(1)
  // when standard input or output is no terminal or no UTF-8 locale can be had, before the
  // terminal is touched. The cells' bytes are shown, and typed characters taken, in the page.
  NcursesTerminal(const VideoMemory& video, const Console& console,
                  const CodePage& page = kCodePage437);
  // Restores the terminal and puts the signal dispositions back.
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Draws the cells changed since the last call (every cell after a resize) and the console
  // cursor, shown or hidden.
  void Present() override;
  // The next byte of the DOS key stream. Waits without waking up until a key or a signal comes;
  // redraws after a resize; keys typed while the terminal is too small are dropped. Throws
  // ProgramExit on Ctrl-C and on the signals above. REQUIRES: not restored.
  std::uint8_t ReadKey() override;

  // Puts the terminal back as it was found: cooked mode, echo, cursor shown, normal screen.
  // Later calls do nothing.
  void Restore();

 private:
  class SignalPipe;

  CursesInput NextInput();
  std::optional<CursesInput> InputReady();
  void WaitForInput();
  void OnResize();
  void DrawTooSmall();

  const VideoMemory& video_;
  const Console& console_;
  const CodePage& page_;
  std::unique_ptr<SignalPipe> signals_;
  ::screen* screen_ = nullptr;
  Palette palette_ = Palette::For(0, 0);
  FrameDiff frame_;  // what curses was last given
  bool too_small_ = false;
  bool hung_up_ = false;
  std::optional<std::uint8_t> queued_;  // the scan code of an extended key
  std::optional<CursesInput> pending_;  // read after Esc, not part of an Alt key
};

}  // namespace tapir::platform
