#include "platform/sound_environment.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tapir::platform {
namespace {

TEST(SoundEnvironmentTest, NoSoundIsAnythingButNothingAndZero) {
  struct Case {
    std::string no_sound;  // empty when unset, too
    bool off;
  };
  const Case kCases[] = {
      {"", false},  {"0", false}, {"1", true},     {"00", true},
      {"no", true}, {" 0", true}, {"false", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("TAPIR_NO_SOUND=" + c.no_sound);
    EXPECT_EQ(SoundEnvironmentFrom(c.no_sound, "").off, c.off);
  }
  // The sound file is taken as given, whether sound is on or off.
  EXPECT_EQ(SoundEnvironmentFrom("1", " my session.wav").file, " my session.wav");
}

}  // namespace
}  // namespace tapir::platform
