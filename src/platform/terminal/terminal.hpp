#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/code_page.hpp"
#include "platform/console.hpp"
#include "platform/ports.hpp"
#include "platform/terminal/frame_diff.hpp"
#include "platform/terminal/key_reader.hpp"
#include "platform/terminal/palette.hpp"
#include "platform/terminal/screen_fit.hpp"
#include "platform/terminal_environment.hpp"
#include "platform/video_memory.hpp"

struct screen;  // the curses SCREEN, kept out of this header with the curses macros

namespace tapir::platform {

class TerminalSignals;

// The text screen and the keyboard on a terminal through ncursesw. The 80x25 screen is drawn in
// the terminal's top-left corner; on exactly 24 rows row 24 (unused) is left out; a smaller
// terminal shows the size needed instead, where Esc ends the program with status 0.
// SIGINT (also from the Ctrl-C key), SIGTERM, SIGHUP and SIGQUIT request the stop at once (see
// stop_request.hpp) and end the key wait, as ProgramExit with status 255 (the break request),
// 143, 129 and 131; a hang-up of the terminal also gives 129. On any other signal that ends the
// program (terminal_signals.hpp) the terminal's modes, screen and cursor are put back before the
// signal takes its course.
class NcursesTerminal : public Display, public Keyboard {
 public:
  // Takes over the terminal (raw keys, no echo, the alternate screen, bracketed paste where the
  // terminal's description has it: the BE and BD capabilities). Throws ProgramExit(1),
  // before the terminal is touched, when standard input or output is no terminal, when the
  // locale's character set is neither UTF-8 nor plain ASCII (a C or POSIX locale is exchanged
  // for a UTF-8 one), or when the terminal type cannot place the cursor; the type and the locale
  // are the environment's as main read it. The cells' bytes are shown, and typed characters
  // taken, in the page.
  NcursesTerminal(const VideoMemory& video, const Console& console,
                  const TerminalEnvironment& environment, const CodePage& page = kCodePage437);
  // Restores the terminal and removes what it added to the signals' answers.
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Draws the cells changed since the last call (every cell after a resize) and the console
  // cursor, shown or hidden.
  void Present() override;
  // The next byte of the DOS key stream, from the keys waiting in the buffer (KeyReader says how
  // the terminal's bytes become keys, KeyBuffer how many may wait). Takes in what has arrived
  // first; waits without waking up, but for the escape delay of a sequence begun, until a key or
  // a signal comes; redraws after a resize; keys typed while the terminal is too small are
  // dropped, but for Esc. Throws ProgramExit on Ctrl-C, on the signals above and on a stop
  // requested before. REQUIRES: not restored.
  std::uint8_t ReadKey() override;
  // Takes what the terminal has sent into the key buffer without waiting, as keys that wait
  // behind a wait holding the program up (KeyBuffer::kHeldUpSize); a hang-up is noted for the
  // next ReadKey, the Ctrl-C key requests the stop. Nothing once restored.
  void TakeArrivedKeys() override;

  // Puts the terminal back as it was found: cooked mode, echo, cursor shown, normal screen,
  // bracketed paste off. Later calls do nothing.
  void Restore();

 private:
  // Takes what the terminal has sent, at most 64 KB, with so many keys allowed to wait.
  void ReadArrived(std::size_t waiting_keys);
  void WaitForInput();
  void OnResize();
  void DrawTooSmall();

  const VideoMemory& video_;
  const Console& console_;
  const CodePage& page_;
  std::unique_ptr<TerminalSignals> signals_;
  ::screen* screen_ = nullptr;
  Palette palette_ = Palette::For(0, 0);
  FrameDiff frame_;  // what curses was last given
  ScreenFit fit_ = ScreenFit::kWhole;
  bool hung_up_ = false;
  std::optional<KeyReader> keys_;
  std::optional<std::uint8_t> queued_;  // the scan code of an extended key
  std::string paste_off_;               // ends bracketed paste, if it was turned on
};

}  // namespace tapir::platform
