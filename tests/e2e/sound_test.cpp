// The sound of a session as the trainer makes it, recorded through TAPIR_SOUND_FILE on SDL's
// dummy driver (no sound card needed): every tone with its length and frequency, across the
// device's closing and reopening after a silence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "platform/audio/tone_renderer.hpp"
#include "platform/exit_status.hpp"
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

Environment RecordingTo(const std::string& file) {
  return {"TAPIR_NO_SOUND=0", "SDL_AUDIODRIVER=dummy", "TAPIR_SOUND_FILE=" + file};
}

// A sound file that cannot be recorded to is refused before the terminal is taken over: at
// once, where a FIFO used to wait for a reader with no signal heard.
TEST(SoundTest, SoundFileThatCannotBeRecordedToIsRefusedBeforeTheScreen) {
  TempDir dir;
  WriteLanguage(dir);
  ASSERT_EQ(mkfifo((dir / "snd.fifo").c_str(), 0600), 0);
  const std::string kind_note = "; a recording goes to a regular file or a new name";
  struct Case {
    std::string file;
    std::string why;
  };
  const Case kCases[] = {
      {"snd.fifo", "it is a named pipe (FIFO)" + kind_note},
      {dir.path().string(), "it is a folder" + kind_note},
      {"/dev/zero", "it is a character device" + kind_note},
      {std::string(5000, 'x') + ".wav", "File name too long"},
      {(dir.path() / "no_such_folder" / "session.wav").string(), "No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file.substr(0, 100));
    auto s = StartTrainer(dir, {}, RecordingTo(c.file));
    EXPECT_EQ(s->WaitExit(), kRecordingStatus);
    // The message wraps on the screen: it is looked for in what the program wrote.
    EXPECT_NE(s->Transcript().find("Tapir: cannot record the session's sound to \"" + c.file +
                                   "\": " + c.why),
              std::string::npos)
        << s->Dump();
    EXPECT_EQ(s->Transcript().find("\x1b[?1049h"), std::string::npos) << "the screen was taken";
    EXPECT_TRUE(s->ModesRestored());
  }
  EXPECT_EQ(std::filesystem::status(dir / "snd.fifo").type(), std::filesystem::file_type::fifo);
}

// The null device takes the place of no recording: nothing of libsndfile is loaded for it.
TEST(SoundTest, NullDeviceAsTheSoundFileRecordsNothing) {
  TempDir dir;
  WriteLanguage(dir);
  auto s = StartTrainer(dir, {}, RecordingTo("/dev/null"));
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  // A recording would have loaded it before the screen; SDL may bring it in with the first tone.
  EXPECT_FALSE(HasLibrary(s->Pid(), "libsndfile"));
  ASSERT_TRUE(TypeLine(*s, line, 1, 1));
  s->Send(kEsc);
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send(" ");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->Transcript().find("recording"), std::string::npos) << s->Dump();
}

// With no device to be had (SDL's audio cannot start with a driver that does not exist), the
// session runs silent and the closing line is followed by one that says so, status 0; the
// recording asked for still holds the session's sound, rendered at the output's pace. Only a
// tone wanted makes the note: a session left before any key has none.
TEST(SoundTest, NoSoundDeviceIsToldAfterTheClosingLineAndTheRecordingStillHoldsTheSound) {
  const std::string kNote = "Tapir: no sound device; clicks, beeps and the metronome were silent.";
  struct Case {
    const char* name;
    const char* driver;
    bool record;
    bool type;  // a click and an error beep
    bool told;
  };
  const Case kCases[] = {
      {"no device", "no-such-driver", false, true, true},
      {"no device, recording", "no-such-driver", true, true, true},
      {"no device, no tone wanted", "no-such-driver", false, false, false},
      {"a device", "dummy", false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteLanguage(dir);
    const auto file = dir.path() / "session.wav";
    Environment env = {"TAPIR_NO_SOUND=0", std::string("SDL_AUDIODRIVER=") + c.driver};
    if (c.record) env.push_back("TAPIR_SOUND_FILE=" + file.string());
    auto s = StartTrainer(dir, {}, env);
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    if (c.type) {
      ASSERT_TRUE(TypeLine(*s, line, 1, 1));  // a click
      const char wrong = WrongKey("asd");
      s->Send(std::string(1, wrong));  // the error beep
      ASSERT_TRUE(s->WaitFor("the wrong key",
                             [&] { return s->At(2, 2).ch == static_cast<char32_t>(wrong); }));
      // The beep's 0.5 s past, so that its whole tone is in the recording.
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    s->Send(kEsc);
    ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
    s->Send(" ");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_TRUE(s->ModesRestored());
    const std::string& out = s->Transcript();
    const std::size_t note = out.find(kNote);
    if (!c.told) {
      EXPECT_EQ(note, std::string::npos) << s->Dump();
      continue;
    }
    const std::size_t closing = out.find("Tapir: 0 lines, ");
    ASSERT_NE(closing, std::string::npos) << s->Dump();
    EXPECT_GT(closing, out.rfind("\x1b[?1049l")) << "told on the alternate screen";
    ASSERT_NE(note, std::string::npos) << s->Dump();
    // On a line of its own, right after the session's figures.
    EXPECT_EQ(out.find('\n', closing) + 1, note) << s->Dump();
    if (!c.record) continue;
    support::ExpectSizesAgree(file);
    const std::vector<Tone> tones = FindTones(support::ReadRecording(file));
    SCOPED_TRACE("tones:" + Describe(tones));
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].hz, 100);
    EXPECT_EQ(tones[0].length, 48u);
    EXPECT_EQ(tones[1].hz, 1000);
    EXPECT_GE(tones[1].length, 4800u);
    EXPECT_LE(tones[1].length, 4800u + 25 * 48);
  }
}

