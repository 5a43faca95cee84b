#include "platform/audio/speaker.hpp"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <utility>

#include "platform/audio/precise_wait.hpp"
#include "platform/stop_request.hpp"

namespace tapir::platform {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kLagBuffers = 2;
// A stream that has stalled with this many events waiting loses them before the next is queued;
// every start is followed by its stop, so no tone is left sounding.
constexpr std::size_t kMaxPending = 256;
// How often a foreground wait held up by the timer routine's tone looks for a requested stop.
constexpr std::int64_t kStopCheckNs = 10'000'000;

std::size_t Index(Voice voice) { return voice == Voice::kForeground ? 0 : 1; }

// The device thread and the threads the device starts from it take no asynchronous signals,
// which thus reach the program's own threads.
void BlockAsyncSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

Speaker::Speaker(std::unique_ptr<AudioDevice> device, SpeakerOptions options, SpeakerClock* clock)
    : options_(std::move(options)),
      clock_(clock != nullptr ? *clock : steady_),
      device_(std::move(device)),
      state_(options_.sound.off            ? ToneOutputState::kOff
             : options_.open_on_first_tone ? ToneOutputState::kClosed
                                           : ToneOutputState::kOpening) {
  if (options_.sound.off) return;
  if (const std::string& path = options_.sound.file; !path.empty() && !IsNullDevice(path)) {
    recorder_.emplace(path, kSampleRate);
  }
  inbox_.reserve(kMaxPending);
  transfer_.reserve(kMaxPending);
  thread_ = std::thread([this] { Run(); });
}

Speaker::~Speaker() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  clock_.Notify(wake_);
  thread_.join();
  if (device_missing_ && options_.no_device != nullptr) *options_.no_device = true;
  // The device is closed, so the stream writes no more.
  if (recorder_) {
    recorder_->Close();
    if (recorder_->Stopped() && options_.recording_stop != nullptr) {
      *options_.recording_stop = recorder_->StopMessage();
    }
  }
}

void Speaker::StartTone(std::uint16_t hz) {
  if (hz > kSilentToneHz) Push(hz, Voice::kForeground);
}

void Speaker::StopTone() { Push(0, Voice::kForeground); }

void Speaker::DelayMs(std::uint16_t ms) {
  const std::int64_t wait_ns = std::int64_t{ms} * 1'000'000;
  // A wait of a stop check's interval or more holds the program up: it takes the arrived keys.
  Keyboard* const keyboard = ms >= kKeyServingWaitMs ? keyboard_ : nullptr;
  const WaitEnd wait_end = ForegroundWaitEnd(ms);
  std::unique_lock lock(mutex_);
  const std::int64_t start = WaitStart(Voice::kForeground);
  const std::int64_t held_at_start = hold_.HeldUntil(start);
  while (!StopRequested()) {
    if (hold_.Holding()) {
      clock_.Sleep(hold_ended_, lock, clock_.Now() + kStopCheckNs);
      if (keyboard != nullptr) {
        lock.unlock();
        keyboard->TakeArrivedKeys();
        lock.lock();
      }
      continue;
    }
    const std::int64_t now = clock_.Now();
    const std::int64_t end = hold_.WaitEnd(start, wait_ns, held_at_start, now);
    if (now >= end) {
      marks_[Index(Voice::kForeground)].waited_until_ns = end;
      return;
    }
    lock.unlock();
    clock_.WaitUntil(end, wait_end, true, keyboard);
    lock.lock();
  }
}

void Speaker::TimerRoutineTone::DelayMs(std::uint16_t ms) {
  std::unique_lock lock(speaker_.mutex_);
  const bool after_start = speaker_.marks_[Index(Voice::kTimerRoutine)].started_ns != 0;
  const std::int64_t end = speaker_.WaitStart(Voice::kTimerRoutine) + std::int64_t{ms} * 1'000'000;
  // A beat's stop is known now: queued ahead, it ends the beat on time even if this thread
  // wakes too late for the stream.
  if (after_start) speaker_.Queue({end, 0, Voice::kTimerRoutine, true});
  lock.unlock();
  // On time: a foreground wait that the beat holds up goes on once this one has ended.
  speaker_.clock_.WaitUntil(end, WaitEnd::kOnTime, false, nullptr);
  lock.lock();
  speaker_.marks_[Index(Voice::kTimerRoutine)].waited_until_ns = end;
}

