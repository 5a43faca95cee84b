#pragma once

#include <cstdint>

#include "platform/ports.hpp"

namespace tapir::platform {

// The tone generator of a build without sound: tones are dropped, delays still wait their time,
// so the program keeps the timing it has with sound.
class SilentToneGenerator : public ToneGenerator {
 public:
  void StartTone(std::uint16_t /*hz*/) override {}
  void StopTone() override {}
  // Waits the time on the steady clock as the speaker does (precise_wait.hpp); returns early
  // once a stop is requested (stop_request.hpp). The keyboard served takes its keys every 10 ms
  // of a wait as long or longer.
  void DelayMs(std::uint16_t ms) override;
  void ServeKeyboard(Keyboard* keyboard) override { keyboard_ = keyboard; }

 private:
  Keyboard* keyboard_ = nullptr;
};

}  // namespace tapir::platform
