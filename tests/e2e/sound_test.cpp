// The sound of a session as the trainer makes it, recorded through TAPIR_SOUND_FILE on SDL's
// dummy driver (no sound card needed): every tone with its length and frequency, across the
// device's closing and reopening after a silence.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "platform/audio/tone_renderer.hpp"
#include "support/wav_file.hpp"

namespace tapir::e2e {
namespace {

constexpr int kRate = 48000;

struct Tone {
  std::size_t first;
  std::size_t length;
  int hz;  // of the candidates, the one whose wave it is sample for sample; 0 for none
};

// The same frequency's wave as the tone generator renders it from silence.
bool IsWaveOf(const std::vector<float>& samples, std::size_t first, std::size_t length, int hz) {
  platform::ToneRenderer renderer(kRate);
  renderer.Push({0, static_cast<std::uint16_t>(hz)});
  std::vector<float> wave(length);
  renderer.Render(wave);
  for (std::size_t i = 0; i < length; ++i) {
    if (std::abs(wave[i] - samples[first + i]) > 1e-4f) return false;
  }
  return true;
}

// Runs of sound apart by more than 1 ms of silence.
std::vector<Tone> FindTones(const std::vector<float>& samples) {
  std::vector<Tone> tones;
  std::size_t n = 0;
  while (n < samples.size()) {
    if (samples[n] == 0.0f) {
      ++n;
      continue;
    }
    const std::size_t first = n;
    std::size_t last = n;
    for (; n < samples.size() && n - last <= 48; ++n) {
      if (samples[n] != 0.0f) last = n;
    }
    const std::size_t length = last + 1 - first;
    int hz = 0;
    for (int candidate : {100, 1000, 10000}) {
      if (IsWaveOf(samples, first, length, candidate)) hz = candidate;
    }
    tones.push_back({first, length, hz});
  }
  return tones;
}

std::string Describe(const std::vector<Tone>& tones) {
  std::ostringstream text;
  for (const Tone& t : tones) {
    text << "\n  at " << t.first << ": " << t.length << " samples of " << t.hz << " Hz";
  }
  return text.str();
}

TEST(SoundTest, SessionRecordingHoldsEveryToneWithItsLengthAndFrequency) {
  TempDir dir;
  WriteLanguage(dir);
  const auto file = dir.path() / "session.wav";
  auto s = StartTrainer(
      dir, {}, {"TAPIR_NO_SOUND=0", "SDL_AUDIODRIVER=dummy", "TAPIR_SOUND_FILE=" + file.string()});
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(TypeLine(*s, line, 1, 1));  // a click
  const char wrong = WrongKey("asd");
  s->Send(std::string(1, wrong));  // the error beep, then the key in its cell
  ASSERT_TRUE(
      s->WaitFor("the wrong key", [&] { return s->At(2, 2).ch == static_cast<char32_t>(wrong); }));
  // After 3 s of silence the device closes; the metronome opens it again.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  s->Send(kF3);
  // Three beat points at least, 18 ticks (0.99 s) apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  // The metronome off; F2 hides the keyboard once that is done, and a beat under way then ends.
  s->Send(kF3);
  s->Send(kF2);
  ASSERT_TRUE(s->WaitFor("the keyboard hidden", [&] { return s->RowText(8).empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // 18 slower tempos, silently, then the warning at the slowest; F2 shows the keyboard after.
  for (int i = 0; i < 19; ++i) s->Send(kPgDn);
  s->Send(kF2);
  ASSERT_TRUE(s->WaitFor("the keyboard shown", [&] { return !s->RowText(8).empty(); }));
  s->Send(kEsc);
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send(" ");
  ASSERT_EQ(s->WaitExit(), 0);

  const std::vector<Tone> tones = FindTones(support::ReadRecording(file));
  SCOPED_TRACE("tones:" + Describe(tones));
  ASSERT_GE(tones.size(), 6u);
  const auto expect_tone = [](const Tone& tone, int hz, std::size_t samples) {
    EXPECT_EQ(tone.hz, hz);
    // A Beep's tone runs from its start's stamp to the end of its wait, to the nanosecond: a
    // sample more at most, unless a busy machine woke the thread later than the stream's lag.
    EXPECT_GE(tone.length, samples);
    EXPECT_LE(tone.length, samples + 25 * 48);
  };
  expect_tone(tones[0], 100, 48);
  expect_tone(tones[1], 1000, 4800);
  for (std::size_t i = 2; i + 1 < tones.size(); ++i) {
    SCOPED_TRACE("beat " + std::to_string(i - 1));
    expect_tone(tones[i], 1000, 960);
  }
  expect_tone(tones.back(), 10000, 24000);
  // The closed spell is in the file as silence: the first beat came more than 3.5 s after the
  // error beep (the file's time runs up to 3 % slow on the dummy driver).
  EXPECT_GT(tones[2].first - tones[1].first, std::size_t{3400} * 48);
}

TEST(SoundTest, SoundFileThatCannotBeCreatedEndsWithAnIoErrorNamingIt) {
  TempDir dir;
  WriteLanguage(dir);
  const std::string file = (dir.path() / "no_such_folder" / "session.wav").string();
  auto s = StartTrainer(dir, {},
                        {"TAPIR_NO_SOUND=0", "SDL_AUDIODRIVER=dummy", "TAPIR_SOUND_FILE=" + file});
  EXPECT_EQ(s->WaitExit(), 2);
  EXPECT_TRUE(s->TerminalCooked());
  // The message wraps on the screen: it is looked for in what the program wrote.
  EXPECT_NE(s->Transcript().find("Tapir: I/O error 2 (No such file or directory) in file \"" +
                                 file + "\""),
            std::string::npos)
      << s->Dump();
}

}  // namespace
}  // namespace tapir::e2e
