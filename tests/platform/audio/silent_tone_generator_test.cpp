#include "platform/audio/silent_tone_generator.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tapir::platform {
namespace {

TEST(SilentToneGeneratorTest, TonesAreDroppedAndDelaysStillWait) {
  SilentToneGenerator tone;
  for (int ms : {0, 1, 20}) {
    SCOPED_TRACE(ms);
    const auto start = std::chrono::steady_clock::now();
    tone.StartTone(1000);
    tone.DelayMs(static_cast<std::uint16_t>(ms));
    tone.StopTone();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
  }
}

}  // namespace
}  // namespace tapir::platform
