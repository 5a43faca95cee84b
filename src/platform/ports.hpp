#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/history.hpp"

// The small interfaces through which everything above the platform layer sees the machine.
// main builds the real ones; tests hand in fakes.
namespace tapir::platform {

// Shows the current VideoMemory and console cursor to the user.
// Real: NcursesTerminal (platform/terminal); fake: CountingDisplay (tests/support).
class Display {
 public:
  virtual ~Display() = default;
  virtual void Present() = 0;
};

// The DOS key byte stream: printable bytes, 13 Enter, 27 Esc, 8 Backspace, 9 Tab; an extended key
// is 0 followed by its PC scan code on the next read. Blocks until a byte is available. A break
// request (Ctrl-C) throws ProgramExit with status 255 at the wait.
// Real: NcursesTerminal (platform/terminal); fake: ScriptedKeyboard (tests/support).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual std::uint8_t ReadKey() = 0;
  // Takes the keys that have arrived into the keyboard buffer, without waiting, as keys that wait
  // behind the program held up: the buffer's bound for that (the PC's 15 keys) drops what does
  // not fit. A wait that holds the foreground calls it as it goes (see
  // ToneGenerator::ServeKeyboard), as the PC's keyboard interrupt filled its buffer during a
  // busy wait, so that a flood of input is dropped as it comes and cannot stop the way out.
  virtual void TakeArrivedKeys() {}
};

// The 32-bit time-of-day tick count: 18.2 ticks a second, 0 at midnight.
// Real: TimeOfDayCounter (platform/time_of_day); fake: ManualTimer (tests/support).
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::uint32_t Ticks() const = 0;
};

// The clocks the practice history reads beside the tick: the time of day for its records, and a
// monotonic count for the key waits, which the tick measures too coarsely.
// Real: SystemHistoryClock (platform/time_of_day); fake: ManualHistoryClock (tests/support).
class HistoryClock {
 public:
  virtual ~HistoryClock() = default;
  virtual HistoryTime Now() const = 0;
  virtual std::int64_t MonotonicMicroseconds() const = 0;
};

// TicksThatMayWait's answer when no coming tick needs to run on time.
inline constexpr std::uint32_t kAnyNumberOfTicks = UINT32_MAX;

// A routine run on every tick of the periodic timer.
// Real: TimeOfDayCounter, the system's own routine, and the metronome chained in front of it.
class TimerRoutine {
 public:
  virtual ~TimerRoutine() = default;
  virtual void OnTick() = 0;
  // How many of the coming ticks change nothing but counts, so that the timer may run them late,
  // all at once, before the first tick that must run on its deadline. A chained routine answers
  // at most what the routine it calls answers. Asked between ticks, never during one.
  virtual std::uint32_t TicksThatMayWait() const { return 0; }
};

// The periodic timer, 18.2 ticks a second: its routine can be read and replaced. A routine
// installed in place of another calls that one first. Once SetRoutine returns, no tick runs the
// routine replaced any more.
// Real: ThreadTimer (platform/posix); fake: ManualTimer (tests/support).
class PeriodicTimer {
 public:
  virtual ~PeriodicTimer() = default;
  virtual TimerRoutine* Routine() const = 0;
  virtual void SetRoutine(TimerRoutine* routine) = 0;
  // Runs, in the caller's thread, the ticks already due that the timer let wait, so that the
  // counts are what they would be had every tick run on its deadline. A timer that runs every
  // tick on time has nothing to do.
  virtual void CatchUp() {}
  // Asks the routine again how many ticks may wait: to be called after the foreground changed
  // what the routine answers (the metronome's period).
  virtual void Replan() {}
  // Asked by the routine during a tick: how many of the ticks after it are already due, 0 for a
  // tick run on its deadline. A tick that must run on time with many due behind it comes after
  // the process was held up.
  virtual std::uint32_t TicksOverdue() const { return 0; }
  // How many times so far the process was found held up for a second or more (stopped by
  // Ctrl-Z or SIGSTOP, or in a debugger): a tick that had to run on time came that late.
  virtual std::uint32_t Stalls() const { return 0; }
};

// One tone at a time. Callable from the foreground and from the timer routine.
// Real: Speaker over AlsaAudioDevice (platform/audio); fake: RecordingToneGenerator (tests/support).
class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;
  // Starts a tone of hz; 18 Hz or less gives no tone.
  virtual void StartTone(std::uint16_t hz) = 0;
  virtual void StopTone() = 0;
  // Waits the given milliseconds without relying on the periodic timer.
  virtual void DelayMs(std::uint16_t ms) = 0;
  // The keyboard whose arrived keys the foreground's DelayMs takes in every 10 ms as it waits,
  // from the waiting thread, when it waits 10 ms or more (nullptr: none); a shorter wait, the
  // click's, holds nothing up. Its timer routine face takes none.
  virtual void ServeKeyboard(Keyboard* /*keyboard*/) {}
  // While on, the output stays ready so that no tone starts late (the metronome is on).
  virtual void KeepRunning(bool /*on*/) {}
  // The same speaker as the timer routine drives it: its tones cut into the foreground's, which
  // stands still while they sound, as under an interrupt routine. Here, this very generator.
  virtual ToneGenerator& FromTimerRoutine() { return *this; }
};

// One file opened for reading. Every operation returns 0 or the operating system's error code
// (errno) it failed with; an interrupted call is retried, never reported.
// Real: the files of PosixFileService; fake: those of MemoryFileService (tests/support).
class File {
 public:
  virtual ~File() = default;
  // Reads at most size bytes at the position into data and moves the position past them; got is
  // what was read, 0 at the end of the file. Fewer than size bytes are no error.
  virtual int Read(void* data, std::size_t size, std::size_t& got) = 0;
  // Reads at most size bytes at offset, in one request, leaving the position as it is.
  virtual int ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) = 0;
  // Releases the file, reporting a failure; afterwards only the destructor may be called. A file
  // destroyed without Close is released without a report.
  virtual int Close() = 0;
};

// The file system, reached by file name (relative to the current folder or absolute).
// Real: PosixFileService (platform/posix); fake: MemoryFileService (tests/support).
class FileService {
 public:
  virtual ~FileService() = default;
  // Opens name for reading: 0 with file set, or the error code with file left empty. A name that
  // cannot be read as a file (a directory) is refused with EISDIR; one that is no regular file
  // otherwise (a FIFO, a device, a socket) ends the program (ProgramExit, status 1).
  virtual int Open(const std::string& name, std::unique_ptr<File>& file) = 0;
  // The names of the regular files (or links to them) in folder, in no particular order; none
  // when the folder cannot be read.
  virtual std::vector<std::string> FilesIn(const std::string& folder) = 0;
};

// The program's one pseudo-random source.
// Real: StdRandom (platform/std_random); fake: ScriptedRandom (tests/support).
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
