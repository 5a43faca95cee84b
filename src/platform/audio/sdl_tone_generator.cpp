#include "platform/audio/sdl_tone_generator.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/audio/sdl_library.hpp"
#include "platform/stop_request.hpp"

namespace tapir::platform {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kLagBuffers = 2;
// A stream that has stalled with this many events waiting loses them before the next is queued;
// every start is followed by its stop, so no tone is left sounding.
constexpr std::size_t kMaxPending = 256;

// Bounds of the stretch before a deadline that a wait spins instead of sleeping: about what the
// thread's sleeps have lately woken late by, some tens of microseconds with the timer slack at
// its least.
constexpr std::chrono::nanoseconds kLeastSpunTail{5'000};
constexpr std::chrono::nanoseconds kFirstSpunTail{60'000};
constexpr std::chrono::nanoseconds kMostSpunTail{300'000};
// How often a long delay looks for a requested stop.
constexpr std::chrono::milliseconds kStopCheckInterval{10};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The stretch to spin next, from how late the last sleep woke: up half-way to a later wake-up
// (with a quarter more and 5 us to spare), down an eighth of the way to an earlier one, so that a
// wait ends on time and spins little more than the wake-up's own lateness. A wake-up later than
// the longest spin is the processor taken by others, which no spin makes up for: it is ignored.
std::chrono::nanoseconds NextSpunTail(std::chrono::nanoseconds tail,
                                      std::chrono::nanoseconds late) {
  if (late > kMostSpunTail) return tail;
  const std::chrono::nanoseconds wanted = late + late / 4 + kLeastSpunTail;
  const std::chrono::nanoseconds next =
      wanted > tail ? tail + (wanted - tail) / 2 : tail - (tail - wanted) / 8;
  return std::clamp(next, kLeastSpunTail, kMostSpunTail);
}

// A sleep wakes late, by the thread's timer slack (50 us unless set) and the wake-up itself,
// which a 1 ms click would show: the slack is set to its least once per thread, and the last
// stretch, learnt per thread, is spun out. The spin never yields: on a busy machine a yield can
// hand the processor to another program for a whole time slice of several milliseconds. A
// stoppable wait sleeps in slices and ends early once a stop is requested, so that a signal
// during a beep ends the program promptly.
void WaitUntil(std::int64_t deadline_ns, bool stoppable = false) {
  thread_local const int slack_set = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  static_cast<void>(slack_set);
  thread_local std::chrono::nanoseconds spun_tail = kFirstSpunTail;
  const auto deadline =
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns));
  const auto wake = deadline - spun_tail;
  if (stoppable) {
    for (auto now = std::chrono::steady_clock::now(); now < wake;
         now = std::chrono::steady_clock::now()) {
      if (StopRequested()) return;
      std::this_thread::sleep_until(std::min(wake, now + kStopCheckInterval));
    }
  } else {
    std::this_thread::sleep_until(wake);
  }
  auto now = std::chrono::steady_clock::now();
  if (now >= wake) spun_tail = NextSpunTail(spun_tail, now - wake);
  while (now < deadline) now = std::chrono::steady_clock::now();
}

std::size_t Index(Voice voice) { return voice == Voice::kForeground ? 0 : 1; }

bool SoundTurnedOff() {
  const char* value = std::getenv("TAPIR_NO_SOUND");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void DropLog(void*, int, SDL_LogPriority, const char*) {}

void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// libasound reports a missing card on stderr by itself; SDL loads it on demand, so its error
// handler is set on the same shared library before SDL opens it. Returns the handle to close.
void* SilenceAlsa() {
  void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (void* symbol = dlsym(library, "snd_lib_error_set_handler")) {
    reinterpret_cast<SetHandler>(symbol)(DropAlsaError);
  }
  return library;
}

// The device thread and the threads SDL starts from it take no asynchronous signals, which thus
// reach the program's own threads.
void BlockAsyncSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

SdlToneGenerator::SdlToneGenerator(SdlToneOptions options)
    : options_(options),
      sound_off_(SoundTurnedOff()),
      state_(sound_off_                   ? ToneOutputState::kOff
             : options.open_on_first_tone ? ToneOutputState::kClosed
                                          : ToneOutputState::kOpening) {
  if (sound_off_) return;
  if (const char* path = std::getenv("TAPIR_SOUND_FILE");
      path != nullptr && path[0] != '\0' && !IsNullDevice(path)) {
    recorder_.emplace(path, kSampleRate);
  }
  inbox_.reserve(kMaxPending);
  transfer_.reserve(kMaxPending);
  thread_ = std::thread([this] { Run(); });
}

SdlToneGenerator::~SdlToneGenerator() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // The device is closed, so the callback writes no more.
  if (recorder_) {
    recorder_->Close();
    if (recorder_->Stopped() && options_.recording_stop != nullptr) {
      *options_.recording_stop = recorder_->StopMessage();
    }
  }
}

void SdlToneGenerator::StartTone(std::uint16_t hz) {
  if (hz > kSilentToneHz) Push(hz, Voice::kForeground);
}

void SdlToneGenerator::StopTone() { Push(0, Voice::kForeground); }

void SdlToneGenerator::DelayMs(std::uint16_t ms) {
  const std::int64_t wait_ns = std::int64_t{ms} * 1'000'000;
  std::unique_lock lock(mutex_);
  const std::int64_t start = WaitStart(Voice::kForeground);
  const std::int64_t held_at_start = hold_.HeldUntil(start);
  while (!StopRequested()) {
    if (hold_.Holding()) {
      hold_ended_.wait_for(lock, kStopCheckInterval);
      continue;
    }
    const std::int64_t now = NowNs();
    const std::int64_t end = hold_.WaitEnd(start, wait_ns, held_at_start, now);
    if (now >= end) {
      marks_[Index(Voice::kForeground)].waited_until_ns = end;
      return;
    }
    lock.unlock();
    WaitUntil(end, true);
    lock.lock();
  }
}

void SdlToneGenerator::TimerRoutineTone::DelayMs(std::uint16_t ms) {
  std::unique_lock lock(speaker_.mutex_);
  const bool after_start = speaker_.marks_[Index(Voice::kTimerRoutine)].started_ns != 0;
  const std::int64_t end = speaker_.WaitStart(Voice::kTimerRoutine) + std::int64_t{ms} * 1'000'000;
  // A beat's stop is known now: queued ahead, it ends the beat on time even if this thread
  // wakes too late for the stream.
  if (after_start) speaker_.Queue({end, 0, Voice::kTimerRoutine, true});
  lock.unlock();
  WaitUntil(end);
  lock.lock();
  speaker_.marks_[Index(Voice::kTimerRoutine)].waited_until_ns = end;
}

std::int64_t SdlToneGenerator::WaitStart(Voice voice) {
  VoiceMarks& marks = marks_[Index(voice)];
  const std::int64_t start = marks.started_ns != 0 ? marks.started_ns : NowNs();
  marks = {};
  return start;
}

void SdlToneGenerator::KeepRunning(bool on) {
  if (sound_off_) return;
  {
    std::lock_guard lock(mutex_);
    keep_running_ = on;
    if (on && state_ == ToneOutputState::kClosed) SetState(ToneOutputState::kOpening);
  }
  wake_.notify_all();
}

ToneOutputState SdlToneGenerator::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

ToneOutputState SdlToneGenerator::WaitWhile(ToneOutputState state,
                                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  state_changed_.wait_for(lock, timeout, [&] { return state_ != state; });
  return state_;
}

std::int64_t SdlToneGenerator::RenderedSamples() const {
  std::lock_guard lock(mutex_);
  return rendered_;
}

void SdlToneGenerator::Push(std::uint16_t hz, Voice voice) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // Stamped under the lock, so the stamps come in the order of the queue. A stop right after
    // a wait is stamped when the wait ended rather than when its thread got to run again, so a
    // late wake-up on a busy machine does not lengthen the tone.
    VoiceMarks& marks = marks_[Index(voice)];
    const std::int64_t stamp =
        hz == 0 && marks.waited_until_ns != 0 ? marks.waited_until_ns : NowNs();
    const std::int64_t now = std::max(stamp, last_stamp_ns_);
    last_stamp_ns_ = now;
    marks = {};
    if (hz != 0) marks.started_ns = now;
    if (voice == Voice::kTimerRoutine) {
      if (hz != 0) {
        hold_.Begin(now);
      } else {
        hold_.End(now);
        hold_ended_.notify_all();
      }
    }
    wake = Queue({now, hz, voice});
  }
  if (wake) wake_.notify_all();
}

