#include "platform/audio/sound_recorder.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/program_exit.hpp"
#include "support/temp_dir.hpp"
#include "support/wav_file.hpp"

namespace tapir::platform {
namespace {

constexpr int kRate = 48000;

std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The sizes in the header agree with the file's length: the RIFF chunk's, and the data chunk's,
// which is the last. A reader that trusts them reads the whole file; libsndfile alone would
// forgive a stale header.
void ExpectSizesAgree(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  std::size_t at = 12;
  while (at + 8 <= bytes.size() && bytes.substr(at, 4) != "data") {
    at += 8 + U32At(bytes, at + 4) + (U32At(bytes, at + 4) & 1);
  }
  ASSERT_LE(at + 8, bytes.size()) << "no data chunk";
  EXPECT_EQ(U32At(bytes, at + 4), bytes.size() - at - 8);
}

// The file as any reader sees it: its sizes and format checked, its samples read.
std::vector<float> ReadWav(const std::string& file) {
  ExpectSizesAgree(file);
  return support::ReadRecording(file);
}

TEST(SoundRecorderTest, FileHoldsEverySampleWrittenWhileStillOpen) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  std::vector<float> ramp(240);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 240 - 0.5f;
  SoundRecorder recorder(file, kRate);
  EXPECT_TRUE(ReadWav(file).empty());
  std::vector<float> expected;
  struct Step {
    const char* what;
    std::vector<float> samples;  // written as they are, or
    std::int64_t silence;        // as many zeros
  };
  for (const Step& step :
       {Step{"samples", {0.5f, -0.25f, 1.0f}, 0},
        Step{"silence across several of its blocks", {}, 10'001},
        Step{"a buffer after the silence", ramp, 0}, Step{"an empty buffer", {}, 0}}) {
    SCOPED_TRACE(step.what);
    if (step.silence > 0) {
      recorder.WriteSilence(step.silence);
      expected.resize(expected.size() + static_cast<std::size_t>(step.silence), 0.0f);
    } else {
      recorder.Write(step.samples);
      expected.insert(expected.end(), step.samples.begin(), step.samples.end());
    }
    // The header is up to date after every write, as if the program were killed now.
    EXPECT_EQ(ReadWav(file), expected);
  }
}

TEST(SoundRecorderTest, FileThatCannotBeCreatedIsTheIoErrorStopNamingIt) {
  support::TempDir dir;
  struct Case {
    std::string file;
    int code;
  };
  // In a missing folder, a folder itself, and a device on which the header cannot be written.
  for (const Case& c : {Case{dir / "no_such_folder/session.wav", ENOENT},
                        Case{dir.path().string(), EISDIR}, Case{"/dev/full", ENOSPC}}) {
    SCOPED_TRACE(c.file);
    try {
      SoundRecorder recorder(c.file, kRate);
      ADD_FAILURE() << "no stop";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status(), c.code);
      EXPECT_EQ(exit.message(), "Tapir: I/O error " + std::to_string(c.code) + " (" +
                                    std::strerror(c.code) + ") in file \"" + c.file + "\"");
    }
  }
}

TEST(SoundRecorderTest, MissingLibsndfileIsAnIoErrorStopNamingTheFileAndThePackage) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  try {
    SoundRecorder recorder(nullptr, file, kRate);
    ADD_FAILURE() << "no stop";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), ELIBACC);
    EXPECT_EQ(exit.message(), "Tapir: I/O error " + std::to_string(ELIBACC) + " (" +
                                  std::strerror(ELIBACC) + ") in file \"" + file +
                                  "\": writing it needs libsndfile.so.1, of the package "
                                  "libsndfile1");
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A file size limit makes a write fail part-way (SIGXFSZ ignored, so the write returns EFBIG).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    rlimit limit = old_limit_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() { Lift(); }
  void Lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_limit_{};
  void (*old_handler_)(int);
  bool lifted_ = false;
};

TEST(SoundRecorderTest, WriteErrorEndsTheRecordingShortSilentlyAndLeavesItWhole) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  const std::vector<float> buffer(1000, 0.25f);
  constexpr rlim_t kLimit = 10'000;
  SoundRecorder recorder(file, kRate);
  FileSizeLimit limit(kLimit);
  for (int i = 0; i < 4; ++i) recorder.Write(buffer);  // the third one reaches the limit
  limit.Lift();
  const std::vector<float> before = ReadWav(file);
  // Once failed, the recording has ended: nothing more is written, even where it could be.
  recorder.Write(buffer);
  recorder.WriteSilence(100);
  const std::vector<float> after = ReadWav(file);
  EXPECT_GT(before.size(), 2000u);
  EXPECT_LT(before.size(), 2500u);
  EXPECT_EQ(before, std::vector<float>(before.size(), 0.25f));
  EXPECT_EQ(after, before);
  EXPECT_EQ(std::filesystem::file_size(file), kLimit);
}

}  // namespace
}  // namespace tapir::platform