std::int64_t Speaker::WaitStart(Voice voice) {
  VoiceMarks& marks = marks_[Index(voice)];
  const std::int64_t start = marks.started_ns != 0 ? marks.started_ns : clock_.Now();
  marks = {};
  return start;
}

void Speaker::KeepRunning(bool on) {
  if (options_.sound.off) return;
  {
    std::lock_guard lock(mutex_);
    keep_running_ = on;
    if (on && state_ == ToneOutputState::kClosed) SetState(ToneOutputState::kOpening);
  }
  clock_.Notify(wake_);
}

ToneOutputState Speaker::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

ToneOutputState Speaker::WaitWhile(ToneOutputState state, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  state_changed_.wait_for(lock, timeout, [&] { return state_ != state; });
  return state_;
}

std::int64_t Speaker::RenderedSamples() const {
  std::lock_guard lock(mutex_);
  return rendered_;
}

void Speaker::Push(std::uint16_t hz, Voice voice) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // Stamped under the lock, so the stamps come in the order of the queue. A stop right after
    // a wait is stamped when the wait ended rather than when its thread got to run again, so a
    // late wake-up on a busy machine does not lengthen the tone.
    VoiceMarks& marks = marks_[Index(voice)];
    const std::int64_t stamp =
        hz == 0 && marks.waited_until_ns != 0 ? marks.waited_until_ns : clock_.Now();
    const std::int64_t now = std::max(stamp, last_stamp_ns_);
    last_stamp_ns_ = now;
    marks = {};
    if (hz != 0) marks.started_ns = now;
    if (voice == Voice::kTimerRoutine) {
      if (hz != 0) {
        hold_.Begin(now);
      } else {
        hold_.End(now);
        clock_.Notify(hold_ended_);
      }
    }
    wake = Queue({now, hz, voice});
  }
  if (wake) clock_.Notify(wake_);
}

bool Speaker::Queue(const StampedTone& event) {
  if (options_.sound.off || state_ == ToneOutputState::kUnavailable) return false;
  // While closed nothing sounds, so a stop matters only after a start waiting to be heard.
  if (event.hz == 0 && state_ != ToneOutputState::kRunning && inbox_.empty()) return false;
  if (inbox_.size() >= kMaxPending) {
    // A stop of the timer routine's silences the speaker and releases what its tone held.
    inbox_.clear();
    inbox_.push_back({event.time_ns, 0, Voice::kTimerRoutine});
  }
  inbox_.push_back(event);
  if (standing_ && !closing_) {
    standing_ = false;
    device_->Wake();
  }
  if (state_ != ToneOutputState::kClosed) return false;
  SetState(ToneOutputState::kOpening);
  return true;
}

void Speaker::SetState(ToneOutputState state) {
  state_ = state;
  state_changed_.notify_all();
}

void Speaker::FillAt(std::int64_t now, std::span<float> out) {
  {
    std::lock_guard lock(mutex_);
    // Activity is noted under the lock that the close decision takes, so a tone that has just
    // been taken from the inbox can never be closed away; once closing, events wait for the
    // reopening.
    if (!closing_) {
      if (!inbox_.empty() || !scheduler_->Idle()) last_active_ns_ = now;
      transfer_.swap(inbox_);
    }
    rendered_ += static_cast<std::int64_t>(out.size());
  }
  for (const StampedTone& event : transfer_) scheduler_->Add(event);
  transfer_.clear();
  scheduler_->Render(now, out);
  sounding_.store(!scheduler_->Idle(), std::memory_order_relaxed);
  stood_ = false;
  if (recorder_) {
    // A closed spell, or one in which the stream stood, is written as the silence it was; the
    // stream itself then keeps the time.
    if (record_origin_ns_ == 0) {
      record_origin_ns_ = now;
    } else if (resumed_) {
      RecordSilenceUntil(now);
    }
    recorder_->Write(out);
    recorded_samples_ += static_cast<std::int64_t>(out.size());
  }
  resumed_ = false;
}

bool Speaker::Stand() {
  std::lock_guard lock(mutex_);
  // The scheduler is the stream's, and this is the stream's thread.
  if (!inbox_.empty() || !scheduler_->Idle()) return false;
  standing_ = true;
  stood_ = true;
  resumed_ = true;
  return true;
}

