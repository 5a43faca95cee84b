#pragma once

#include <cstdint>

// The small interfaces through which everything above the platform layer sees the machine.
// main builds the real ones; tests hand in fakes.
namespace tapir::platform {

// Shows the current VideoMemory and console cursor to the user.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Present() = 0;
};

// The DOS key byte stream: printable bytes, 13 Enter, 27 Esc, 8 Backspace, 9 Tab; an extended key
// is 0 followed by its PC scan code on the next read. Blocks until a byte is available. A break
// request (Ctrl-C) throws ProgramExit with status 255 at the wait.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual std::uint8_t ReadKey() = 0;
};

// The 32-bit time-of-day tick count: 18.2 ticks a second, 0 at midnight.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::uint32_t Ticks() const = 0;
};

// A routine run on every tick of the periodic timer.
class TimerRoutine {
 public:
  virtual ~TimerRoutine() = default;
  virtual void OnTick() = 0;
};

// The periodic timer, 18.2 ticks a second: its routine can be read and replaced. A routine
// installed in place of another calls that one first. Once SetRoutine returns, no tick runs the
// routine replaced any more.
class PeriodicTimer {
 public:
  virtual ~PeriodicTimer() = default;
  virtual TimerRoutine* Routine() const = 0;
  virtual void SetRoutine(TimerRoutine* routine) = 0;
};

// One tone at a time. Callable from the foreground and from the timer routine.
class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;
  // Starts a tone of hz; 18 Hz or less gives no tone.
  virtual void StartTone(std::uint16_t hz) = 0;
  virtual void StopTone() = 0;
  // Waits the given milliseconds without relying on the periodic timer.
  virtual void DelayMs(std::uint16_t ms) = 0;
  // While on, the output stays ready so that no tone starts late (the metronome is on).
  virtual void KeepRunning(bool /*on*/) {}
};

// The program's one pseudo-random source.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Uniform integer in [0, m), 1 <= m <= 256.
  virtual unsigned Below(unsigned m) = 0;
  // Uniform real in [0, 1).
  virtual double Uniform() = 0;
  // Reseeds from the time of day.
  virtual void Reseed() = 0;
};

}  // namespace tapir::platform
