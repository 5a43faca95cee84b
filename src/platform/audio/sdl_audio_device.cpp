#include "platform/audio/sdl_audio_device.hpp"

#include <dlfcn.h>

#include <span>

#include "platform/audio/sdl_library.hpp"

namespace tapir::platform {

namespace {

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

}  // namespace

SdlAudioDevice::~SdlAudioDevice() {
  if (sdl_ != nullptr) {
    // Nothing else in the program uses SDL: its hints and this thread's error text go too.
    if (sdl_->WasInit(SDL_INIT_EVERYTHING) == 0) sdl_->Quit();
    sdl_->TLSCleanup();
  }
  if (alsa_ != nullptr) dlclose(alsa_);
}

std::optional<AudioFormat> SdlAudioDevice::Open(const AudioFormat& wanted, AudioSource& source) {
  if (sdl_ == nullptr) {
    sdl_ = LoadSdlLibrary();
    if (sdl_ == nullptr) return std::nullopt;
    sdl_->LogSetOutputFunction(DropLog, nullptr);
    sdl_->LogSetAllPriority(SDL_LOG_PRIORITY_CRITICAL);
    alsa_ = SilenceAlsa();
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tapir");
  }
  if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) return std::nullopt;
  SDL_AudioSpec asked{};
  asked.freq = wanted.sample_rate;
  asked.format = AUDIO_F32SYS;
  asked.channels = 1;
  asked.samples = static_cast<Uint16>(wanted.buffer_samples);
  asked.callback = Callback;
  asked.userdata = this;
  SDL_AudioSpec obtained{};
  source_ = &source;
  // No changes allowed: SDL converts to whatever the hardware takes. The device opens paused.
  device_ = sdl_->OpenAudioDevice(nullptr, 0, &asked, &obtained, 0);
  if (device_ == 0) {
    source_ = nullptr;
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    return std::nullopt;
  }
  return AudioFormat{.sample_rate = obtained.freq, .buffer_samples = obtained.samples};
}

void SdlAudioDevice::Start() { sdl_->PauseAudioDevice(device_, 0); }

void SdlAudioDevice::Close() {
  sdl_->CloseAudioDevice(device_);
  device_ = 0;
  source_ = nullptr;
  // Some drivers keep a thread polling for devices while the subsystem lives.
  sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Callback(void* self, std::uint8_t* stream, int length) {
  const auto count = static_cast<std::size_t>(length) / sizeof(float);
  static_cast<SdlAudioDevice*>(self)->source_->Fill(
      std::span<float>(reinterpret_cast<float*>(stream), count));
}

}  // namespace tapir::platform