void Speaker::RecordSilenceUntil(std::int64_t t) {
  if (!recorder_ || record_origin_ns_ == 0) return;
  const std::int64_t due = (t - record_origin_ns_) * kSampleRate / 1'000'000'000;
  if (due <= recorded_samples_) return;
  recorder_->WriteSilence(due - recorded_samples_);
  recorded_samples_ = due;
}

bool Speaker::OpenDevice() {
  const AudioFormat wanted{.sample_rate = kSampleRate, .buffer_samples = options_.buffer_samples};
  std::optional<AudioFormat> format;
  if (!rendering_alone_) format = device_->Open(wanted, *this);
  if (!format && recorder_) {
    // No device to play it, but the recording still takes the stream, as the device would have.
    rendering_alone_ = true;
    format = wanted;
    buffer_.assign(static_cast<std::size_t>(wanted.buffer_samples), 0.0F);
  }
  if (!format) return false;
  // The device opens paused, so its stream cannot ask for a buffer before this.
  scheduler_.emplace(format->sample_rate, kLagBuffers * format->buffer_samples);
  resumed_ = true;
  sounding_.store(false, std::memory_order_relaxed);
  return true;
}

void Speaker::RenderDueBuffers(std::unique_lock<std::mutex>& lock) {
  const std::int64_t buffer_ns =
      static_cast<std::int64_t>(buffer_.size()) * 1'000'000'000 / kSampleRate;
  while (clock_.Now() >= next_buffer_ns_ && !shutting_down_) {
    // Each buffer at its own time, however late the thread woke: the stream keeps the pace.
    const std::int64_t due = next_buffer_ns_;
    next_buffer_ns_ += buffer_ns;
    lock.unlock();
    FillAt(due, buffer_);
    lock.lock();
  }
}

void Speaker::Run() {
  BlockAsyncSignals();
  pthread_setname_np(pthread_self(), "tapir-speaker");  // as ps and top show it

  bool open = false;
  std::unique_lock lock(mutex_);
  while (!shutting_down_) {
    if (state_ == ToneOutputState::kOpening) {
      lock.unlock();  // never call the device under the lock its stream takes
      const bool streaming = OpenDevice();
      lock.lock();
      if (!streaming || rendering_alone_) device_missing_ = true;
      if (!streaming) {
        inbox_.clear();
        SetState(ToneOutputState::kUnavailable);
        continue;
      }
      last_active_ns_ = clock_.Now();
      SetState(ToneOutputState::kRunning);
      if (rendering_alone_) {
        next_buffer_ns_ = clock_.Now();  // the first buffer at once, as a device's stream starts
        continue;
      }
      open = true;
      lock.unlock();
      device_->Start();
      lock.lock();
      continue;
    }
    const bool alone = rendering_alone_ && state_ == ToneOutputState::kRunning;
    if (alone) RenderDueBuffers(lock);
    if (state_ != ToneOutputState::kRunning || keep_running_) {
      clock_.Sleep(wake_, lock, alone ? next_buffer_ns_ : SpeakerClock::kNever);
      continue;
    }
    // Events still in the inbox will count as activity when the stream takes them; a tone the
    // stream has not yet finished (a stalled stream) counts as well.
    if (!inbox_.empty() || sounding_.load(std::memory_order_relaxed)) {
      last_active_ns_ = clock_.Now();
    }
    const std::int64_t idle_until =
        last_active_ns_ +
        std::chrono::duration_cast<std::chrono::nanoseconds>(options_.idle_close).count();
    if (clock_.Now() < idle_until) {
      clock_.Sleep(wake_, lock, alone ? std::min(idle_until, next_buffer_ns_) : idle_until);
      continue;
    }
    if (!alone) {
      closing_ = true;
      lock.unlock();
      CloseDevice();
      open = false;
      lock.lock();
      closing_ = false;
    }
    // What came while closing reopens the device at once.
    const bool wanted = !inbox_.empty() || keep_running_;
    SetState(wanted ? ToneOutputState::kOpening : ToneOutputState::kClosed);
  }
  lock.unlock();
  if (open) CloseDevice();
  device_.reset();
}

void Speaker::CloseDevice() {
  device_->Close();
  // The device's stream is over: what it stood before the close is the recording's silence.
  if (stood_) RecordSilenceUntil(clock_.Now());
  stood_ = false;
  std::lock_guard lock(mutex_);
  standing_ = false;
}

}  // namespace tapir::platform
