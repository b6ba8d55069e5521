// Reading the header, registers, matrices, INFO and the level-of-detail
// chunks of a 3DI file into a Model.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>

#include "model3di/model.h"
#include "support/byte_builder.h"
#include "support/model_bytes.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// Returns the reader's own result code, so tests compare it with 0, -1 or 22 directly.
int read(const Bytes& bytes, Model* model) { return read_model_bytes(bytes.data(), bytes.size(), model); }

// Lays out the 28 bytes that the size tests below rely on: a 16-byte name field, two 32-bit words,
// then the signed radius in bytes 24 to 27.
Bytes header_payload(const std::string& name, uint32_t mesh_type, uint32_t lods, int32_t radius) {
  return ByteBuilder().fixed_text(name, 16).u32(mesh_type).u32(lods).i32(radius).bytes;
}

// A file with one level built from `lod_children` (nothing added).
Bytes file_with_lod(const std::vector<Bytes>& lod_children) {
  return model_file(container_chunk("ROOT", {container_chunk("RLOD", lod_children)}));
}

// The three words form a 12-byte header and the records follow as given. Nothing here checks that
// count, stride and records agree, so tests can use it to build chunks that contradict themselves.
Bytes vert_chunk(uint32_t count, uint32_t stride, uint32_t layout, const Bytes& records) {
  return leaf_chunk("VERT", ByteBuilder().u32(count).u32(stride).u32(layout).append(records).bytes);
}

// A level must have both an INDX and a VERT child. These two stand in for whichever one a test is
// not about.
Bytes empty_indx() { return leaf_chunk("INDX", table_payload(0, 2, {})); }
// The stride must match the layout word even with no vertices, hence 40 for layout 0.
Bytes empty_vert() { return vert_chunk(0, 40, 0, {}); }

TEST(ModelHeader, ReadsNameWordsAndVersion) {
  Model model;
  // The name fills its 16-byte field with no terminator, so the reader has to stop at the field's
  // end. The header declares three levels while the file holds one: the declared number is kept as
  // stored and does not have to match the levels that were read.
  ASSERT_EQ(read(model_file(container_chunk("ROOT", {leaf_chunk("GHDR", header_payload("ABCDEFGHIJKLMNOP", 2, 3, -98304)),
                                                     minimal_lod()}),
                            0x2A),
                 &model),
            0);
  EXPECT_EQ(model.version, 0x2Au);
  EXPECT_EQ(model.has_header, 1u);
  EXPECT_EQ(model.name, "ABCDEFGHIJKLMNOP");  // all 16 bytes
  EXPECT_EQ(model.mesh_type, 2u);
  EXPECT_EQ(model.declared_lod_count, 3u);
  // A radius read as unsigned would come out as 4294868992 here.
  EXPECT_EQ(model.max_radius, -98304);
  ASSERT_EQ(model.lods.size(), 1u);
}

TEST(ModelHeader, SizeRulesAndAbsence) {
  Model model;
  Bytes payload = header_payload("box", 1, 1, 65536);
  ASSERT_EQ(read(model_with({leaf_chunk("GHDR", payload)}), &model), 0);
  EXPECT_EQ(model.name, "box");
  // Bytes after 28 are ignored; 27 bytes fail.
  payload.resize(40, 0xFF);
  ASSERT_EQ(read(model_with({leaf_chunk("GHDR", payload)}), &model), 0);
  EXPECT_EQ(model.max_radius, 65536);
  // Cuts the payload from 40 bytes to 27, which removes the last byte of the radius.
  payload.resize(27);
  EXPECT_EQ(read(model_with({leaf_chunk("GHDR", payload)}), &model), -1);
  // The read before this one succeeded and left a level in the same model, so an empty list shows
  // that a failed read clears earlier contents.
  EXPECT_TRUE(model.lods.empty());

  // A missing GHDR is not an error. The fields keep their defaults and has_header tells this case
  // apart from a header full of zeros.
  ASSERT_EQ(read(model_with({}), &model), 0);
  EXPECT_EQ(model.has_header, 0u);
  EXPECT_EQ(model.name, "");
  EXPECT_EQ(model.mesh_type, 0u);
}

