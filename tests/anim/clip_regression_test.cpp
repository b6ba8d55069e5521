// Hostile .bad files found while fuzzing the clip reader.
#include <gtest/gtest.h>

#include <vector>

#include "anim/clip.h"
#include "support/byte_builder.h"

namespace t3di::test {
namespace {

// A clip whose `bones` directory entries all point at one shared table of
// `keys` keys: 80-byte header, directory at 80, 1-byte bone records and
// 1-byte key slots overlapping the directory, then the table and padding so
// that the file holds `size` bytes.
std::vector<uint8_t> shared_key_table_clip(uint32_t bones, uint32_t keys, uint32_t size) {
  ByteBuilder b;
  b.u32(1).u32(80).u32(30).u32(1).u32(0).u32(bones);
  b.u32(80).u32(80).u32(0).u32(0).u32(8);
  b.u32(1).u32(12).u32(1).u32(1).u32(0).u32(0).u32(1).u32(0).u32(0);
  const uint32_t table = 80 + 12 * bones;
  for (uint32_t i = 0; i < bones; ++i) b.u32(keys).u32(table).u32(table);
  b.zeros(size - b.size());
  return b.bytes;
}

// Each key table fits the file, but 2000 bones sharing one table of 2000
// keys would claim four million keys (72 MB) from 40 KB; a 1 MB file of
// the same kind ran to hundreds of gigabytes. The file fails to read.
TEST(ClipRegression, SharedKeyTablesClaimingMoreKeysThanBytesFail) {
  const std::vector<uint8_t> bytes = shared_key_table_clip(2000, 2000, 40000);
  Clip clip;
  EXPECT_EQ(parse_clip(bytes.data(), bytes.size(), clip), -1);
  EXPECT_TRUE(clip.channels.empty());
}

// Sharing itself is allowed while the keys stay within the file's bytes.
TEST(ClipRegression, SharedKeyTablesWithinTheFileSizeRead) {
  const std::vector<uint8_t> bytes = shared_key_table_clip(4, 100, 800);
  Clip clip;
  ASSERT_EQ(parse_clip(bytes.data(), bytes.size(), clip), 0);
  ASSERT_EQ(clip.channels.size(), 4u);
  for (const KeyChannel& channel : clip.channels) EXPECT_EQ(channel.keys.size(), 100u);
}

}  // namespace
}  // namespace t3di::test
