// Reading materials, lights and user points.
#include <gtest/gtest.h>

#include <array>

#include "model3di/model.h"
#include "support/byte_builder.h"
#include "support/model_bytes.h"

namespace t3di::test {
namespace {

// Both arguments come from the same vector, so the reader sees the exact payload length. The tests
// take 0 as success and -1 as a refused file.
int read(const Bytes& bytes, Model* model) { return read_model_bytes(bytes.data(), bytes.size(), model); }

using Rgba = std::array<float, 4>;

// A 584-byte material record whose fields all differ.
Bytes material_record(uint32_t texture_count) {
  // The order of calls is the layout. The name takes 32 bytes and the count 4, so textures start
  // at 36; 24 entries of 20 bytes end at 516, where the generators begin.
  ByteBuilder b;
  b.fixed_text("sh_glow", 32).u32(texture_count);
  // The text is longer than 16 characters, so the name field is full and has no terminating zero.
  // The four bytes after it step by one, which would expose swapped fields.
  for (int t = 0; t < 24; ++t) b.fixed_text("tex" + std::to_string(t) + "_abcdefghijkl", 16).u8(t).u8(t + 1).u8(t + 2).u8(t + 3);
  b.u8(113).u8(5).i16(-384).i16(-2).i16(300);         // alphagen at 516: register style
  b.u8(112).u8(128).i16(640);                          // rgbgen at 524: plain style
  b.u8(0).u8(128).u8(255).u8(0);                       //   colour one: blue, green, red, alpha
  b.u8(10).u8(20).u8(30).u8(40);                       //   colour two
  b.u8(200).u8(7).i16(1);                              // rgbgen2 at 536
  b.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8);
  // ugen bounds are in 256ths, while alphagen bounds are whole numbers: 128 here reads as 0.5, but
  // 300 in alphagen reads as 300.0.
  b.u8(3).u8(64).i16(-256).i16(128).i16(-32768);       // ugen at 548
  b.u8(114).u8(9).i16(1).i16(-1).i16(32767);           // vgen at 556
  b.u8(255).u8(0).u8(0).u8(255);                       // reflect at 564
  b.u8(0).u8(51).u8(102).u8(153);                      // reflect2 at 568
  for (int i = 0; i < 10; ++i) b.u8(0xA0 + i);         // 572..581
  b.i16(-2);                                           // texanim_time at 582
  return b.bytes;
}

// The two records differ only in their texture count, so the second one shows what a smaller count
// changes.
TEST(Materials, RecordLayoutAndConversions) {
  Bytes records = material_record(30);
  Bytes second = material_record(2);
  // The 16 bytes of 0xFF after each 584-byte record make a reader that steps by record size
  // instead of stride start the second record inside the padding.
  second.resize(600, 0xFF);  // records at the stated stride
  records.resize(600, 0xFF);
  records.insert(records.end(), second.begin(), second.end());
  Model model;
  ASSERT_EQ(read(model_with({leaf_chunk("MTRL", table_payload(2, 600, records))}), &model), 0);
  EXPECT_EQ(model.material_stride, 600u);
  ASSERT_EQ(model.materials.size(), 2u);
  const Material& m = model.materials[0];
  EXPECT_EQ(m.index, 0);
  EXPECT_EQ(model.materials[1].index, 1);
  EXPECT_EQ(m.shader, "sh_glow");
  // A count of 30 is kept while 24 entries are copied.
  EXPECT_EQ(m.texture_count, 30u);
  // The reader must stop after 16 characters by itself: six from "tex23_" and ten letters.
  EXPECT_EQ(m.textures[23].name, "tex23_abcdefghij");
  EXPECT_EQ(m.textures[23].slot, 23);
  EXPECT_EQ(m.textures[23].type, 24);
  EXPECT_EQ(m.textures[23].flags, 25);
  EXPECT_EQ(m.textures[23].frame, 26);
  // Entries at and beyond a smaller count stay zero.
  const Material& m2 = model.materials[1];
  EXPECT_EQ(m2.textures[1].name, "tex1_abcdefghijk");
  EXPECT_EQ(m2.textures[2].name, "");
  EXPECT_EQ(m2.textures[2].frame, 0);

  // Style 113 is a register style, so the second byte, 5, becomes the register number and the
  // phase stays 0. The rate is -384 / 256 = -1.5.
  EXPECT_EQ(m.alphagen.style, 113);
  EXPECT_EQ(m.alphagen.reg, 5);
  EXPECT_EQ(m.alphagen.phase, 0.0f);
  EXPECT_EQ(m.alphagen.rate, -1.5f);
  EXPECT_EQ(m.alphagen.start, -2.0f);
  EXPECT_EQ(m.alphagen.end, 300.0f);

  EXPECT_EQ(m.rgbgen.style, 112);
  // Style 112 is still plain, so the byte becomes the phase, 128 / 256 = 0.5, and -1 marks that no
  // register is used. Together with 113 above, this pins the border between the two kinds.
  EXPECT_EQ(m.rgbgen.reg, -1);
  EXPECT_EQ(m.rgbgen.phase, 0.5f);
  EXPECT_EQ(m.rgbgen.rate, 2.5f);
  // The file holds 0, 128, 255, 0 as blue, green, red, alpha; the model holds red first, so the
  // first and third values change places.
  EXPECT_EQ(m.rgbgen.colour_one, (Rgba{1.0f, 128 / 255.0f, 0.0f, 0.0f}));
  EXPECT_EQ(m.rgbgen.colour_two, (Rgba{30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 40 / 255.0f}));
  EXPECT_EQ(m.rgbgen2.reg, 7);
  EXPECT_EQ(m.rgbgen2.rate, 1 / 256.0f);
  EXPECT_EQ(m.rgbgen2.colour_one, (Rgba{3 / 255.0f, 2 / 255.0f, 1 / 255.0f, 4 / 255.0f}));
  EXPECT_EQ(m.rgbgen2.colour_two, (Rgba{7 / 255.0f, 6 / 255.0f, 5 / 255.0f, 8 / 255.0f}));

  EXPECT_EQ(m.ugen.style, 3);
  EXPECT_EQ(m.ugen.phase, 0.25f);
  EXPECT_EQ(m.ugen.reg, -1);
  EXPECT_EQ(m.ugen.rate, -1.0f);
  EXPECT_EQ(m.ugen.start, 0.5f);
  EXPECT_EQ(m.ugen.end, -128.0f);
  EXPECT_EQ(m.vgen.reg, 9);
  EXPECT_EQ(m.vgen.start, -1 / 256.0f);
  EXPECT_EQ(m.vgen.end, 32767 / 256.0f);

  EXPECT_EQ(m.reflect, (Rgba{0, 0, 1, 1}));
  EXPECT_EQ(m.reflect2, (Rgba{102 / 255.0f, 51 / 255.0f, 0, 153 / 255.0f}));
  EXPECT_EQ(m.emissive, 0xA0);
  EXPECT_EQ(m.emissive2, 0xA1);
  EXPECT_EQ(m.glass, 0xA2);
  EXPECT_EQ(m.glass2, 0xA3);
  EXPECT_EQ(m.matflags, 0xA4);
  EXPECT_EQ(m.alphatest, 0xA5);
  EXPECT_EQ(m.extra_a, 0xA6);
  EXPECT_EQ(m.extra_b, 0xA7);
  EXPECT_EQ(m.texanim_frames, 0xA8);
  EXPECT_EQ(m.texanim_type, 0xA9);
  EXPECT_EQ(m.texanim_time, -2);
}

Bytes light_record() {
  ByteBuilder b;
  // Five floats, twelve bytes of style and colours, four single bytes, four floats and a 16-float
  // matrix give 20 + 12 + 4 + 16 + 64 = 116 bytes.
  b.f32(1.5f).f32(-2).f32(3).f32(0.25f).f32(40);
  b.u8(113).u8(2).u16(0xFFFF).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8);
  b.u8(9).u8(10).u8(11).u8(45).f32(0).f32(-1).f32(0.5f).f32(0.7071f);
  for (int i = 0; i < 16; ++i) b.f32(i - 8.0f);
  return b.bytes;
}

