/*
 * Checks that a generator without sound still waits its full time by the steady clock, and that a
 * wait serves the attached keyboard only if it is long enough.
 */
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
    // Only a lower bound, as a busy machine may wake the thread late; at 0 ms it holds whatever
    // the wait does.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
  }
}

// Counts how often the wait has it take the keys that arrived.
class CountingKeyboard : public Keyboard {
 public:
  std::uint8_t ReadKey() override { return 0; }
  void TakeArrivedKeys() override { ++taken; }
  int taken = 0;
};

TEST(SilentToneGeneratorTest, AWaitHasTheKeyboardTakeItsKeysAsItGoesAndAClickHasNot) {
  SilentToneGenerator tone;
  CountingKeyboard keyboard;
  tone.ServeKeyboard(&keyboard);
  tone.DelayMs(1);
  EXPECT_EQ(keyboard.taken, 0);
  tone.DelayMs(100);
  EXPECT_GE(keyboard.taken, 1);  // about every 10 ms
  const int taken = keyboard.taken;
  // Detached before a 30 ms wait, which would otherwise be long enough to raise the count.
  tone.ServeKeyboard(nullptr);
  tone.DelayMs(30);
  EXPECT_EQ(keyboard.taken, taken);
}

}  // namespace
}  // namespace tapir::platform