TEST(ModelHeader, ChunksAreFoundAtAnyDepthFirstInPreOrder) {
  Model model;
  // WRAP has no meaning to the reader and is only a container to search through. Its child comes
  // before the second GHDR in pre-order, so "first" wins although it lies deeper in the tree.
  const Bytes nested = container_chunk("WRAP", {leaf_chunk("GHDR", header_payload("first", 1, 1, 0))});
  ASSERT_EQ(read(model_with({nested, leaf_chunk("GHDR", header_payload("second", 1, 1, 0))}), &model), 0);
  EXPECT_EQ(model.name, "first");
}

TEST(ModelRead, NeedsALevelOfDetail) {
  Model model;
  // VERT and INDX directly under ROOT do not make up a level; they have to sit inside an RLOD
  // container.
  const Bytes no_lod = model_file(container_chunk(
      "ROOT", {leaf_chunk("GHDR", header_payload("x", 1, 1, 0)), leaf_chunk("INFO", {1}), empty_vert(), empty_indx()}));
  EXPECT_EQ(read(no_lod, &model), -1);
  // A leaf RLOD has no children, so no VERT.
  EXPECT_EQ(read(model_file(container_chunk("ROOT", {leaf_chunk("RLOD", {})})), &model), -1);
}

TEST(ModelRead, FromAPathArgumentsAndRelease) {
  ScratchDir dir;
  write_bytes(dir.file("m.3di"), model_with({leaf_chunk("GHDR", header_payload("disk", 1, 1, 0))}));
  Model model;
  ASSERT_EQ(read_model_file(dir.file("m.3di").c_str(), &model), 0);
  EXPECT_EQ(model.name, "disk");
  // The model still holds the "disk" contents at this point. A failure to open the file must empty
  // it as well, not just report the error number.
  EXPECT_EQ(read_model_file(dir.file("missing.3di").c_str(), &model), ENOENT);
  EXPECT_TRUE(model.lods.empty());
  EXPECT_EQ(model.name, "");
  EXPECT_EQ(read_model_file(nullptr, &model), 22);
  EXPECT_EQ(read_model_bytes(nullptr, 8, &model), 22);
  const Bytes bytes = model_with({});
  // Zero length counts as a missing argument and gives 22, whereas a file that is merely too short
  // gives -1.
  EXPECT_EQ(read_model_bytes(bytes.data(), 0, &model), 22);
  EXPECT_EQ(read_model_bytes(bytes.data(), bytes.size(), nullptr), 22);

  ASSERT_EQ(read(model_with({leaf_chunk("CXLT", table_payload(0, 12, {}))}), &model), 0);
  release_model(&model);
  // The second call works on a model that is already empty and must leave it that way.
  release_model(&model);
  EXPECT_TRUE(model.lods.empty());
  EXPECT_FALSE(model.collision.has_value());
  EXPECT_EQ(model.version, 0u);
}

TEST(ModelRead, InfoBytesAreCopied) {
  Model model;
  ASSERT_EQ(read(model_with({leaf_chunk("INFO", {9, 0, 8})}), &model), 0);
  EXPECT_EQ(model.info_bytes, (Bytes{9, 0, 8}));
  // Reads into the same model again, so the three bytes from the previous read must be replaced
  // and not kept or appended to.
  ASSERT_EQ(read(model_with({leaf_chunk("INFO", {})}), &model), 0);
  EXPECT_TRUE(model.info_bytes.empty());
}

TEST(LevelOfDetail, LevelsAreReadInPreOrderWithTheirHeaders) {
  Model model;
  // The smallest complete RMDL: 4 bytes of type, a signed threshold and a part count, 12 bytes in
  // all.
  const Bytes rmdl = leaf_chunk("RMDL", ByteBuilder().fixed_text("AB", 4).i32(-5).u32(7).bytes);
  const Bytes first = container_chunk("RLOD", {rmdl, empty_vert(), empty_indx()});
  // INDX comes before VERT here because the order of a level's children must not matter. With no
  // RMDL, the type stays empty and the threshold 0.
  const Bytes second = container_chunk("RLOD", {empty_indx(), vert_chunk(0, 56, 0x40, {})});
  ASSERT_EQ(read(model_file(container_chunk("ROOT", {container_chunk("RDTA", {first, second})})), &model), 0);
  ASSERT_EQ(model.lods.size(), 2u);
  EXPECT_EQ(model.lods[0].type, "AB");
  EXPECT_EQ(model.lods[0].threshold, -5);
  EXPECT_EQ(model.lods[0].declared_part_count, 7u);
  EXPECT_EQ(model.lods[1].type, "");
  EXPECT_EQ(model.lods[1].threshold, 0);
  EXPECT_EQ(model.lods[1].vertex_flags, 0x40u);
  EXPECT_EQ(model.lods[1].has_panm, 0u);
}