TEST(Lights, RecordLayout) {
  Model model;
  Bytes records = light_record();
  records.resize(120, 0xCC);
  ASSERT_EQ(read(model_with({leaf_chunk("LGHT", table_payload(1, 120, records))}), &model), 0);
  ASSERT_EQ(model.lights.size(), 1u);
  const Light& l = model.lights[0];
  EXPECT_EQ(l.position, (std::array<float, 3>{1.5f, -2, 3}));
  EXPECT_EQ(l.atten_start, 0.25f);
  EXPECT_EQ(l.atten_end, 40.0f);
  EXPECT_EQ(l.style, 113);
  // Unlike a material generator, a light keeps its phase and rate as raw integers, even under
  // style 113. The rate is unsigned, so 0xFFFF must not turn into -1.
  EXPECT_EQ(l.phase, 2);
  EXPECT_EQ(l.rate, 0xFFFF);
  EXPECT_EQ(l.colour_a, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(l.colour_b, (std::array<uint8_t, 4>{5, 6, 7, 8}));
  EXPECT_EQ(l.part, 9);
  EXPECT_EQ(l.flags, 10);
  EXPECT_EQ(l.unknown, 11);
  EXPECT_EQ(l.falloff, 45);
  EXPECT_EQ(l.direction, (std::array<float, 3>{0, -1, 0.5f}));
  EXPECT_EQ(l.cos_angle, 0.7071f);
  EXPECT_EQ(l.view_proj[0], -8.0f);
  EXPECT_EQ(l.view_proj[15], 7.0f);
}

TEST(UserPoints, RecordLayout) {
  ByteBuilder b;
  // Eight 32-bit integers and a 16-byte name make 48 bytes. The name fills its field, so no zero
  // ends it.
  b.i32(65536).i32(-98304).i32(1).i32(0).i32(-1).i32(0x7FFFFFFF).i32(-1).i32(71).fixed_text("0123456789abcdef", 16);
  Model model;
  ASSERT_EQ(read(model_with({leaf_chunk("USRP", table_payload(1, 48, b.bytes))}), &model), 0);
  ASSERT_EQ(model.user_points.size(), 1u);
  const UserPoint& p = model.user_points[0];
  // Positions and directions stay integers as stored; no scaling is applied on reading.
  EXPECT_EQ(p.position, (std::array<int32_t, 3>{65536, -98304, 1}));
  EXPECT_EQ(p.direction, (std::array<int32_t, 3>{0, -1, 0x7FFFFFFF}));
  EXPECT_EQ(p.part, -1);
  EXPECT_EQ(p.type, 71);
  EXPECT_EQ(p.name, "0123456789abcdef");
}

// Payloads too short for their records, or strides below a record, fail.
TEST(MaterialLightUserPoint, ShortTablesFailTheRead) {
  const Bytes material = material_record(1);
  const Bytes light = light_record();
  const Bytes point(48, 1);
  struct Case {
    const char* tag;
    Bytes payload;
  };
  // Some cases promise more bytes than follow, such as two 584-byte materials with data for one.
  // Others are consistent but have a stride below the record size, such as 583 for a material. The
  // last payload ends before a stride could be read.
  const Case cases[] = {
      {"MTRL", table_payload(2, 584, material)},
      {"MTRL", table_payload(1, 583, Bytes(material.begin(), material.end() - 1))},
      {"LGHT", table_payload(1, 116, Bytes(light.begin(), light.end() - 1))},
      {"LGHT", table_payload(1, 112, Bytes(light.begin(), light.begin() + 112))},
      {"USRP", table_payload(2, 48, point)},
      {"USRP", table_payload(1, 44, Bytes(44, 1))},
      {"USRP", Bytes{1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Model model;
    EXPECT_EQ(read(model_with({leaf_chunk(c.tag, c.payload)}), &model), -1);
  }
}

}  // namespace
}  // namespace t3di::test
