#pragma once

// The speaker's machine in a test: a virtual clock that moves only when the test moves it, and a
// sound card on it, the fake device's, that takes a buffer whenever the test says. Together they
// run the speaker sample for sample the same on every run, however the threads are scheduled.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/audio_device.hpp"
#include "platform/audio/speaker_clock.hpp"
#include "platform/stop_request.hpp"

namespace tapir::fakes {

// Waits for the threads, never for time: generous, since a loaded machine may be slow.
inline constexpr std::chrono::seconds kThreadPatience{20};

// Time moves only through MoveTo. The threads that take part (the speaker's own, and the voices
// a test starts with Spawn) are counted, so that Settle can wait until each of them waits on the
// clock with nothing due: what a test does next then meets them all where the time put them.
class VirtualSpeakerClock final : public platform::SpeakerClock {
 public:
  // The speaker takes a stamp of 0 for none: time starts later.
  static constexpr std::int64_t kStart = 1'000'000'000;

  std::int64_t Now() override { return now_.load(); }

  // The keyboard takes its keys once, as the wait begins. Either end is at the deadline: a
  // thread woken late is what HoldWaits gives.
  void WaitUntil(std::int64_t deadline_ns, platform::WaitEnd end, bool stoppable,
                 platform::Keyboard* keyboard) override {
    if (keyboard != nullptr) keyboard->TakeArrivedKeys();
    std::unique_lock lock(mutex_);
    wait_ends_.push_back(end);
    Block({.due = deadline_ns, .stoppable = stoppable});
    while (!Ends(blocked_[std::this_thread::get_id()])) {
      moved_.wait_for(lock, std::chrono::milliseconds(1));
    }
    Unblock();
  }

  void Sleep(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
             std::int64_t due_ns) override {
    {
      std::lock_guard own(mutex_);
      if (now_ >= due_ns) return;
      Block({.due = due_ns, .cv = &cv, .mutex = lock.mutex()});
    }
    // Under `lock` since before the registration, so no MoveTo or Notify can come in between.
    cv.wait(lock);
    std::lock_guard own(mutex_);
    Unblock();
  }

  void Notify(std::condition_variable& cv) override {
    {
      std::lock_guard lock(mutex_);
      for (auto& [thread, wait] : blocked_) {
        if (wait.cv == &cv) wait.woken = true;
      }
    }
    cv.notify_all();
  }

  // Moves the time to t, waking what falls due.
  void MoveTo(std::int64_t t) {
    std::vector<std::pair<std::condition_variable*, std::mutex*>> due;
    {
      std::lock_guard lock(mutex_);
      now_ = t;
      for (const auto& [thread, wait] : blocked_) {
        if (wait.cv != nullptr && wait.due <= t) due.emplace_back(wait.cv, wait.mutex);
      }
      moved_.notify_all();
      changed_.notify_all();
    }
    for (const auto& [cv, mutex] : due) {
      std::lock_guard lock(*mutex);
      cv->notify_all();
    }
  }

  // How each tone's wait so far was asked to end, in order; forgotten once read.
  std::vector<platform::WaitEnd> TakeWaitEnds() {
    std::lock_guard lock(mutex_);
    return std::exchange(wait_ends_, {});
  }

  // While held, a tone's wait does not end at its deadline: its thread wakes late.
  void HoldWaits(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    moved_.notify_all();
    changed_.notify_all();
  }

  // The speaker's thread takes part from its construction on.
  void ExpectSpeakerThread() {
    std::lock_guard lock(mutex_);
    ++threads_;
  }

  // Runs `voice` on a thread that takes part until it returns.
  std::thread Spawn(std::function<void()> voice) {
    {
      std::lock_guard lock(mutex_);
      ++threads_;
    }
    return std::thread([this, voice = std::move(voice)] {
      voice();
      std::lock_guard lock(mutex_);
      --threads_;
      changed_.notify_all();
    });
  }

  // Waits until every thread that takes part waits on the clock with nothing due.
  void Settle() {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + kThreadPatience;
    // A requested stop is a flag no one notifies of: looked for now and then.
    while (std::count_if(blocked_.begin(), blocked_.end(),
                         [&](const auto& entry) { return !Ends(entry.second); }) != threads_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the speaker's threads did not settle";
        return;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
  }

 private:
  struct Wait {
    std::int64_t due;
    bool stoppable = false;
    std::condition_variable* cv = nullptr;  // none for a tone's wait
    std::mutex* mutex = nullptr;
    bool woken = false;
  };

  // Whether the wait is over, or about to be. REQUIRES: mutex_ held
  bool Ends(const Wait& wait) const {
    if (wait.cv != nullptr) return wait.woken || wait.due <= now_;
    return (wait.due <= now_ && !held_) || (wait.stoppable && platform::StopRequested());
  }

  void Block(const Wait& wait) {  // REQUIRES: mutex_ held
    blocked_[std::this_thread::get_id()] = wait;
    changed_.notify_all();
  }
  void Unblock() {  // REQUIRES: mutex_ held
    blocked_.erase(std::this_thread::get_id());
    changed_.notify_all();
  }

  std::atomic<std::int64_t> now_{kStart};
  std::mutex mutex_;
  std::condition_variable moved_;    // the tones' waits
  std::condition_variable changed_;  // Settle's
  std::map<std::thread::id, Wait> blocked_;
  long threads_ = 0;
  bool held_ = false;
  std::vector<platform::WaitEnd> wait_ends_;
};

// The card behind FakeAudioDevice. Each Pull takes one buffer from the speaker while the device
// is started; each opening's stream is kept whole, with the time of its first buffer. A stream
// started on demand stands as the ALSA device's does, once three silent buffers in a row (its
// ring of two and one more) have been taken and the source lets it: the card then plays a
// buffer of silence at each Pull, asking the source for nothing, until the source wakes it.
class FakeCard {
 public:
  enum class Stream { kFedAllTheTime, kStartedOnDemand };
  static constexpr int kSilenceBeforeStanding = 3;