TEST(LevelOfDetail, ChildRulesFailTheRead) {
  Model model;
  // One byte short of the 12 that RMDL needs. RMDL may be left out, but one that is present must
  // be complete.
  const Bytes rmdl11 = leaf_chunk("RMDL", Bytes(11, 0));
  EXPECT_EQ(read(file_with_lod({rmdl11, empty_vert(), empty_indx()}), &model), -1);
  EXPECT_EQ(read(file_with_lod({empty_vert()}), &model), -1);
  EXPECT_EQ(read(file_with_lod({empty_indx()}), &model), -1);
  // A VERT one level deeper is not a child of the level.
  EXPECT_EQ(read(file_with_lod({container_chunk("DEEP", {empty_vert()}), empty_indx()}), &model), -1);
}

// Every field of a vertex carries a distinct value: position 1..3,
// weights 4..6, bone slots 7..10, normal 11..13, uv0 14..15, uv1 16..17,
// tangent 18..20, bitangent 21..23.
Bytes vertex_record(bool skinned, bool tangents, float base) {
  // The record's size follows from its fields: 12 bytes of position, 16 for weights and bone slots
  // if skinned, 28 for normal and both uv pairs, and 24 for the tangent frame. That gives 40, 56,
  // 64 or 80 bytes, the strides the layout test expects.
  ByteBuilder b;
  b.f32(base + 1).f32(base + 2).f32(base + 3);
  // The skinning data sits between position and normal, so it shifts each later field by 16 bytes.
  // The four slots are single bytes and do not follow `base`.
  if (skinned) b.f32(base + 4).f32(base + 5).f32(base + 6).u8(7).u8(8).u8(9).u8(10);
  for (int i = 11; i <= 17; ++i) b.f32(base + i);
  if (tangents)
    for (int i = 18; i <= 23; ++i) b.f32(base + i);
  return b.bytes;
}

