/*
 * Checks how two raw settings, either possibly null, become an off flag and a recording file name.
 */
#include "platform/audio/sound_environment.hpp"

#include <gtest/gtest.h>

namespace tapir::platform {
namespace {

TEST(SoundEnvironmentTest, NoSoundIsAnythingButNothingAndZero) {
  struct Case {
    const char* no_sound;
    bool off;
  };
  // The text is not read as a number or a word, so "00" and "false" turn sound off.
  const Case kCases[] = {
      {nullptr, false}, {"", false},  {"0", false}, {"1", true},
      {"00", true},     {"no", true}, {" 0", true}, {"false", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.no_sound == nullptr ? "unset" : c.no_sound);
    EXPECT_EQ(SoundEnvironmentFrom(c.no_sound, nullptr).off, c.off);
  }
}

TEST(SoundEnvironmentTest, SoundFileIsTakenAsGivenAndNoneWhenUnset) {
  EXPECT_EQ(SoundEnvironmentFrom(nullptr, nullptr).file, "");
  EXPECT_EQ(SoundEnvironmentFrom(nullptr, "").file, "");
  // The leading space survives, and turning sound off does not drop the name.
  EXPECT_EQ(SoundEnvironmentFrom("1", " my session.wav").file, " my session.wav");
}

}  // namespace
}  // namespace tapir::platform