// Under a file-size limit the recording stops at it, its header valid, and the session goes on;
// once the terminal is restored and the closing line written, the stop is told, with when and
// why. A session that went to its farewell screen then ends with the recording's status; a
// break keeps its own.
TEST(SoundTest, RecordingStoppedByAFileSizeLimitIsToldAfterTheClosingLine) {
  // Some 0.2 s of sound: the click's device runs on for 3 s, far beyond.
  constexpr rlim_t kLimit = 40'002;
  struct Case {
    const char* ending;
    std::string_view keys;  // after the first letter
    int status;
    const char* closing;  // the line before the recording's
  };
  const Case kCases[] = {
      {"farewell", kEsc, kRecordingStatus, "Tapir: 0 lines, 3 characters"},
      {"break", kCtrlC, 255, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ending);
    TempDir dir;
    WriteLanguage(dir);
    const auto file = dir.path() / "session.wav";
    SessionOptions options;
    options.dir = dir.path();
    options.env = RecordingTo(file.string());
    options.file_size_limit = kLimit;
    const auto started = std::chrono::steady_clock::now();
    PtySession s(TrainerBinary(), std::move(options));
    const std::string line = WaitForLine(s);
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(TypeLine(s, line, 1, 1));
    // The file reaches the limit, then stays at its last whole sample.
    ASSERT_TRUE(s.WaitFor("the limit reached", [&] {
      return std::filesystem::exists(file) && std::filesystem::file_size(file) + 4 > kLimit;
    }));
    ASSERT_TRUE(TypeLine(s, line, 2, 3));  // the session goes on, clicking
    s.Send(c.keys);
    if (c.status != 255) {
      ASSERT_TRUE(s.WaitFor("the farewell screen", [&] { return s.RowText(1) == kTitle; }));
      s.Send(" ");
    }
    EXPECT_EQ(s.WaitExit(), c.status);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(s.AltScreen());
    EXPECT_TRUE(s.ModesRestored());

    const std::string& out = s.Transcript();
    const std::string told =
        "Tapir: the recording of the session's sound to \"" + file.string() + "\" stopped ";
    const std::size_t at = out.find(told);
    ASSERT_NE(at, std::string::npos) << s.Dump();
    EXPECT_GT(at, out.rfind("\x1b[?1049l")) << "told on the alternate screen";
    if (c.closing != nullptr) {
      EXPECT_LT(out.find(c.closing), at) << s.Dump();
    }
    const std::string why =
        " s into the session: File too large; the file holds the sound until then";
    const std::size_t seconds_end = out.find(why, at);
    ASSERT_NE(seconds_end, std::string::npos) << s.Dump();
    const double seconds = std::stod(out.substr(at + told.size(), seconds_end - at - told.size()));
    EXPECT_GT(seconds, 0.0);
    EXPECT_LT(seconds, elapsed);

    // Every whole sample up to the limit, the click at its start; the header says so.
    support::ExpectSizesAgree(file);
    const std::vector<float> samples = support::ReadRecording(file);
    EXPECT_LE(std::filesystem::file_size(file), kLimit);
    EXPECT_GT(samples.size(), (kLimit - 200) / sizeof(float));
    const std::vector<Tone> tones = FindTones(samples);
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones[0].hz, 100);
  }
}

}  // namespace
}  // namespace tapir::e2e