bool SdlToneGenerator::Queue(const StampedTone& event) {
  if (sound_off_ || state_ == ToneOutputState::kUnavailable) return false;
  // While closed nothing sounds, so a stop matters only after a start waiting to be heard.
  if (event.hz == 0 && state_ != ToneOutputState::kRunning && inbox_.empty()) return false;
  if (inbox_.size() >= kMaxPending) {
    // A stop of the timer routine's silences the speaker and releases what its tone held.
    inbox_.clear();
    inbox_.push_back({event.time_ns, 0, Voice::kTimerRoutine});
  }
  inbox_.push_back(event);
  if (state_ != ToneOutputState::kClosed) return false;
  SetState(ToneOutputState::kOpening);
  return true;
}

void SdlToneGenerator::SetState(ToneOutputState state) {
  state_ = state;
  state_changed_.notify_all();
}

void SdlToneGenerator::Callback(void* self, std::uint8_t* stream, int length) {
  static_cast<SdlToneGenerator*>(self)->Fill(reinterpret_cast<float*>(stream),
                                             length / static_cast<int>(sizeof(float)));
}

void SdlToneGenerator::Fill(float* out, int count) {
  const std::int64_t now = NowNs();
  {
    std::lock_guard lock(mutex_);
    // Activity is noted under the lock that the close decision takes, so a tone that has just
    // been taken from the inbox can never be closed away; once closing, events wait for the
    // reopening.
    if (!closing_) {
      if (!inbox_.empty() || !scheduler_->Idle()) last_active_ns_ = now;
      transfer_.swap(inbox_);
    }
    rendered_ += count;
  }
  for (const StampedTone& event : transfer_) scheduler_->Add(event);
  transfer_.clear();
  const std::span<float> buffer(out, static_cast<std::size_t>(count));
  scheduler_->Render(now, buffer);
  sounding_.store(!scheduler_->Idle(), std::memory_order_relaxed);
  if (recorder_) {
    // A closed spell is written as the silence it was; the stream itself then keeps the time.
    if (reopened_ && recorded_until_ns_ != 0 && now > recorded_until_ns_) {
      recorder_->WriteSilence((now - recorded_until_ns_) * kSampleRate / 1'000'000'000);
    }
    reopened_ = false;
    recorder_->Write(buffer);
    recorded_until_ns_ = now + std::int64_t{count} * 1'000'000'000 / kSampleRate;
  }
}

std::uint32_t SdlToneGenerator::OpenDevice() {
  if (sdl_ == nullptr) {
    sdl_ = LoadSdlLibrary();
    if (sdl_ == nullptr) return 0;
    sdl_->LogSetOutputFunction(DropLog, nullptr);
    sdl_->LogSetAllPriority(SDL_LOG_PRIORITY_CRITICAL);
    alsa_ = SilenceAlsa();
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tapir");
  }
  if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = static_cast<Uint16>(options_.buffer_samples);
  wanted.callback = Callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the hardware takes.
  const SDL_AudioDeviceID device = sdl_->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  // The device opens paused, so the callback cannot run before this.
  scheduler_.emplace(obtained.freq, kLagBuffers * obtained.samples);
  reopened_ = true;
  sounding_.store(false, std::memory_order_relaxed);
  return device;
}

void SdlToneGenerator::CloseDevice(std::uint32_t device) {
  sdl_->CloseAudioDevice(device);
  // Some drivers keep a thread polling for devices while the subsystem lives.
  sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlToneGenerator::Run() {
  BlockAsyncSignals();

  SDL_AudioDeviceID device = 0;
  std::unique_lock lock(mutex_);
  while (!shutting_down_) {
    if (state_ == ToneOutputState::kOpening) {
      lock.unlock();  // never call SDL under the lock the callback takes
      device = OpenDevice();
      lock.lock();
      if (device == 0) {
        inbox_.clear();
        SetState(ToneOutputState::kUnavailable);
        continue;
      }
      last_active_ns_ = NowNs();
      SetState(ToneOutputState::kRunning);
      lock.unlock();
      sdl_->PauseAudioDevice(device, 0);
      lock.lock();
      continue;
    }
    if (state_ != ToneOutputState::kRunning || keep_running_) {
      wake_.wait(lock);
      continue;
    }
    // Events still in the inbox will count as activity when the callback takes them; a tone the
    // callback has not yet finished (a stalled stream) counts as well.
    if (!inbox_.empty() || sounding_.load(std::memory_order_relaxed)) last_active_ns_ = NowNs();
    const auto idle_until =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(last_active_ns_)) +
        options_.idle_close;
    if (std::chrono::steady_clock::now() < idle_until) {
      wake_.wait_until(lock, idle_until);
      continue;
    }
    closing_ = true;
    lock.unlock();
    CloseDevice(device);
    device = 0;
    lock.lock();
    closing_ = false;
    // What came while closing reopens the device at once.
    const bool wanted = !inbox_.empty() || keep_running_;
    SetState(wanted ? ToneOutputState::kOpening : ToneOutputState::kClosed);
  }
  lock.unlock();
  if (device != 0) CloseDevice(device);
  if (sdl_ != nullptr) {
    // Nothing else in the program uses SDL: its hints and this thread's error text go too.
    if (sdl_->WasInit(SDL_INIT_EVERYTHING) == 0) sdl_->Quit();
    sdl_->TLSCleanup();
  }
  if (alsa_ != nullptr) dlclose(alsa_);
}

}  // namespace tapir::platform