TEST(VertexPool, LayoutWordDecidesTheStrideAndFields) {
  struct Case {
    uint32_t layout;
    uint32_t stride;
    bool reads;
  };
  // Bit 0x40 adds 16 bytes of skinning data. Either of 0x04 and 0x10 adds the 24-byte tangent
  // frame, and both together add it once, so 0x14 has stride 64 and not 88. Other bits, as in
  // 0x101, leave the stride at 40. The last four rows pair a layout with a stride that belongs to
  // another one; a larger stride is refused just like a smaller one.
  const Case cases[] = {
      {0x00, 40, true},  {0x40, 56, true}, {0x04, 64, true},  {0x10, 64, true},  {0x14, 64, true},
      {0x44, 80, true},  {0x50, 80, true}, {0x101, 40, true}, {0x00, 64, false}, {0x44, 56, false},
      {0x40, 40, false}, {0x04, 80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout 0x" << std::hex << c.layout << std::dec << " stride " << c.stride);
    const bool skinned = (c.layout & 0x40) != 0;
    const bool tangents = (c.layout & 0x14) != 0;
    Bytes records = vertex_record(skinned, tangents, 0);
    const Bytes second = vertex_record(skinned, tangents, 100);
    // For matching rows this changes nothing. For the mismatched ones it pads or cuts the record,
    // so the payload still holds two full records of the claimed stride and the read can fail only
    // because stride and layout disagree.
    records.resize(c.stride, 0xEE);
    records.insert(records.end(), second.begin(), second.end());
    records.resize(2 * c.stride, 0xEE);
    Model model;
    const int result = read(file_with_lod({vert_chunk(2, c.stride, c.layout, records), empty_indx()}), &model);
    if (!c.reads) {
      EXPECT_EQ(result, -1);
      continue;
    }
    ASSERT_EQ(result, 0);
    const ModelLod& lod = model.lods[0];
    EXPECT_EQ(lod.vertex_stride, c.stride);
    EXPECT_EQ(lod.vertex_flags, c.layout);
    ASSERT_EQ(lod.vertices.size(), 2u);
    // Checks the second record, whose values start at 100, so a wrong step between records shows
    // up as well as a wrong field offset.
    const RenderVertex& v = lod.vertices[1];
    EXPECT_EQ(v.position, (std::array<float, 3>{101, 102, 103}));
    EXPECT_EQ(v.normal, (std::array<float, 3>{111, 112, 113}));
    EXPECT_EQ(v.uv0, (std::array<float, 2>{114, 115}));
    EXPECT_EQ(v.uv1, (std::array<float, 2>{116, 117}));
    // Fields that the layout leaves out must read as zeros and not pick up bytes of a neighbouring
    // field.
    EXPECT_EQ(v.weights, skinned ? (std::array<float, 3>{104, 105, 106}) : (std::array<float, 3>{}));
    EXPECT_EQ(v.bone_slots, skinned ? (std::array<uint8_t, 4>{7, 8, 9, 10}) : (std::array<uint8_t, 4>{}));
    EXPECT_EQ(v.tangent, tangents ? (std::array<float, 3>{118, 119, 120}) : (std::array<float, 3>{}));
    EXPECT_EQ(v.bitangent, tangents ? (std::array<float, 3>{121, 122, 123}) : (std::array<float, 3>{}));
    // The whole layout word is kept on the vertex, including bits that do not affect the stride,
    // such as 0x101.
    EXPECT_EQ(v.layout_flags, c.layout);
    EXPECT_EQ(v.is_skinned, skinned ? 1u : 0u);
    EXPECT_EQ(v.has_tangent_frame, tangents ? 1u : 0u);
  }
}

TEST(VertexPool, PayloadMustHoldEveryClaimedRecord) {
  Model model;
  const Bytes one = vertex_record(false, false, 0);
  // Two records of 40 bytes are claimed and one is there.
  EXPECT_EQ(read(file_with_lod({vert_chunk(2, 40, 0, one), empty_indx()}), &model), -1);
  // One byte short of the three header words.
  EXPECT_EQ(read(file_with_lod({leaf_chunk("VERT", Bytes(11, 0)), empty_indx()}), &model), -1);
  // A count whose records would need more than 4 GiB.
  EXPECT_EQ(read(file_with_lod({vert_chunk(0xFFFFFFFF, 80, 0x44, one), empty_indx()}), &model), -1);
}

TEST(IndexList, ReadsSixteenBitIndicesWhateverTheElementSize) {
  Model model;
  // The element size word says 4, which would need 12 bytes for three indices, but only 6 follow.
  // The read succeeds only if each index takes two bytes. 0xFFFF must come through as an ordinary
  // index.
  const Bytes indx = leaf_chunk("INDX", ByteBuilder().u32(3).u32(4).u16(1).u16(0xFFFF).u16(513).bytes);
  ASSERT_EQ(read(file_with_lod({empty_vert(), indx}), &model), 0);
  EXPECT_EQ(model.lods[0].indices, (std::vector<uint16_t>{1, 0xFFFF, 513}));
  // Three indices need 6 bytes and this table holds 4.
  const Bytes short_indx = leaf_chunk("INDX", ByteBuilder().u32(3).u32(2).u16(1).u16(2).bytes);
  EXPECT_EQ(read(file_with_lod({empty_vert(), short_indx}), &model), -1);
}

Bytes strip_record(uint32_t material, bool with_bones, uint32_t bone_count) {
  ByteBuilder b;
  // These words take 24 bytes and the six bounds another 24, which makes the 48-byte record. The
  // 16 bone bytes and their count bring it to 68. The values are large or unusual on purpose, so
  // that a field read with the wrong width or sign is noticed.
  b.u32(material).u32(0x01020304).u16(0xFFFE).u16(7).u32(5).u32(0x80000001).u32(9);
  for (int i = 0; i < 6; ++i) b.f32(-0.5f * (i + 1));
  if (with_bones) {
    for (int i = 0; i < 16; ++i) b.u8(200 + i);
    b.u32(bone_count);
  }
  return b.bytes;
}

TEST(Strips, FieldsAndBoneTablesByStride) {
  Model model;
  // Has the highest bone count that is accepted, 16, and goes second in the table, after a strip
  // with 4.
  Bytes r68 = strip_record(3, true, 16);
  Bytes records = strip_record(2, true, 4);
  records.insert(records.end(), r68.begin(), r68.end());
  ASSERT_EQ(read(file_with_lod({empty_vert(), empty_indx(), leaf_chunk("STRP", table_payload(2, 68, records))}), &model), 0);
  const ModelLod& lod = model.lods[0];
  EXPECT_EQ(lod.strip_stride, 68u);
  ASSERT_EQ(lod.strips.size(), 2u);
  const Strip& s = lod.strips[0];
  EXPECT_EQ(s.material, 2u);
  EXPECT_EQ(s.index_start, 0x01020304u);
  EXPECT_EQ(s.index_count, 0xFFFE);
  EXPECT_EQ(s.triangle_count, 7);
  EXPECT_EQ(s.primitive, 5u);
  EXPECT_EQ(s.vertex_start, 0x80000001u);
  EXPECT_EQ(s.vertex_count, 9u);
  EXPECT_EQ(s.bounds, (std::array<float, 6>{-0.5f, -1, -1.5f, -2, -2.5f, -3}));
  EXPECT_EQ(s.bones[0], 200);
  EXPECT_EQ(s.bones[15], 215);
  EXPECT_EQ(s.bone_count, 4u);
  EXPECT_EQ(lod.strips[1].material, 3u);
  EXPECT_EQ(lod.strips[1].bone_count, 16u);

  // Stride 48, and 72 (read from the first 48 bytes of each): no bone table.
  for (uint32_t stride : {48u, 72u}) {
    Bytes padded = strip_record(1, false, 0);
    // At stride 72 this adds 24 filler bytes, enough room for a bone table. They must still be
    // ignored: a stride above 68 does not imply bones.
    padded.resize(stride, 0x33);
    padded.insert(padded.end(), padded.begin(), padded.end());
    ASSERT_EQ(read(file_with_lod({empty_vert(), empty_indx(), leaf_chunk("STRP", table_payload(2, stride, padded))}), &model), 0);
    EXPECT_EQ(model.lods[0].strip_stride, stride);
    EXPECT_EQ(model.lods[0].strips[1].material, 1u);
    EXPECT_EQ(model.lods[0].strips[1].bone_count, 0u);
    EXPECT_EQ(model.lods[0].strips[1].bones, (std::array<uint8_t, 16>{}));
  }
}

TEST(Strips, FailureRules) {
  Model model;
  // Puts the payload into an otherwise valid level, so a failure can only come from the STRP
  // chunk.
  auto read_strp = [&](const Bytes& payload) {
    return read(file_with_lod({empty_vert(), empty_indx(), leaf_chunk("STRP", payload)}), &model);
  };
  // The bone table has 16 entries, so a count of 17 fails and the next line shows that 16 is still
  // accepted.
  EXPECT_EQ(read_strp(table_payload(1, 68, strip_record(0, true, 17))), -1);
  EXPECT_EQ(read_strp(table_payload(1, 68, strip_record(0, true, 16))), 0);
  EXPECT_EQ(read_strp(table_payload(2, 68, strip_record(0, true, 1))), -1);  // one record short
  Bytes r = strip_record(0, false, 0);
  EXPECT_EQ(read_strp(table_payload(1, 40, r)), -1);                         // stride below a record
  EXPECT_EQ(read_strp(Bytes{1, 0, 0}), -1);                                  // no table header
  // Only the first STRP child is read.
  Bytes bad = leaf_chunk("STRP", table_payload(1, 68, strip_record(0, true, 99)));
  // The second table has a bone count of 99 and would fail the read if it were parsed.
  ASSERT_EQ(read(file_with_lod({empty_vert(), empty_indx(), leaf_chunk("STRP", table_payload(1, 48, r)), bad}), &model), 0);
  EXPECT_EQ(model.lods[0].strips.size(), 1u);
}

TEST(Parts, ReadAtFiftyTwoBytesWhateverTheStrideWord) {
  // Each record is three words and ten floats, 52 bytes. The table below states a stride of 60,
  // which would need 120 bytes for two records, but only 104 are there, so the second part must be
  // read from byte 52.
  ByteBuilder b;
  for (int k = 0; k < 2; ++k) {
    b.u32(10 + k).u32(20 + k).i32(k - 1);
    // Multiples of a quarter are exact in a float, so the checks can compare for equality.
    for (int i = 0; i < 10; ++i) b.f32(k * 100 + i + 0.25f);
  }
  Model model;
  ASSERT_EQ(read(file_with_lod({empty_vert(), empty_indx(), leaf_chunk("ROBJ", table_payload(2, 60, b.bytes))}), &model), 0);
  ASSERT_EQ(model.lods[0].parts.size(), 2u);
  const MeshPart& p = model.lods[0].parts[1];
  EXPECT_EQ(p.opaque_strip_count, 11u);
  EXPECT_EQ(p.alpha_strip_count, 21u);
  EXPECT_EQ(p.parent, 0);
  EXPECT_EQ(model.lods[0].parts[0].parent, -1);
  EXPECT_EQ(p.rel_offset, (std::array<float, 3>{100.25f, 101.25f, 102.25f}));
  EXPECT_EQ(p.abs_position, (std::array<float, 3>{103.25f, 104.25f, 105.25f}));
  EXPECT_EQ(p.sphere_center, (std::array<float, 3>{106.25f, 107.25f, 108.25f}));
  EXPECT_EQ(p.sphere_radius, 109.25f);

  // Leaves 103 bytes where two records need 104.
  b.bytes.pop_back();
  EXPECT_EQ(read(file_with_lod({empty_vert(), empty_indx(), leaf_chunk("ROBJ", table_payload(2, 52, b.bytes))}), &model), -1);
}

Bytes panm_record() {
  // Twelve bytes of row fields followed by seven tracks of 8 bytes make the required 68.
  ByteBuilder b;
  b.u32(0xA1B2C3D4).u8(1).u8(2).u8(3).u8(4).i32(-7);
  // Each value depends on the track's position, so a test can tell which slot was read. Slot 6,
  // for example, has style 106, rate -1006 and end 30006.
  for (int t = 0; t < 7; ++t) b.u8(100 + t).u8(t).i16(-1000 - t).i16(t - 3).i16(30000 + t);
  return b.bytes;
}

TEST(PartAnimation, RowsAndTracks) {
  Model model;
  const Bytes panm = leaf_chunk("PANM", table_payload(1, 68, panm_record()));
  ASSERT_EQ(read(file_with_lod({empty_vert(), empty_indx(), panm}), &model), 0);
  const ModelLod& lod = model.lods[0];
  EXPECT_EQ(lod.has_panm, 1u);
  EXPECT_EQ(lod.panm_stride, 68u);
  ASSERT_EQ(lod.panm.size(), 1u);
  const PanmRow& row = lod.panm[0];
  EXPECT_EQ(row.flags, 0xA1B2C3D4u);
  EXPECT_EQ(row.parent, 1);
  EXPECT_EQ(row.part, 2);
  EXPECT_EQ(row.matrix, 3);
  EXPECT_EQ(row.matrix_offset, 4);
  EXPECT_EQ(row.bind_matrix_index, -7);
  // The values identify the slots behind the names: style 106 means that kTrackTrans is the
  // seventh track, and a start of -3 means that kTrackRotX is the first.
  const PanmTrack& trans = row.tracks[kTrackTrans];
  EXPECT_EQ(trans.style, 106);
  EXPECT_EQ(trans.param, 6);
  EXPECT_EQ(trans.rate, -1006);
  EXPECT_EQ(trans.start, 3);
  EXPECT_EQ(trans.end, 30006);
  EXPECT_EQ(row.tracks[kTrackRotX].start, -3);

  // The first PANM anywhere is also the model's stand-in rows.
  EXPECT_EQ(model.model_panm_stride, 68u);
  // The chunk sits inside the level, yet its rows must appear both in the level and in the model.
  ASSERT_EQ(model.model_panm.size(), 1u);
  EXPECT_EQ(model.model_panm[0].tracks[kTrackScaleY].rate, -1004);
}

TEST(PartAnimation, StrideAndSizeMustBeExact) {
  Model model;
  Bytes record = panm_record();
  record.resize(64);
  EXPECT_EQ(read(model_with({leaf_chunk("PANM", table_payload(1, 64, record))}), &model), -1);
  // With no records the size is right whatever the stride says, so this failure comes from the
  // stride check alone.
  EXPECT_EQ(read(model_with({leaf_chunk("PANM", table_payload(0, 64, {}))}), &model), -1);
  Bytes longer = panm_record();
  // One byte too many. Unlike GHDR, a PANM table may not have trailing bytes, whether it stands
  // alone or inside a level.
  longer.push_back(0);
  EXPECT_EQ(read(model_with({leaf_chunk("PANM", table_payload(1, 68, longer))}), &model), -1);
  EXPECT_EQ(read(file_with_lod({empty_vert(), empty_indx(), leaf_chunk("PANM", table_payload(1, 68, longer))}), &model), -1);
  ASSERT_EQ(read(model_with({leaf_chunk("PANM", table_payload(0, 68, {}))}), &model), 0);
  // A PANM outside the level does not count as the level's own, but its stride is still recorded
  // for the model, even with no rows.
  EXPECT_EQ(model.lods[0].has_panm, 0u);
  EXPECT_EQ(model.model_panm_stride, 68u);
}

TEST(Registers, NamesOfTwentyFourBytesInAnExactTable) {
  Model model;
  ByteBuilder records;
  // The second name uses all 24 bytes and leaves no room for a terminator.
  records.fixed_text("LOD_FRAC", 24).fixed_text("ABCDEFGHIJKLMNOPQRSTUVWX", 24);
  ASSERT_EQ(read(model_with({leaf_chunk("CTRL", table_payload(2, 24, records.bytes))}), &model), 0);
  EXPECT_EQ(model.registers, (std::vector<std::string>{"LOD_FRAC", "ABCDEFGHIJKLMNOPQRSTUVWX"}));
  EXPECT_EQ(model.register_stride, 24u);

  records.zeros(8);  // a wider stride keeps the stride and reads 24 bytes of each
  ASSERT_EQ(read(model_with({leaf_chunk("CTRL", table_payload(1, 56, records.bytes))}), &model), 0);
  EXPECT_EQ(model.register_stride, 56u);
  EXPECT_EQ(model.registers, (std::vector<std::string>{"LOD_FRAC"}));
  // The same 56 bytes read as two records of 24 leave 8 over, which an exact table does not allow.
  EXPECT_EQ(read(model_with({leaf_chunk("CTRL", table_payload(2, 24, records.bytes))}), &model), -1);
  // The 40 bytes match two records of 20, so the read fails because a stride of 20 cannot hold a
  // 24-byte name.
  EXPECT_EQ(read(model_with({leaf_chunk("CTRL", table_payload(2, 20, Bytes(40, 'A')))}), &model), -1);
}

TEST(Matrices, SixteenFloatsInAnExactTable) {
  ByteBuilder records;
  // The second matrix starts at i = 16, so its first element is 16 * 0.5 - 3 = 5 and its last, at
  // i = 31, is 12.5.
  for (int i = 0; i < 32; ++i) records.f32(i * 0.5f - 3);
  Model model;
  ASSERT_EQ(read(model_with({leaf_chunk("MTRX", table_payload(2, 64, records.bytes))}), &model), 0);
  ASSERT_EQ(model.matrices.size(), 2u);
  EXPECT_EQ(model.matrices[1][0], 5.0f);
  EXPECT_EQ(model.matrices[1][15], 12.5f);
  EXPECT_EQ(model.matrix_stride, 64u);
  // Takes 120 bytes, exactly two records of 60, so that the short stride is what fails and not the
  // table size.
  EXPECT_EQ(read(model_with({leaf_chunk("MTRX", table_payload(2, 60, Bytes(records.bytes.begin(), records.bytes.begin() + 120)))}), &model), -1);
  records.u8(0);
  EXPECT_EQ(read(model_with({leaf_chunk("MTRX", table_payload(2, 64, records.bytes))}), &model), -1);
}

}  // namespace
}  // namespace t3di::test