  struct Opening {
    std::int64_t first_buffer_ns = 0;
    std::vector<float> samples{};
  };

  explicit FakeCard(bool available = true, Stream stream = Stream::kFedAllTheTime)
      : available_(available), stream_(stream) {}

  void Pull(std::int64_t now_ns) {
    std::lock_guard lock(mutex_);
    if (source_ == nullptr || !started_ || stalled_) return;
    Opening& opening = openings_.back();
    if (opening.samples.empty()) opening.first_buffer_ns = now_ns;
    std::vector<float> buffer(static_cast<std::size_t>(buffer_samples_));
    if (!standing_) {
      source_->Fill(buffer);
      ++fills_;
      const bool silent = std::all_of(buffer.begin(), buffer.end(), [](float x) { return x == 0; });
      silent_buffers_ = silent ? silent_buffers_ + 1 : 0;
      if (stream_ == Stream::kStartedOnDemand && silent_buffers_ >= kSilenceBeforeStanding &&
          source_->Stand()) {
        standing_ = true;
        silent_buffers_ = 0;
      }
    }
    opening.samples.insert(opening.samples.end(), buffer.begin(), buffer.end());
  }

  // While stalled the card takes nothing, as a stream that has stopped.
  void Stall(bool stalled) {
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
  }

  int Opens() const { return Locked(opens_); }
  int Closes() const { return Locked(closes_); }
  // Buffers the source was asked for, and how often it woke a standing stream.
  long Fills() const { return Locked(fills_); }
  int Wakes() const { return wakes_.load(); }
  bool Standing() const { return standing_.load(); }
  std::vector<Opening> Openings() const { return Locked(openings_); }
  // The threads that called the device, its destructor included.
  std::set<std::thread::id> Callers() const { return Locked(callers_); }

 private:
  friend class FakeAudioDevice;

  template <typename T>
  T Locked(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }

  mutable std::mutex mutex_;
  const bool available_;
  const Stream stream_;
  int buffer_samples_ = 0;
  platform::AudioSource* source_ = nullptr;
  bool started_ = false;
  bool stalled_ = false;
  int silent_buffers_ = 0;
  long fills_ = 0;
  // Set by Wake, which the speaker calls under its own lock: not under mutex_, which Pull holds
  // while it calls the speaker.
  std::atomic<bool> open_{false};
  std::atomic<bool> standing_{false};
  std::atomic<int> wakes_{0};
  int opens_ = 0;
  int closes_ = 0;
  std::vector<Opening> openings_;
  std::set<std::thread::id> callers_;
};

// A device that plays into a FakeCard, taking the format it is asked for; it holds to the
// device's contract, failing the test where the speaker does not.
class FakeAudioDevice final : public platform::AudioDevice {
 public:
  explicit FakeAudioDevice(FakeCard& card) : card_(card) {}
  ~FakeAudioDevice() override {
    std::lock_guard lock(card_.mutex_);
    card_.callers_.insert(std::this_thread::get_id());
    EXPECT_EQ(card_.source_, nullptr) << "destroyed while open";
  }

  std::optional<platform::AudioFormat> Open(const platform::AudioFormat& wanted,
                                            platform::AudioSource& source) override {
    std::lock_guard lock(card_.mutex_);
    card_.callers_.insert(std::this_thread::get_id());
    EXPECT_EQ(card_.source_, nullptr) << "opened twice";
    ++card_.opens_;
    if (!card_.available_) return std::nullopt;
    card_.source_ = &source;
    card_.open_ = true;
    card_.buffer_samples_ = wanted.buffer_samples;
    card_.openings_.emplace_back();
    return wanted;
  }

  void Start() override {
    std::lock_guard lock(card_.mutex_);
    card_.callers_.insert(std::this_thread::get_id());
    EXPECT_NE(card_.source_, nullptr) << "started while closed";
    card_.started_ = true;
  }

  void Close() override {
    std::lock_guard lock(card_.mutex_);
    card_.callers_.insert(std::this_thread::get_id());
    EXPECT_NE(card_.source_, nullptr) << "closed while closed";
    card_.source_ = nullptr;
    card_.open_ = false;
    card_.started_ = false;
    card_.standing_ = false;
    card_.silent_buffers_ = 0;
    ++card_.closes_;
  }

  void Wake() override {
    EXPECT_TRUE(card_.open_) << "woken while closed";
    EXPECT_TRUE(card_.standing_) << "woken while not standing";
    card_.standing_ = false;
    ++card_.wakes_;
  }

 private:
  FakeCard& card_;
};

}  // namespace tapir::fakes
