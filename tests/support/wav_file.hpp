#pragma once

// Reading back the session recordings the tone generator writes: WAV files of 32-bit float mono
// samples at 48 kHz. Only for tests that link libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tapir::support {

inline constexpr int kRecordingRate = 48000;

namespace wav_detail {
inline std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
}  // namespace wav_detail

// The sizes in the header agree with the file's length: the RIFF chunk's, and the data chunk's,
// which is the last and holds whole samples. A reader that trusts them reads the whole file;
// libsndfile alone would forgive a stale header.
inline void ExpectSizesAgree(const std::filesystem::path& file) {
  using wav_detail::U32At;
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
  EXPECT_EQ(U32At(bytes, at + 4) % sizeof(float), 0u) << "part of a sample";
}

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
