#pragma once

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

#include "platform/audio/precise_wait.hpp"
#include "platform/ports.hpp"

namespace tapir::platform {

// Where the speaker reads the time and waits: the steady clock in the program, a virtual clock
// in the tests. Times are nanoseconds on a monotonic clock, never 0.
class SpeakerClock {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  virtual ~SpeakerClock() = default;
  virtual std::int64_t Now() = 0;
  // A tone's wait, with no lock held: returns at deadline_ns, or with kOnWaking when its thread
  // is woken after it, and never before. A stoppable one returns early once a stop is requested
  // (stop_request.hpp). The keyboard, if any, takes the keys that arrived as the wait goes.
  virtual void WaitUntil(std::int64_t deadline_ns, WaitEnd end, bool stoppable,
                         Keyboard* keyboard) = 0;
  // Releases `lock`, waits on `cv` until a Notify(cv) or the time due_ns (kNever: none), and takes
  // `lock` again. May return early.
  virtual void Sleep(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                     std::int64_t due_ns) = 0;
  // Ends the sleeps on `cv`; called once what they wait for has changed under their lock.
  virtual void Notify(std::condition_variable& cv) = 0;
};

// The steady clock: the tone's wait of precise_wait.hpp and the condition variables' own.
class SteadySpeakerClock final : public SpeakerClock {
 public:
  std::int64_t Now() override;
  void WaitUntil(std::int64_t deadline_ns, WaitEnd end, bool stoppable,
                 Keyboard* keyboard) override;
  void Sleep(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
             std::int64_t due_ns) override;
  void Notify(std::condition_variable& cv) override { cv.notify_all(); }
};

}  // namespace tapir::platform
