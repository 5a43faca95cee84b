#include "platform/audio/sound_recorder.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_exit.hpp"
#include "support/exit_status.hpp"
#include "support/temp_dir.hpp"
#include "support/wav_file.hpp"

namespace tapir::platform {
namespace {

constexpr int kRate = 48000;

// The file as any reader sees it: its sizes and format checked, its samples read.
std::vector<float> ReadWav(const std::string& file) {
  support::ExpectSizesAgree(file);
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

// A name that cannot be recorded to is refused with its reason, before anything is written; a
// FIFO or a device is not even opened, so nothing waits for a reader or acts on the device.
TEST(SoundRecorderTest, NameThatCannotBeRecordedToIsRefusedWithItsReason) {
  support::TempDir dir;
  const std::string fifo = dir / "snd.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = dir / "snd.sock";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  std::string deep;
  while (deep.size() < 5000) deep += "a/";
  const std::string kind_note = "; a recording goes to a regular file or a new name";
  struct Case {
    std::string file;
    std::string why;
  };
  const Case kCases[] = {
      {dir / "no_such_folder/session.wav", std::strerror(ENOENT)},
      {dir.path().string(), "it is a folder" + kind_note},
      {fifo, "it is a named pipe (FIFO)" + kind_note},
      {socket_path, "it is a socket" + kind_note},
      {"/dev/zero", "it is a character device" + kind_note},
      {"/dev/full", "it is a character device" + kind_note},
      // Longer than the system takes as a path, and as one of its names.
      {dir / (deep + "session.wav"), std::strerror(ENAMETOOLONG)},
      {dir / (std::string(300, 'y') + ".wav"), std::strerror(ENAMETOOLONG)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file.substr(0, 100));
    std::string message;
    EXPECT_EQ(support::ExitStatusOf([&] { SoundRecorder recorder(c.file, kRate); }, &message),
              kRecordingStatus);
    EXPECT_EQ(message, "Tapir: cannot record the session's sound to \"" + c.file + "\": " + c.why);
  }
  ::close(sock);
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
}

TEST(SoundRecorderTest, MissingLibsndfileIsRefusedNamingTheFileAndThePackage) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  std::string message;
  EXPECT_EQ(support::ExitStatusOf([&] { SoundRecorder recorder(nullptr, file, kRate); }, &message),
            kRecordingStatus);
  EXPECT_EQ(message, "Tapir: cannot record the session's sound to \"" + file +
                         "\": writing it needs libsndfile.so.1, of the package libsndfile1");
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A regular file is emptied and written anew, also through a symbolic link, which is followed.
TEST(SoundRecorderTest, ExistingFileOrLinkToOneIsRecordedOver) {
  support::TempDir dir;
  dir.Write("old.wav", std::string(100'000, 'z'));
  std::filesystem::create_symlink(dir / "old.wav", dir / "link.wav");
  for (const char* name : {"old.wav", "link.wav"}) {
    SCOPED_TRACE(name);
    {
      SoundRecorder recorder(dir / name, kRate);
      recorder.Write(std::vector<float>{0.5f, -0.5f});
    }
    EXPECT_EQ(ReadWav(dir / "old.wav"), (std::vector<float>{0.5f, -0.5f}));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.wav"));
}

TEST(SoundRecorderTest, NullDeviceIsTheOnlyDeviceTakenAsNoRecording) {
  support::TempDir dir;
  dir.Write("file.wav", "");
  std::filesystem::create_symlink("/dev/null", dir / "null");
  EXPECT_TRUE(IsNullDevice("/dev/null"));
  EXPECT_TRUE(IsNullDevice(dir / "null"));
  for (const std::string& other : {std::string("/dev/zero"), dir / "file.wav", dir / "missing"}) {
    EXPECT_FALSE(IsNullDevice(other)) << other;
  }
}

// A file size limit makes a write fail part-way, with EFBIG: the recorder itself ignores
// SIGXFSZ while it lives, else the signal would end this test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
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
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_limit_{};
  bool lifted_ = false;
};

void CountSignal(int) {}

// SIGXFSZ's handler as it is now.
void (*FileSizeSignalHandler())(int) {
  struct sigaction now {};
  sigaction(SIGXFSZ, nullptr, &now);
  return now.sa_handler;
}

TEST(SoundRecorderTest, WriteErrorStopsTheRecordingAtItsLastWholeSampleAndTellsWhyAndWhen) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  const std::vector<float> buffer(1000, 0.25f);
  // Not on a sample's border, so the failing write leaves part of one.
  constexpr rlim_t kLimit = 10'001;
  struct sigaction counting {};
  counting.sa_handler = CountSignal;
  struct sigaction before {};
  sigaction(SIGXFSZ, &counting, &before);
  {
    SoundRecorder recorder(file, kRate);
    EXPECT_EQ(FileSizeSignalHandler(), SIG_IGN);
    FileSizeLimit limit(kLimit);
    recorder.Write(buffer);
    recorder.Write(buffer);
    EXPECT_FALSE(recorder.Stopped());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    recorder.Write(buffer);  // reaches the limit
    limit.Lift();
    ASSERT_TRUE(recorder.Stopped());
    EXPECT_EQ(recorder.Stopped()->error, EFBIG);
    EXPECT_GE(recorder.Stopped()->after, std::chrono::milliseconds(30));
    const std::vector<float> before_more = ReadWav(file);
    // Once stopped, the recording has ended: nothing more is written, even where it could be.
    recorder.Write(buffer);
    recorder.WriteSilence(100);
    recorder.Close();
    const std::vector<float> after = ReadWav(file);
    EXPECT_GT(after.size(), 2000u);
    EXPECT_LT(after.size(), 2500u);
    EXPECT_EQ(after, std::vector<float>(after.size(), 0.25f));
    EXPECT_EQ(after, before_more);
    EXPECT_LT(std::filesystem::file_size(file), kLimit);
    EXPECT_GT(std::filesystem::file_size(file), kLimit - sizeof(float) - 1);
    char seconds[16];
    std::snprintf(seconds, sizeof(seconds), "%.1f",
                  static_cast<double>(recorder.Stopped()->after.count()) / 1000.0);
    EXPECT_EQ(recorder.StopMessage(), "Tapir: the recording of the session's sound to \"" + file +
                                          "\" stopped " + seconds +
                                          " s into the session: " + std::strerror(EFBIG) +
                                          "; the file holds the sound until then");
  }
  EXPECT_EQ(FileSizeSignalHandler(), &CountSignal);
  sigaction(SIGXFSZ, &before, nullptr);
}

// A limit that leaves no room for the header: the recording cannot be made at all.
TEST(SoundRecorderTest, HeaderThatCannotBeWrittenIsRefused) {
  support::TempDir dir;
  const std::string file = dir / "session.wav";
  std::string message;
  {
    FileSizeLimit limit(40);
    EXPECT_EQ(support::ExitStatusOf([&] { SoundRecorder recorder(file, kRate); }, &message),
              kRecordingStatus);
  }
  EXPECT_EQ(message, "Tapir: cannot record the session's sound to \"" + file +
                         "\": " + std::strerror(EFBIG));
}

}  // namespace
}  // namespace tapir::platform
