// Reading the collision and occlusion chunks.
#include <gtest/gtest.h>

#include <array>

#include "model3di/model.h"
#include "support/byte_builder.h"
#include "support/model_bytes.h"

namespace t3di::test {
namespace {

// Feeds hand-built chunk bytes to read_model_bytes and checks the decoded fields, with 0 meaning
// the model was read and -1 that it was refused. Each test lays out records with ByteBuilder in
// stored order, wraps them in a table payload and a leaf chunk, sometimes inside a container, and
// passes the model bytes through this helper. Collision tables fill one optional block on the
// model, while occlusion tables fill vectors directly on the model and leave that block absent.
// Tests often reuse one Model, so a later read must replace what an earlier one left.
int read(const Bytes& bytes, Model* model) { return read_model_bytes(bytes.data(), bytes.size(), model); }

using Vec3 = std::array<float, 3>;
using Words3 = std::array<int32_t, 3>;

TEST(Collision, AbsentWithoutAnyCollisionChunk) {
  Model model;
  ASSERT_EQ(read(model_with({}), &model), 0);
  EXPECT_FALSE(model.collision.has_value());
}

TEST(Collision, BoundsConvertSixteenSixteenAndKeepTheTail) {
  ByteBuilder b;
  // Bounds are divided by 65536: -65536 gives -1, 98304 gives 1.5 and 1 gives 1/65536. The largest
  // integer, 0x7FFFFFFF, is just under 32768, but a float has only 24 significant bits and rounds
  // it up to 32768.
  b.i32(-65536).i32(98304).i32(1).i32(0x7FFFFFFF).i32(-1).i32(0);
  b.i32(32768).i32(-32768).i32(65536 * 300);
  // The seven trailing words are kept as raw bits, and the high values would show up any
  // conversion or sign change.
  for (uint32_t i = 0; i < 7; ++i) b.u32(0xF0000000u + i);
  Model model;
  ASSERT_EQ(read(model_with({container_chunk("CDTA", {leaf_chunk("CMDL", b.bytes)})}), &model), 0);
  ASSERT_TRUE(model.collision.has_value());
  const CollisionBounds& bounds = model.collision->bounds;
  EXPECT_EQ(bounds.bbox_min, (Vec3{-1.0f, 1.5f, 1 / 65536.0f}));
  EXPECT_EQ(bounds.bbox_max, (Vec3{32768.0f, -1 / 65536.0f, 0.0f}));
  EXPECT_EQ(bounds.radii, (Vec3{0.5f, -0.5f, 300.0f}));
  EXPECT_EQ(bounds.tail[0], 0xF0000000u);
  EXPECT_EQ(bounds.tail[6], 0xF0000006u);
  EXPECT_TRUE(model.collision->verts.empty());

  // Nine bounds words and seven tail words make 64 bytes. At 63 the last tail word is incomplete
  // and the whole read fails.
  b.bytes.pop_back();
  EXPECT_EQ(read(model_with({leaf_chunk("CMDL", b.bytes)}), &model), -1);
}

TEST(Collision, OneChunkAloneMakesABlockWithZeroBounds) {
  Model model;
  // The chunk stands at the top level here, with no CDTA container around it. Translations stay
  // raw integers, unlike the bounds, which become floats.
  const Bytes cxlt = leaf_chunk("CXLT", table_payload(1, 12, ByteBuilder().i32(-65536).i32(1).i32(0x12345678).bytes));
  ASSERT_EQ(read(model_with({cxlt}), &model), 0);
  ASSERT_TRUE(model.collision.has_value());
  EXPECT_EQ(model.collision->bounds.bbox_max, (Vec3{}));
  EXPECT_EQ(model.collision->bounds.tail, (std::array<uint32_t, 7>{}));
  EXPECT_TRUE(model.collision->sections.empty());
  ASSERT_EQ(model.collision->translations.size(), 1u);
  EXPECT_EQ(model.collision->translations[0], (Words3{-65536, 1, 0x12345678}));
}

TEST(Collision, VerticesAndNormalsAreFixedPoint) {
  ByteBuilder verts;
  // Vertices are 8.8 fixed point, divided by 256: -32768 gives -128 and 384 gives 1.5. A decoded
  // vertex is three floats, so the fourth word has no place in the result.
  verts.i16(-32768).i16(256).i16(1).u16(0);
  verts.i16(32767).i16(-1).i16(384).u16(0xBEEF);
  verts.u8(0xEE);  // bytes after the records are allowed
  ByteBuilder normals;
  // Normals use a different scale, with 16384 standing for 1.0, so -8192 gives -0.5. Their fourth
  // word is kept unsigned in extra.
  normals.i16(16384).i16(-8192).i16(1).u16(4);
  normals.i16(-16384).i16(0).i16(16383).u16(0xFFFF);
  Model model;
  ASSERT_EQ(read(model_with({leaf_chunk("CVRT", table_payload(2, 8, verts.bytes)),
                             leaf_chunk("CNRM", table_payload(2, 8, normals.bytes))}),
                 &model),
            0);
  const CollisionBlock& c = *model.collision;
  ASSERT_EQ(c.verts.size(), 2u);
  EXPECT_EQ(c.verts[0], (Vec3{-128.0f, 1.0f, 1 / 256.0f}));
  EXPECT_EQ(c.verts[1], (Vec3{32767 / 256.0f, -1 / 256.0f, 1.5f}));
  ASSERT_EQ(c.normals.size(), 2u);
  EXPECT_EQ(c.normals[0].normal, (Vec3{1.0f, -0.5f, 1 / 16384.0f}));
  EXPECT_EQ(c.normals[0].extra, 4);
  EXPECT_EQ(c.normals[1].normal, (Vec3{-1.0f, 0.0f, 16383 / 16384.0f}));
  EXPECT_EQ(c.normals[1].extra, 0xFFFF);

  // A wider stride is honoured; the records must fit.
  ByteBuilder wide;
  // Each record is 6 bytes of coordinates and 6 of padding, so the second starts at byte 12 and
  // its X is 512 / 256 = 2. Stepping by the usual 8 bytes would land in padding and read 0.
  wide.i16(0).i16(0).i16(0).zeros(6).i16(512).i16(0).i16(0).zeros(6);
  ASSERT_EQ(read(model_with({leaf_chunk("CVRT", table_payload(2, 12, wide.bytes))}), &model), 0);
  EXPECT_EQ(model.collision->verts[1][0], 2.0f);
}

TEST(Collision, FacesPlanesVolumesSectionsLayout) {
  ByteBuilder face;
  face.i16(-1).i16(2).i16(300).i16(-5);
  // Seven different values, so a shifted or swapped word is noticed. They remain raw integers: the
  // last one is read back as -65536 * 7, not as -7.
  for (int i = 0; i < 7; ++i) face.i32(-65536 * (i + 1));
  face.u32(0x80000001u).u8(17).u8(1).u8(2).u8(3);
  ByteBuilder plane;
  // One record mixes two scales: the normal is divided by 16384, so -4096 gives -0.25, and the
  // distance by 65536, so 0x18000 gives 1.5. The leading flags are signed and unscaled.
  plane.i16(-3).i16(16384).i16(-4096).i16(0).i32(0x00018000);
  ByteBuilder volume;
  volume.i32(-2).u32(0xFFFFFFFEu);
  // The six box values run from -2500 to 2500 in steps of 1000 and come back as the same integers,
  // with no fixed-point conversion.
  for (int i = 0; i < 6; ++i) volume.i32(i * 1000 - 2500);
  volume.i32(6);
  ByteBuilder section;
  // Each of the 22 words holds 100 plus its own position, so a field read from the wrong place
  // shows where it came from. Word 5 is the parent, set to -1 to prove that it is read as signed.
  for (int i = 0; i < 22; ++i) section.i32(i == 5 ? -1 : 100 + i);

  Model model;
  ASSERT_EQ(read(model_with({container_chunk("CDTA", {leaf_chunk("CFAC", table_payload(1, 44, face.bytes)),
                                                      leaf_chunk("BPLN", table_payload(1, 12, plane.bytes)),
                                                      leaf_chunk("BVOL", table_payload(1, 36, volume.bytes)),
                                                      leaf_chunk("COBJ", table_payload(1, 88, section.bytes))})}),
                 &model),
            0);
  const CollisionBlock& c = *model.collision;
  ASSERT_EQ(c.bullet_faces.size(), 1u);
  const BulletFace& f = c.bullet_faces[0];
  EXPECT_EQ(f.corners, (std::array<int16_t, 3>{-1, 2, 300}));
  EXPECT_EQ(f.normal_index, -5);
  EXPECT_EQ(f.face_words[0], -65536);
  EXPECT_EQ(f.face_words[6], -65536 * 7);
  EXPECT_EQ(f.flags, 0x80000001u);
  EXPECT_EQ(f.poly_type, 17);
  EXPECT_EQ(f.extra, (std::array<uint8_t, 3>{1, 2, 3}));

  ASSERT_EQ(c.volume_planes.size(), 1u);
  EXPECT_EQ(c.volume_planes[0].flags, -3);
  EXPECT_EQ(c.volume_planes[0].normal, (Vec3{1.0f, -0.25f, 0.0f}));
  EXPECT_EQ(c.volume_planes[0].d, 1.5f);

  ASSERT_EQ(c.volumes.size(), 1u);
  EXPECT_EQ(c.volumes[0].type, -2);
  EXPECT_EQ(c.volumes[0].flags, 0xFFFFFFFEu);
  EXPECT_EQ(c.volumes[0].box, (std::array<int32_t, 6>{-2500, -1500, -500, 500, 1500, 2500}));
  EXPECT_EQ(c.volumes[0].plane_count, 6);

  ASSERT_EQ(c.sections.size(), 1u);
  const CollisionSection& s = c.sections[0];
  EXPECT_EQ(s.section_word, 100u);
  EXPECT_EQ(s.vertex_count, 101);
  EXPECT_EQ(s.face_count, 102);
  EXPECT_EQ(s.normal_count, 103);
  EXPECT_EQ(s.volume_count, 104);
  EXPECT_EQ(s.parent, -1);
  EXPECT_EQ(s.aux_words, (std::array<uint32_t, 3>{106, 107, 108}));
  EXPECT_EQ(s.offset, (Words3{109, 110, 111}));
  EXPECT_EQ(s.box_min, (Words3{112, 113, 114}));
  EXPECT_EQ(s.box_max, (Words3{115, 116, 117}));
  EXPECT_EQ(s.sphere_center, (Words3{118, 119, 120}));
  EXPECT_EQ(s.sphere_radius, 121);
  EXPECT_EQ(c.bounds.bbox_min, (Vec3{}));
}

TEST(Occlusion, RecordLayouts) {
  ByteBuilder record;
  // Occlusion records store plain floats, so nothing is scaled. The four bytes, five floats and
  // three counts add up to 36 bytes, and the plane count of -1 comes back unchanged.
  record.u8(1).u8(2).u8(3).u8(4).f32(-1).f32(2).f32(0.5f).f32(7).f32(0.125f).i32(3).i32(-1).i32(2);
  ByteBuilder vert;
  vert.f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
  ByteBuilder plane;
  plane.f32(0).f32(0).f32(-1).f32(2.5f);
  ByteBuilder face;
  // Corners and plane are single bytes. Plane 31 is accepted although the model holds one plane,
  // so the reader stores these indices without checking them against the other tables.
  face.u8(0).u8(1).u8(2).u8(31).u32(0xDEADBEEF).u32(0x00000001);
  Model model;
  ASSERT_EQ(read(model_with({container_chunk("OCCL", {leaf_chunk("OVRT", table_payload(2, 12, vert.bytes)),
                                                      leaf_chunk("OPLN", table_payload(1, 16, plane.bytes)),
                                                      leaf_chunk("OFAC", table_payload(1, 12, face.bytes)),
                                                      leaf_chunk("OOBJ", table_payload(1, 36, record.bytes))})}),
                 &model),
            0);
  ASSERT_EQ(model.occ_records.size(), 1u);
  const OcclusionRecord& r = model.occ_records[0];
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.section, 2);
  EXPECT_EQ(r.connecting, 3);
  EXPECT_EQ(r.extra, 4);
  EXPECT_EQ(r.center, (Vec3{-1, 2, 0.5f}));
  EXPECT_EQ(r.radius, 7.0f);
  EXPECT_EQ(r.slot_priority, 0.125f);
  EXPECT_EQ(r.vert_count, 3);
  EXPECT_EQ(r.plane_count, -1);
  EXPECT_EQ(r.face_count, 2);
  EXPECT_EQ(model.occ_record_stride, 36u);
  ASSERT_EQ(model.occ_verts.size(), 2u);
  EXPECT_EQ(model.occ_verts[1].position, (Vec3{4, 5, 6}));
  EXPECT_EQ(model.occ_vert_stride, 12u);
  ASSERT_EQ(model.occ_planes.size(), 1u);
  EXPECT_EQ(model.occ_planes[0].normal, (Vec3{0, 0, -1}));
  EXPECT_EQ(model.occ_planes[0].d, 2.5f);
  EXPECT_EQ(model.occ_plane_stride, 16u);
  ASSERT_EQ(model.occ_faces.size(), 1u);
  EXPECT_EQ(model.occ_faces[0].corners, (std::array<uint8_t, 3>{0, 1, 2}));
  EXPECT_EQ(model.occ_faces[0].plane, 31);
  EXPECT_EQ(model.occ_faces[0].edges_a, 0xDEADBEEFu);
  EXPECT_EQ(model.occ_faces[0].edges_b, 1u);
  EXPECT_EQ(model.occ_face_stride, 12u);
  EXPECT_FALSE(model.collision.has_value());
}

// Each table is given one record of its written stride: the record reads,
// one extra byte fails an exact-size table, one byte fewer fails every table.
TEST(CollisionOcclusion, SizeRules) {
  // With exact set, the payload must end at its last record; otherwise extra bytes after the
  // records are ignored.
  struct Case {
    const char* tag;
    uint32_t stride;
    bool exact;
  };
  const Case cases[] = {
      {"CVRT", 8, false},  {"CNRM", 8, false}, {"CFAC", 44, true}, {"BPLN", 12, true},
      {"BVOL", 36, true},  {"COBJ", 88, true}, {"CXLT", 12, true}, {"OOBJ", 36, true},
      {"OVRT", 12, true},  {"OPLN", 16, true}, {"OFAC", 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Model model;
    // The filler puts large numbers in the count fields, such as 0x11111111 vertices in a COBJ
    // record. The read still succeeds, so those counts are not checked against the other tables.
    const Bytes record(c.stride, 0x11);
    EXPECT_EQ(read(model_with({leaf_chunk(c.tag, table_payload(1, c.stride, record))}), &model), 0);
    Bytes longer = record;
    longer.push_back(0);
    EXPECT_EQ(read(model_with({leaf_chunk(c.tag, table_payload(1, c.stride, longer))}), &model), c.exact ? -1 : 0);
    const Bytes shorter(record.begin(), record.end() - 1);
    EXPECT_EQ(read(model_with({leaf_chunk(c.tag, table_payload(1, c.stride, shorter))}), &model), -1);
    EXPECT_EQ(read(model_with({leaf_chunk(c.tag, Bytes(7, 0))}), &model), -1);
    // For the collision tags an earlier read in this same pass filled the block, so this also
    // shows that a refused read leaves no old data in the model.
    EXPECT_FALSE(model.collision.has_value());
    EXPECT_TRUE(model.lods.empty());
  }
}

// Tables with a fixed record size read at that size whatever their stride
// word says; tables read at the stated stride reject one below a record.
TEST(CollisionOcclusion, StrideWords) {
  Model model;
  const Bytes two_translations = ByteBuilder().i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).bytes;
  // The 24 bytes hold two records of 12. Following the stride word of 99 would put the second
  // record far past the end of the payload.
  ASSERT_EQ(read(model_with({leaf_chunk("CXLT", table_payload(2, 99, two_translations))}), &model), 0);
  EXPECT_EQ(model.collision->translations[1], (Words3{4, 5, 6}));
  // Two records at stride 6 fill the 12 bytes exactly, so the total size is consistent, and the
  // refusal comes from a stride smaller than the 12-byte record.
  EXPECT_EQ(read(model_with({leaf_chunk("OVRT", table_payload(2, 6, Bytes(12, 0)))}), &model), -1);
  // The 16 bytes are more than enough for one 8-byte normal, so here too the stride of 6 is what
  // fails.
  EXPECT_EQ(read(model_with({leaf_chunk("CNRM", table_payload(1, 6, Bytes(16, 0)))}), &model), -1);
  // A stride above the 36-byte record is accepted, and the stated value is kept on the model
  // rather than the record size.
  ASSERT_EQ(read(model_with({leaf_chunk("OOBJ", table_payload(1, 40, Bytes(40, 0)))}), &model), 0);
  EXPECT_EQ(model.occ_record_stride, 40u);
}

}  // namespace
}  // namespace t3di::test
