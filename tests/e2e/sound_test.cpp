// The sound of a session as the trainer makes it, played through the real libasound into a PCM
// of ALSA's file plugin paced like a card (no sound card needed; support/alsa_sink.hpp) and
// recorded through TAPIR_SOUND_FILE: every tone with its length and frequency, across the
// device's closing and reopening after a silence.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "platform/audio/tone_renderer.hpp"
#include "platform/exit_status.hpp"
#include "support/alsa_sink.hpp"
#include "support/thread_switches.hpp"
#include "support/tone_finder.hpp"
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

// Runs of sound apart by more than 1 ms of silence, each with the frequency it is exactly.
std::vector<Tone> FindTones(const std::vector<float>& samples) {
  std::vector<Tone> tones;
  for (const support::FoundTone& found : support::FindTones(samples)) {
    int hz = 0;
    for (int candidate : {100, 1000, 10000}) {
      if (IsWaveOf(samples, found.first, found.length, candidate)) hz = candidate;
    }
    tones.push_back({found.first, found.length, hz});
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
  const support::AlsaFileSink card(dir.path());
  auto s = StartTrainer(
      dir, {}, {"TAPIR_NO_SOUND=0", card.Environment(), "TAPIR_SOUND_FILE=" + file.string()});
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

  const auto expect_tone = [](const Tone& tone, int hz, std::size_t samples) {
    EXPECT_EQ(tone.hz, hz);
    // A Beep's tone runs from its start's stamp to the end of its wait, to the nanosecond: a
    // sample more at most, unless a busy machine woke the thread later than the stream's lag.
    EXPECT_GE(tone.length, samples);
    EXPECT_LE(tone.length, samples + 25 * 48);
  };
  // What the card played, and the recording, which also holds the spell the device was closed.
  const std::vector<float> played = card.Samples();
  const std::vector<float> recorded = support::ReadRecording(file);
  for (const auto& [name, samples] : {std::pair{"played", &played}, {"recorded", &recorded}}) {
    const std::vector<Tone> tones = FindTones(*samples);
    SCOPED_TRACE(std::string(name) + " tones:" + Describe(tones));
    ASSERT_GE(tones.size(), 6u);
    expect_tone(tones[0], 100, 48);
    expect_tone(tones[1], 1000, 4800);
    for (std::size_t i = 2; i + 1 < tones.size(); ++i) {
      SCOPED_TRACE("beat " + std::to_string(i - 1));
      expect_tone(tones[i], 1000, 960);
      // 18 ticks apart, as near as the stream's buffers keep to the clock: the card takes a
      // pipe's page at a time, 21 ms of sound.
      if (i > 2) {
        EXPECT_NEAR(static_cast<double>(tones[i].first - tones[i - 1].first), 18 * 48000 / 18.2,
                    48 * 25);
      }
    }
    expect_tone(tones.back(), 10000, 24000);
  }
  // The closed spell is in the recording as silence: the first beat came more than 3.5 s after
  // the error beep.
  const std::vector<Tone> tones = FindTones(recorded);
  ASSERT_GE(tones.size(), 3u);
  EXPECT_GT(tones[2].first - tones[1].first, std::size_t{3450} * 48);
}

// The speed the panel shows (row 4, from column 30), or -1 for none.
int PanelSpeed(const PtySession& s) {
  const std::string row = s.RowText(4);
  const std::size_t digit = row.find_first_of("0123456789", 29);
  return digit == std::string::npos ? -1 : std::stoi(row.substr(digit));
}

// The program stopped (SIGSTOP, as a debugger or Ctrl-Z stops it) for 2.5 s with the metronome on,
// then continued: the beats it missed are not played back to back once it goes on, and the key
// wait that spanned the stop is no typing interval, so the line's speed stays that of the keys
// typed.
TEST(SoundTest, AStopPlaysNoBurstOfBeatsAndItsKeyWaitIsNoTypingInterval) {
  TempDir dir;
  WriteLanguage(dir);
  const support::AlsaFileSink card(dir.path());
  auto s = StartTrainer(dir, {}, {"TAPIR_NO_SOUND=0", card.Environment()});
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  s->Send(kF3);  // the metronome on, the click off
  const auto type = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      ASSERT_TRUE(TypeLine(*s, line, i, i));
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
  };
  type(1, 4);
  ASSERT_TRUE(s->WaitFor("the speed", [&] { return PanelSpeed(*s) > 0; }));
  const int speed_before = PanelSpeed(*s);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_EQ(kill(s->Pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_EQ(kill(s->Pid(), SIGCONT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  type(5, 7);
  ASSERT_TRUE(s->WaitFor("the echo", [&] { return WaitForEcho(*s, line, 7); }));
  // Five intervals of some 0.12 s but the one spanning the stop, left out: with it the mean
  // would be some 0.6 s, 100 a minute.
  const int speed_after = PanelSpeed(*s);
  EXPECT_GT(speed_after, speed_before / 3) << s->Dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // a beat after the stop
  s->Send(kF3);
  s->Send(kEsc);
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send(" ");
  ASSERT_EQ(s->WaitExit(), 0);

  // Beats only, each whole and alone. The stream stood still while the program was stopped, so
  // the beat after the stop may come closer to the one before than a beat period, but never as
  // a burst: never two within a quarter of a second.
  const std::vector<support::FoundTone> tones = support::FindTones(card.Samples());
  SCOPED_TRACE("tones:" + support::Describe(tones));
  ASSERT_GE(tones.size(), 2u);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    EXPECT_LE(tones[i].length, 1920u + 25 * 48);
    EXPECT_NEAR(tones[i].hz, 1000, 30);
    if (i > 0) {
      EXPECT_GT(tones[i].first - tones[i - 1].first, 12000u);
    }
  }
}

// The device stays open for 3 s after a tone, and all the while the metronome is on, but the
// thread that feeds it sleeps while nothing sounds: it wakes for each tone, where a stream fed
// all the time wakes it once a period, 200 times a second.
TEST(SoundTest, TheDeviceThreadSleepsWhileNothingSounds) {
  struct Case {
    const char* name;
    bool metronome;  // or a click
    int window_ms;
    long at_most;  // of its wake-ups in the window
  };
  const Case kCases[] = {
      {"after a click", false, 1000, 10},
      // Two or three beats, each some ten periods with its lag and the silence after it.
      {"the metronome on, beats 0.99 s apart", true, 2000, 80},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteLanguage(dir);
    const support::AlsaFileSink card(dir.path());
    auto s = StartTrainer(dir, {}, {"TAPIR_NO_SOUND=0", card.Environment()});
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    if (c.metronome) {
      s->Send(kF3);
    } else {
      ASSERT_TRUE(TypeLine(*s, line, 1, 1));
    }
    ASSERT_TRUE(s->WaitFor("the device open", [&] {
      return support::ThreadSwitches(std::to_string(s->Pid()), "tapir-alsa") >= 0;
    }));
    // The click's stream has stood long since.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = support::ThreadSwitches(std::to_string(s->Pid()), "tapir-alsa");
    std::this_thread::sleep_for(std::chrono::milliseconds(c.window_ms));
    const long after = support::ThreadSwitches(std::to_string(s->Pid()), "tapir-alsa");
    ASSERT_GE(after, 0) << "the device closed";
    EXPECT_LE(after - before, c.at_most);
    if (c.metronome) s->Send(kF3);
    s->Send(kEsc);
    ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
    s->Send(" ");
    ASSERT_EQ(s->WaitExit(), 0);
    // And the tones were played.
    card.Drain();
    const std::vector<Tone> tones = FindTones(card.Samples());
    SCOPED_TRACE("tones:" + Describe(tones));
    ASSERT_GE(tones.size(), c.metronome ? 2u : 1u);
    EXPECT_EQ(tones[0].hz, c.metronome ? 1000 : 100);
  }
}

Environment RecordingTo(const std::string& file, const support::AlsaFileSink& card) {
  return {"TAPIR_NO_SOUND=0", card.Environment(), "TAPIR_SOUND_FILE=" + file};
}

// A sound file that cannot be recorded to is refused before the terminal is taken over: at
// once, where a FIFO used to wait for a reader with no signal heard.
TEST(SoundTest, SoundFileThatCannotBeRecordedToIsRefusedBeforeTheScreen) {
  TempDir dir;
  WriteLanguage(dir);
  ASSERT_EQ(mkfifo((dir / "snd.fifo").c_str(), 0600), 0);
  const support::AlsaFileSink card(dir.path());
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
    auto s = StartTrainer(dir, {}, RecordingTo(c.file, card));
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
  const support::AlsaFileSink card(dir.path());
  auto s = StartTrainer(dir, {}, RecordingTo("/dev/null", card));
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  // A recording would have loaded it before the screen; libasound does not bring it in.
  EXPECT_FALSE(HasLibrary(s->Pid(), "libsndfile"));
  ASSERT_TRUE(TypeLine(*s, line, 1, 1));
  s->Send(kEsc);
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send(" ");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->Transcript().find("recording"), std::string::npos) << s->Dump();
}

// With no device to be had (a PCM that no configuration names, or a card that does not exist),
// the session runs silent, nothing of ALSA's is printed, and the closing line is followed by one
// that says so, status 0; the recording asked for still holds the session's sound, rendered at
// the output's pace. Only a tone wanted makes the note: a session left before any key has none.
TEST(SoundTest, NoSoundDeviceIsToldAfterTheClosingLineAndTheRecordingStillHoldsTheSound) {
  const std::string kNote = "Tapir: no sound device; clicks, beeps and the metronome were silent.";
  struct Case {
    const char* name;
    bool test_card;      // ALSA's configuration that of the test's card, or the system's own
    const char* device;  // TAPIR_SOUND_DEVICE, if any
    bool record;
    bool type;  // a click and an error beep
    bool told;
  };
  const Case kCases[] = {
      {"no device", true, "no_such_pcm", false, true, true},
      {"no device, recording", true, "no_such_pcm", true, true, true},
      {"no device, no tone wanted", true, "no_such_pcm", false, false, false},
      {"no such card", false, "hw:99", false, true, true},
      {"the default device", true, nullptr, false, true, false},
      {"a device named", true, support::AlsaFileSink::kPcmName, false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteLanguage(dir);
    const auto file = dir.path() / "session.wav";
    const support::AlsaFileSink card(dir.path());
    Environment env = {"TAPIR_NO_SOUND=0"};
    if (c.test_card) env.push_back(card.Environment());
    if (c.device != nullptr) env.push_back(std::string("TAPIR_SOUND_DEVICE=") + c.device);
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
    EXPECT_EQ(out.find("ALSA"), std::string::npos) << s->Dump();
    const std::size_t note = out.find(kNote);
    if (!c.told) {
      EXPECT_EQ(note, std::string::npos) << s->Dump();
      // The tones wanted went to the card.
      EXPECT_EQ(support::FindTones(card.Samples()).size(), c.type ? 2u : 0u);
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
    const support::AlsaFileSink card(dir.path());
    options.env = RecordingTo(file.string(), card);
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
