/*
 * Runs Beep against a recording tone generator and compares the timestamped frequency changes,
 * where frequency 0 means the tone was stopped.
 */
#include "screen/beep.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.hpp"

namespace tapir::screen {
namespace {

using Event = fakes::RecordingToneGenerator::Event;

TEST(BeepTest, SoundsForTheDurationThenStops) {
  struct Case {
    std::uint16_t hz, ms;
    std::vector<Event> events;
  };
  const Case kCases[] = {
      {1000, 100, {{0, 1000}, {100, 0}}},
      {440, 0, {{0, 440}, {0, 0}}},
      {18, 50, {{50, 0}}},  // no tone, but the wait still passes
      {19, 5, {{0, 19}, {5, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz, " + std::to_string(c.ms) + " ms");
    fakes::RecordingToneGenerator tone;
    Beep(tone, c.hz, c.ms);
    EXPECT_EQ(tone.events, c.events);
    EXPECT_EQ(tone.now_ms, c.ms);
  }
}

TEST(BeepTest, InnerBeepDuringAnOuterOneStopsTheToneAndTheOuterStopsAgain) {
  fakes::RecordingToneGenerator tone;
  // The inner beep runs within the outer one's wait: it silences the tone at 20 ms, and the outer
  // 100 ms are counted after that, so the outer stop lands at 120.
  tone.during_delay = [&tone] { Beep(tone, 2000, 20); };
  Beep(tone, 1000, 100);
  const std::vector<Event> expected = {{0, 1000}, {0, 2000}, {20, 0}, {120, 0}};
  EXPECT_EQ(tone.events, expected);
}

}  // namespace
}  // namespace tapir::screen
