#include "platform/history.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tapir::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HistoryKeysTest, EveryFieldComesBackFromTheBlob) {
  const std::vector<HistoryKey> keys = {
      {U'a', std::nullopt, false, 0, 0, std::nullopt},
      {U'ś', U'\x25D8', true, 3, 165'432, -27'000},
      {U'\x10FFFF', U'\0', true, 0xffffffffu, 0xffffffffu, INT32_MIN},
      {U' ', std::nullopt, true, 1, 54'945, INT32_MAX},
  };
  const Bytes blob = EncodeHistoryKeys(keys);
  EXPECT_EQ(blob[0], 1);
  EXPECT_EQ(DecodeHistoryKeys(blob), keys);
  EXPECT_EQ(DecodeHistoryKeys(Bytes{1}), std::vector<HistoryKey>{});
}

TEST(HistoryKeysTest, ABlobThatIsNotOneIsRefused) {
  // One right, timed key: flags 2, 'a', 1 tick, 60 microseconds.
  const Bytes good = {1, 2, 'a', 1, 60};
  ASSERT_TRUE(DecodeHistoryKeys(good));
  const Bytes kBad[] = {
      {},                          // empty
      {2, 2, 'a', 1, 60},          // an unknown format
      {1, 2, 'a', 1},              // a key cut short
      {1, 2, 'a', 1, 0xbc},        // a varint cut short
      {1, 2, 'a', 0x81, 0x00, 60}, // a varint longer than needed
      {1, 8, 'a', 1, 60},          // an unknown flag
      {1, 2, 0x80, 0x80, 0x44, 1, 60},              // beyond U+10FFFF
      {1, 2, 'a', 0x80, 0x80, 0x80, 0x80, 0x10, 60},  // a wait beyond 32 bits
      {1, 6, 'a', 1, 60},          // a beat offset announced but missing
  };
  for (const Bytes& blob : kBad) EXPECT_FALSE(DecodeHistoryKeys(blob)) << blob.size();
}

TEST(HistoryKeysTest, ABufferReusedHoldsOnlyTheLastBlobsKeys) {
  const std::vector<HistoryKey> first = {{U'a', std::nullopt, true, 1, 60, std::nullopt},
                                         {U'b', U'v', true, 2, 99, -5}};
  const std::vector<HistoryKey> second = {{U'c', std::nullopt, false, 0, 0, 7}};
  std::vector<HistoryKey> keys;
  ASSERT_TRUE(DecodeHistoryKeysInto(EncodeHistoryKeys(first), keys));
  EXPECT_EQ(keys, first);
  ASSERT_TRUE(DecodeHistoryKeysInto(EncodeHistoryKeys(second), keys));
  EXPECT_EQ(keys, second);
  EXPECT_FALSE(DecodeHistoryKeysInto(Bytes{2}, keys));
}

}  // namespace
}  // namespace tapir::platform
