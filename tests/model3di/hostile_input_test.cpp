// Truncated and corrupted files: reading never touches bytes outside the
// input (the sanitizer build checks this) and a truncated file never reads.
#include <gtest/gtest.h>

#include "model3di/model.h"
#include "support/byte_builder.h"
#include "support/model_bytes.h"

namespace t3di::test {
namespace {

// A small file with every chunk the reader knows, each with records.
Bytes every_chunk_file() {
  ByteBuilder vert;
  // Layout 0x54 sets the skinning bit and both tangent bits, so the stride must be 80, which is
  // the 20 floats per vertex written below.
  vert.u32(3).u32(80).u32(0x54);
  for (int i = 0; i < 3 * 20; ++i) vert.f32(i * 0.5f);
  ByteBuilder strp;
  // One 68-byte record: 24 bytes of fields, 24 of zero bounds, then the bone table and its count
  // of 2.
  strp.u32(1).u32(68).u32(0).u32(0).u16(3).u16(1).u32(0).u32(0).u32(3).zeros(24);
  strp.u8(0).u8(1).zeros(14).u32(2);
  const Bytes lod = container_chunk(
      "RLOD", {leaf_chunk("RMDL", ByteBuilder().fixed_text("LOD0", 4).i32(0).u32(1).bytes),
               leaf_chunk("VERT", vert.bytes),
               leaf_chunk("INDX", ByteBuilder().u32(3).u32(2).u16(0).u16(1).u16(2).bytes),
               leaf_chunk("STRP", strp.bytes),
               leaf_chunk("ROBJ", table_payload(1, 52, Bytes(52, 0))),
               leaf_chunk("PANM", table_payload(1, 68, Bytes(68, 3)))});
  // Each record is one repeated byte, and each payload is exactly count times stride, since the
  // file must read whole before it is damaged.
  const Bytes cdta = container_chunk(
      "CDTA", {leaf_chunk("CMDL", Bytes(64, 1)), leaf_chunk("CVRT", table_payload(2, 8, Bytes(16, 2))),
               leaf_chunk("CNRM", table_payload(1, 8, Bytes(8, 3))), leaf_chunk("CFAC", table_payload(1, 44, Bytes(44, 4))),
               leaf_chunk("BPLN", table_payload(1, 12, Bytes(12, 5))), leaf_chunk("BVOL", table_payload(1, 36, Bytes(36, 6))),
               leaf_chunk("COBJ", table_payload(1, 88, Bytes(88, 7))), leaf_chunk("CXLT", table_payload(1, 12, Bytes(12, 8)))});
  const Bytes occl = container_chunk(
      "OCCL", {leaf_chunk("OVRT", table_payload(1, 12, Bytes(12, 1))), leaf_chunk("OPLN", table_payload(1, 16, Bytes(16, 2))),
               leaf_chunk("OFAC", table_payload(1, 12, Bytes(12, 3))), leaf_chunk("OOBJ", table_payload(1, 36, Bytes(36, 4)))});
  ByteBuilder ghdr;
  ghdr.fixed_text("hostile", 16).u32(1).u32(1).i32(65536);
  return model_file(container_chunk(
      "ROOT", {leaf_chunk("INFO", {1, 2, 3}), leaf_chunk("GHDR", ghdr.bytes),
               leaf_chunk("USRP", table_payload(1, 48, Bytes(48, 0x41))),
               leaf_chunk("CTRL", table_payload(1, 24, Bytes(24, 0x42))),
               leaf_chunk("MTRL", table_payload(1, 584, Bytes(584, 0x71))), cdta,
               container_chunk("RDTA", {lod}), occl, leaf_chunk("LGHT", table_payload(1, 116, Bytes(116, 9))),
               leaf_chunk("MTRX", table_payload(1, 64, Bytes(64, 0)))}));
}

TEST(HostileInput, TheFixtureReadsWhole) {
  Model model;
  const Bytes bytes = every_chunk_file();
  ASSERT_EQ(read_model_bytes(bytes.data(), bytes.size(), &model), 0);
  EXPECT_EQ(model.lods[0].vertices.size(), 3u);
  EXPECT_EQ(model.lods[0].strips[0].bone_count, 2u);
  EXPECT_EQ(model.materials.size(), 1u);
  // All bytes of the material are 0x71. The texture count is kept as stored, far above what a
  // material can hold, so code that uses it has to limit it.
  EXPECT_EQ(model.materials[0].texture_count, 0x71717171u);
  EXPECT_EQ(model.collision->sections.size(), 1u);
  EXPECT_EQ(model.occ_records.size(), 1u);
  EXPECT_EQ(model.model_panm.size(), 1u);
}

TEST(HostileInput, EveryTruncationFailsAndLeavesTheModelEmpty) {
  const Bytes bytes = every_chunk_file();
  // Starts at 1 because a length of zero is reported as a missing argument, 22, and not as -1.
  for (size_t length = 1; length < bytes.size(); ++length) {
    // A copy of exactly `length` bytes, so that any read past it is caught.
    const Bytes cut(bytes.begin(), bytes.begin() + length);
    Model model;
    // Stands for contents of an earlier read, which a failed read must clear.
    model.name = "stale";
    ASSERT_EQ(read_model_bytes(cut.data(), cut.size(), &model), -1) << length;
    ASSERT_TRUE(model.lods.empty());
    ASSERT_EQ(model.name, "");
  }
}

TEST(HostileInput, CorruptedBytesNeverReadOutsideTheInput) {
  const Bytes bytes = every_chunk_file();
  size_t read_ok = 0;
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    // Inverts the whole byte, then only its top bit, then only its lowest. In the last byte of a
    // size word the top bit is the container flag, so 0x80 turns a leaf into a container or the
    // reverse; 0x01 makes counts and sizes off by one.
    for (uint8_t flip : {0xFF, 0x80, 0x01}) {
      Bytes corrupt = bytes;
      corrupt[pos] ^= flip;
      Model model;
      const int result = read_model_bytes(corrupt.data(), corrupt.size(), &model);
      // Damage to a plain value can go unnoticed, so both results are allowed. What must hold is
      // that the model agrees with the result: levels after 0, none after -1.
      ASSERT_TRUE(result == 0 || result == -1);
      if (result == 0) {
        ++read_ok;
        ASSERT_FALSE(model.lods.empty());
      } else {
        ASSERT_TRUE(model.lods.empty());
      }
    }
  }
  // Without this the test would also pass if each damaged file were refused, and the checks on
  // successful reads would never run.
  EXPECT_GT(read_ok, 0u);
}

}  // namespace
}  // namespace t3di::test
