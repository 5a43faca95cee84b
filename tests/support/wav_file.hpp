#pragma once

// Reading back the session recordings the tone generator writes: WAV files of 32-bit float mono
// samples at 48 kHz. Only for tests that link libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace tapir::support {

inline constexpr int kRecordingRate = 48000;

// Every sample of the recording; empty, with a failure recorded, when it cannot be read.
inline std::vector<float> ReadRecording(const std::filesystem::path& file) {
  SF_INFO info{};
  SNDFILE* wav = sf_open(file.c_str(), SFM_READ, &info);
  EXPECT_NE(wav, nullptr) << file << ": " << sf_strerror(nullptr);
  if (wav == nullptr) return {};
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(info.samplerate, kRecordingRate);
  EXPECT_EQ(info.channels, 1);
  std::vector<float> samples(static_cast<std::size_t>(info.frames));
  EXPECT_EQ(sf_readf_float(wav, samples.data(), info.frames), info.frames);
  sf_close(wav);
  return samples;
}

}  // namespace tapir::support
