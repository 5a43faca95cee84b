#pragma once

// Shared fakes: a scripted keyboard, a manual timer with its tick count, a recording tone
// generator on virtual time, and a display that counts presents.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/ports.hpp"
#include "platform/time_of_day.hpp"

namespace tapir::fakes {

// Thrown by ScriptedKeyboard when the script has run out, so a test of an endless loop ends.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("keyboard script ended") {}
};

class ScriptedKeyboard : public platform::Keyboard {
 public:
  ScriptedKeyboard() = default;
  ScriptedKeyboard(std::initializer_list<std::uint8_t> keys) : keys_(keys) {}
  void Push(std::uint8_t key) { keys_.push_back(key); }
  void Push(std::string_view text) {
    for (char c : text) keys_.push_back(static_cast<std::uint8_t>(c));
  }
  void PushExtended(std::uint8_t scan_code) {
    keys_.push_back(0);
    keys_.push_back(scan_code);
  }
  // Runs before every read, with the number of reads so far (to move a clock, for instance).
  std::function<void(int)> before_read;

  std::uint8_t ReadKey() override {
    if (before_read) before_read(reads_);
    ++reads_;
    if (keys_.empty()) throw ScriptEnded();
    const std::uint8_t k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool Empty() const { return keys_.empty(); }
  int Reads() const { return reads_; }

 private:
  std::deque<std::uint8_t> keys_;
  int reads_ = 0;
};

// A periodic timer that ticks on request; its first routine is the time-of-day counter.
class ManualTimer : public platform::PeriodicTimer, public platform::TickClock {
 public:
  explicit ManualTimer(std::uint32_t start = 0) : counter_(start) {}
  platform::TimerRoutine* Routine() const override { return routine_; }
  void SetRoutine(platform::TimerRoutine* routine) override { routine_ = routine; }
  std::uint32_t Ticks() const override { return counter_.Ticks(); }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) routine_->OnTick();
  }
  platform::TimerRoutine* SystemRoutine() { return &counter_; }
  std::uint32_t TicksOverdue() const override { return overdue; }
  std::uint32_t Stalls() const override { return stalls; }

  std::uint32_t overdue = 0;  // what every tick is told
  std::uint32_t stalls = 0;

 private:
  platform::TimeOfDayCounter counter_;
  platform::TimerRoutine* routine_ = &counter_;
};

// Records starts and stops on a virtual millisecond clock that only DelayMs advances.
class RecordingToneGenerator : public platform::ToneGenerator {
 public:
  struct Event {
    long long time_ms;
    std::uint16_t hz;  // 0 for a stop
    friend bool operator==(const Event&, const Event&) = default;
  };
  // Runs inside DelayMs before the virtual clock moves (to nest a beep, for instance).
  std::function<void()> during_delay;

  void StartTone(std::uint16_t hz) override {
    if (hz > 18) events.push_back({now_ms, hz});
  }
  void StopTone() override { events.push_back({now_ms, 0}); }
  void DelayMs(std::uint16_t ms) override {
    if (during_delay) {
      auto hook = std::move(during_delay);
      during_delay = nullptr;
      hook();
    }
    now_ms += ms;
  }

  // The timer routine's face, when a test sets one; otherwise this generator.
  platform::ToneGenerator& FromTimerRoutine() override {
    return timer_routine != nullptr ? *timer_routine : *this;
  }

  std::vector<Event> events;
  long long now_ms = 0;
  platform::ToneGenerator* timer_routine = nullptr;
};

class CountingDisplay : public platform::Display {
 public:
  void Present() override { ++presents; }
  int presents = 0;
};

// A random source that returns scripted values, then falls back to fixed ones.
class ScriptedRandom : public platform::RandomSource {
 public:
  std::deque<unsigned> below;
  std::deque<double> uniform;
  int reseeds = 0;
  unsigned Below(unsigned m) override {
    if (below.empty()) return 0;
    const unsigned v = below.front();
    below.pop_front();
    return v % m;
  }
  double Uniform() override {
    if (uniform.empty()) return 0.0;
    const double v = uniform.front();
    uniform.pop_front();
    return v;
  }
  void Reseed() override { ++reseeds; }
};

}  // namespace tapir::fakes
