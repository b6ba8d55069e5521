// Model assembly, read back from the written bytes: strip layout, part
// records, vertex layout, model-level tables, occlusion runs, and the
// whole-scene checks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "model3di/writer.h"
#include "scenebuild/assemble_model.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/scene.h"
#include "support/build_fixture.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// EXPECT_EQ on floats uses ==, which takes -0 and 0 as equal. Comparing bit patterns demands the
// exact stored value.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// A strip of `count` vertices at mission (k, 1, 2), k = 0..count-1, with one
// triangle; skinned vertices ride fully on slot 0.
std::string strip_text(int material, bool alpha, int count, bool skinned, int bone) {
  std::string text = "strip " + std::to_string(material) + (alpha ? " 1\n" : "\n");
  if (skinned) text += "bones " + std::to_string(bone) + "\n";
  for (int k = 0; k < count; ++k) {
    // The six extra numbers exist only on skinned vertices. Their single 1 is the weight that the
    // vertex layout test reads back as weights[0].
    text += "v " + std::to_string(k) + " 1 2 0 0 1 0 0" + (skinned ? " 0 0 0 1 0 0\n" : "\n");
  }
  return text + "t 0 1 2\n";
}

// Two parts, each with an alpha strip written before an opaque one. Vertex
// counts tell the strips apart: part 0 alpha 3, opaque 4; part 1 alpha 5,
// opaque 6.
std::string two_part_scene(bool skinned) {
  // Materials are numbered in the order written, so FF_ST_OP is 0 and FF_ST_AB is 1, as the strip
  // calls assume. Each part's strips name that part's own index as their bone, which lets a
  // skinned strip be traced back to its part after reordering.
  return std::string("t3d 1\nmodel layout\n") + (skinned ? "skinned 1\n" : "") +
         "material FF_ST_OP\nmaterial FF_ST_AB\nlod\n"
         "part -1 0 0 0\n" +
         strip_text(1, true, 3, skinned, 0) + strip_text(0, false, 4, skinned, 0) + "part 0 0 0 0\n" +
         strip_text(1, true, 5, skinned, 1) + strip_text(0, false, 6, skinned, 1);
}

struct LayoutCase {
  bool skinned;
  std::vector<uint32_t> vertex_counts;  // strips in level order
  std::vector<uint32_t> bones;          // first bone-table entry of each strip (skinned)
  std::array<uint32_t, 4> part_counts;  // part 0 opaque, alpha; part 1 opaque, alpha
};

TEST(AssembleModel, StripOrderAndPartCountsRigidAndSkinned) {
  // Rigid strips stay grouped by part, opaque before alpha: 4, 3, then 6, 5. Skinned strips are
  // grouped over the whole level, both opaque ones first: 4, 6, then 3, 5. Part 0's record then
  // carries all the counts (2 and 2) and part 1's holds zeros.
  const LayoutCase cases[] = {
      {false, {4, 3, 6, 5}, {}, {1, 1, 1, 1}},
      {true, {4, 6, 3, 5}, {0, 1, 0, 1}, {2, 2, 0, 0}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.skinned ? "skinned" : "rigid");
    Model model = build_from_text(two_part_scene(c.skinned));
    // The ASSERT forms guard the indexing that follows: a wrong size ends the test here instead of
    // reading past the end of a vector.
    ASSERT_EQ(model.lods.size(), 1u);
    const ModelLod& lod = model.lods[0];
    ASSERT_EQ(lod.strips.size(), 4u);
    EXPECT_EQ(lod.strip_stride, c.skinned ? 68u : 48u);
    // Running sum of the counts seen so far, since strips occupy back-to-back vertex windows: the
    // rigid starts are 0, 4, 7, 13 and the skinned ones 0, 4, 10, 13.
    uint32_t vertex_start = 0;
    for (size_t k = 0; k < 4; ++k) {
      const Strip& strip = lod.strips[k];
      const uint32_t n = c.vertex_counts[k];
      EXPECT_EQ(strip.vertex_count, n) << k;
      EXPECT_EQ(strip.vertex_start, vertex_start) << k;
      // Each strip has one triangle, so the starts in the shared index list are 0, 3, 6 and 9
      // whatever the vertex counts.
      EXPECT_EQ(strip.index_start, 3 * k) << k;
      EXPECT_EQ(strip.index_count, 3u);
      EXPECT_EQ(strip.triangle_count, 1u);
      EXPECT_EQ(strip.primitive, 0u);
      // The fixture gives opaque strips even counts (4, 6) and alpha strips odd ones (3, 5), so
      // parity alone tells which material to expect. Changing a count in two_part_scene must keep
      // that parity.
      EXPECT_EQ(strip.material, (n % 2 == 0) ? 0u : 1u) << k;  // opaque strips use material 0
      if (c.skinned) {
        EXPECT_EQ(strip.bone_count, 1u);
        EXPECT_EQ(strip.bones[0], c.bones[k]);
        // Skinned strips carry all-zero bounds; only rigid ones get a box.
        EXPECT_EQ(strip.bounds, (std::array<float, 6>{}));
      } else {
        // Mission (k, 1, 2) is model (-1, 2, k).
        EXPECT_EQ(strip.bone_count, 0u);
        // The box is stored as minimum corner, then maximum corner. Only model z varies, from 0 to
        // n - 1, so the strip of 4 vertices ends at 3.
        EXPECT_EQ(strip.bounds, (std::array<float, 6>{-1, 2, 0, -1, 2, static_cast<float>(n - 1)}));
      }
      vertex_start += n;
    }
    // `t 0 1 2` is stored 0 2 1, relative to the strip's window.
    EXPECT_EQ(std::vector<uint16_t>(lod.indices.begin() + 3, lod.indices.begin() + 6),
              (std::vector<uint16_t>{0, 2, 1}));
    // 3 + 4 + 5 + 6 vertices: every strip keeps its own copies, although their positions coincide.
    EXPECT_EQ(lod.vertices.size(), 18u);
    ASSERT_EQ(lod.parts.size(), 2u);
    EXPECT_EQ(lod.parts[0].opaque_strip_count, c.part_counts[0]);
    EXPECT_EQ(lod.parts[0].alpha_strip_count, c.part_counts[1]);
    EXPECT_EQ(lod.parts[1].opaque_strip_count, c.part_counts[2]);
    EXPECT_EQ(lod.parts[1].alpha_strip_count, c.part_counts[3]);
  }
}

// Mission (x, y, z) becomes model (-y, z, x) for pivots, vertices and explicit centres alike. The
// four parts cover a sphere from several vertices, from one vertex, from a given centre, and from
// nothing at all.
TEST(AssembleModel, PartRecordsSpheresAndModelRadius) {
  Model model = build_from_text(
      "t3d 1\nmodel spheres\nmaterial FF_ST_OP\nlod\n"
      "part -1 0 0 1\n"  // pivot model (-0, 1, 0)
      "strip 0\n"
      "v 1 0 0 0 0 1 0 0\n"  // model (-0, 0, 1)
      "v 3 0 0 0 0 1 0 0\n"  // model (-0, 0, 3)
      "v 1 2 0 0 0 1 0 0\n"  // model (-2, 0, 1)
      "t 0 1 2\n"
      "part 0 2 0 3\n"  // pivot model (-0, 3, 2)
      "strip 0\n"
      "v 3.3 0 0 0 0 1 0 0\n"  // the farthest vertex: 3.3 as a float
      "part -1 0 0 0 1 2 3\n"  // no strips, an explicit centre
      "part 1 0 0 0\n");       // no strips, no centre
  ASSERT_EQ(model.lods.size(), 1u);
  const std::vector<MeshPart>& parts = model.lods[0].parts;
  ASSERT_EQ(parts.size(), 4u);

  EXPECT_EQ(parts[0].parent, -1);
  EXPECT_EQ(parts[0].abs_position, (std::array<float, 3>{-0.0f, 1, 0}));
  // A part with parent -1 has nothing to subtract, so its offset equals its absolute pivot.
  EXPECT_EQ(parts[0].rel_offset, parts[0].abs_position);
  // Box x -2..-0, y 0, z 1..3: centre (-1, 0, 2); every vertex lies sqrt(2) away.
  EXPECT_EQ(parts[0].sphere_center, (std::array<float, 3>{-1, 0, 2}));
  // The root is taken in double and then rounded to float; the comparison is exact, so the
  // expected value has to be rounded the same way.
  EXPECT_EQ(parts[0].sphere_radius, static_cast<float>(std::sqrt(2.0)));

  // Pivots in the text are absolute, and the offset is the part's pivot less its parent's: (0, 3,
  // 2) - (0, 1, 0) = (0, 2, 2).
  EXPECT_EQ(parts[1].rel_offset, (std::array<float, 3>{0, 2, 2}));
  EXPECT_EQ(parts[1].sphere_center, (std::array<float, 3>{0, 0, 3.3f}));
  // With one vertex the box shrinks to a point, so the centre is that vertex and the radius is
  // zero. The centre is not made relative to the pivot.
  EXPECT_EQ(parts[1].sphere_radius, 0.0f);

  // The explicit mission centre (1, 2, 3) after the change of axes. Without vertices the radius
  // stays zero.
  EXPECT_EQ(parts[2].sphere_center, (std::array<float, 3>{-2, 3, 1}));
  EXPECT_EQ(parts[2].sphere_radius, 0.0f);
  EXPECT_EQ(parts[3].sphere_center, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(parts[3].rel_offset, (std::array<float, 3>{0, -3, -2}));  // (-0, 0, 0) less part 1's (-0, 3, 2)

  // 3.3f * 65536 = 216268.797: the header truncates.
  EXPECT_EQ(model.max_radius, 216268);
}

TEST(AssembleModel, VertexLayoutWordsAndStrides) {
  struct Case {
    bool skinned, tangents;
    uint32_t flags, stride;
  };
  // The two options add up independently. Tangents add 0x14 to the flags and 24 to the stride;
  // skinning adds 0x40 and 16. Both together give 0x01 + 0x14 + 0x40 = 0x55 and 40 + 24 + 16 = 80.
  for (const Case& c : {Case{false, false, 0x01, 40}, Case{false, true, 0x15, 64}, Case{true, false, 0x41, 56},
                        Case{true, true, 0x55, 80}}) {
    SCOPED_TRACE(c.flags);
    std::string text = "t3d 1\nmodel words\n";
    if (c.skinned) text += "skinned 1\n";
    if (c.tangents) text += "tangents 1\n";
    text += "material FF_ST_OP\nlod\npart -1 0 0 0\n" + strip_text(0, false, 3, c.skinned, 0);
    Model model = build_from_text(text);
    ASSERT_EQ(model.lods.size(), 1u);
    EXPECT_EQ(model.mesh_type, c.skinned ? 2u : 1u);
    EXPECT_EQ(model.lods[0].vertex_flags, c.flags);
    EXPECT_EQ(model.lods[0].vertex_stride, c.stride);
    ASSERT_EQ(model.lods[0].vertices.size(), 3u);
    EXPECT_EQ(model.lods[0].vertices[0].is_skinned, c.skinned ? 1u : 0u);
    // Rigid vertices read back a zero weight, not an implied full one.
    EXPECT_EQ(model.lods[0].vertices[0].weights[0], c.skinned ? 1.0f : 0.0f);
  }
}

TEST(AssembleModel, ModelLevelTables) {
  Model model = build_from_text(
      "t3d 1\nmodel tables\n"
      "register TALK\nregister SWING\n"
      "mtrx 1 0 0 0 0 -1 0 1 0\n"
      "material FF_ST_OP\ntexture a.tga\n"
      "lod 40 far\npart -1 0 0 0\npanm 0 -1 0 1\n"
      "lod\npart -1 0 0 0\n"
      "userpoint grip 1 2 3 0 0 1 0\n");
  EXPECT_EQ(model.name, "tables");
  EXPECT_EQ(model.declared_lod_count, 2u);
  ASSERT_EQ(model.lods.size(), 2u);
  EXPECT_EQ(model.lods[0].type, "far");
  EXPECT_EQ(model.lods[0].threshold, 40);
  EXPECT_EQ(model.lods[0].declared_part_count, 1u);
  // The second `lod` line gives no type, so it reads back as "gnrc".
  EXPECT_EQ(model.lods[1].type, "gnrc");
  ASSERT_EQ(model.lods[0].panm.size(), 1u);
  EXPECT_EQ(model.lods[0].panm[0].matrix, 1u);
  // A `panm` row belongs to the level it is written under and is not shared with later ones.
  EXPECT_EQ(model.lods[1].panm.size(), 0u);

  EXPECT_EQ(model.registers, (std::vector<std::string>{"TALK", "SWING"}));
  ASSERT_EQ(model.materials.size(), 1u);
  EXPECT_EQ(model.materials[0].shader, "FF_ST_OP");
  EXPECT_EQ(model.materials[0].texture_count, 1u);
  ASSERT_EQ(model.user_points.size(), 1u);
  // Stored as integers scaled by 65536, so 1, 2, 3 become 65536, 131072, 196608. Unlike vertices,
  // the point keeps its mission axis order.
  EXPECT_EQ(model.user_points[0].position, (std::array<int32_t, 3>{65536, 131072, 196608}));

  // The identity comes first, so panm matrix 1 selects the `mtrx` record.
  ASSERT_EQ(model.matrices.size(), 2u);
  EXPECT_EQ(model.matrices[0], (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // The nine numbers of an `mtrx` line are widened to a 4x4 matrix: the last element is 1 and the
  // fourth is 0, as in the identity.
  EXPECT_EQ(model.matrices[1][15], 1.0f);
  EXPECT_EQ(model.matrices[1][3], 0.0f);
}

TEST(AssembleModel, OcclusionRecordsOwnConsecutiveRuns) {
  Model model = build_from_text(
      "t3d 1\nmodel occ\nlod\npart -1 0 0 0\n"
      "occ 1 0 2\n"
      "ov 0 0 0\nov 2 0 0\nov 0 2 0\nov 0 0 2\n"
      "of 0 1 2\n"
      "occ 2 1 0\n"
      "ov 0 0 0\nov 1 0 0\nov 0 1 0\n"
      "op 0 0 -1 0\n"
      "of 0 2 1 0\n");
  ASSERT_EQ(model.occ_records.size(), 2u);
  const OcclusionRecord& first = model.occ_records[0];
  EXPECT_EQ(first.type, 1u);
  EXPECT_EQ(first.connecting, 2u);
  EXPECT_EQ(first.vert_count, 4);
  EXPECT_EQ(first.face_count, 1);
  // Mean of the four mission vertices: (0.5, 0.5, 0.5), stored in model
  // axes as (-0.5, 0.5, 0.5); the farthest vertex, (2, 0, 0), lies
  // sqrt(1.5^2 + 0.5^2 + 0.5^2) away.
  EXPECT_EQ(first.center, (std::array<float, 3>{-0.5f, 0.5f, 0.5f}));
  // Bitwise equality holds only if the assembled radius rounds to the same float as the root of
  // 2.25 + 0.25 + 0.25.
  EXPECT_EQ(bits(first.radius), bits(std::sqrt(2.75f)));

  // Both records share one vertex list, 4 + 3 entries. The second record's run starts at 4, so
  // entry 5 is its second vertex.
  ASSERT_EQ(model.occ_verts.size(), 7u);
  EXPECT_EQ(model.occ_verts[5].position, (std::array<float, 3>{-0.0f, 0, 1}));  // second record's (1, 0, 0)
  // The first record has no `op` line, so its plane count is taken from the output; the second
  // adds exactly the one plane it spells out.
  EXPECT_EQ(model.occ_planes.size(), static_cast<size_t>(first.plane_count) + 1);
  EXPECT_EQ(model.occ_records[1].plane_count, 1);
  ASSERT_EQ(model.occ_faces.size(), 2u);
  // Edges 0->1, 1->2 and 2->0 (the last runs downward: bit 15).
  EXPECT_EQ(model.occ_faces[0].edges_a, 0x0100u | (0x0201u << 16));
  // An edge packs its smaller vertex number in the low byte and the larger in the next. Edge 2->0
  // is therefore 0x0200, plus 0x8000 for the reversed direction.
  EXPECT_EQ(model.occ_faces[0].edges_b, 0x8200u);
  // Occlusion corners keep the order written, whereas a strip triangle has its last two indices
  // swapped.
  EXPECT_EQ(model.occ_faces[1].corners, (std::array<uint8_t, 3>{0, 2, 1}));
  EXPECT_EQ(model.occ_faces[1].plane, 0u);
}

std::string many(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// The bytes of `text` assembled from a scene that is kept, or from one that
// the assembly may use up (as build does).
std::vector<uint8_t> assembled_bytes(const std::string& text, bool use_up) {
  BuildContext context;
  Scene scene;
  parse_scene_text(context, text, scene);
  check_scene(context, scene);
  // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(context.diagnostics.messages.empty());
  Model model;
  if (use_up) {
    // The move selects the overload that may empty the scene, so nothing may read `scene` after
    // this call.
    assemble_model(std::move(scene), model);
  } else {
    // The cast to const forces the overload that leaves the scene intact.
    assemble_model(static_cast<const Scene&>(scene), model);
  }
  std::vector<uint8_t> bytes;
  EXPECT_EQ(write_model(model, &bytes), 0);
  // The bytes live in their own vector, so the model can be released once it has been written.
  release_model(&model);
  return bytes;
}

// Build hands its scene over to the assembly; what the scene gives up must
// not change a byte (the skinned example's collision spheres are taken from
// its render vertices).
TEST(AssembleModel, AUsedUpSceneGivesTheSameBytes) {
  for (const char* example : {"examples/prop.t3d", "examples/figure.t3d"}) {
    const std::string text = read_file(source_path(example));
    ASSERT_FALSE(text.empty()) << example;
    // Each call parses the text into a fresh scene, so what the first call uses up cannot affect
    // the second.
    EXPECT_EQ(assembled_bytes(text, true), assembled_bytes(text, false)) << example;
  }
}

TEST(CheckScene, EveryWholeSceneDiagnosticInOrder) {
  struct Case {
    const char* what;
    std::string text;
    // The full expected list in order; an empty list means the scene must pass.
    std::vector<std::string> messages;
  };
  const std::string head = "t3d 1\nmodel m\nmaterial FF_ST_OP\n";
  // Limits are crossed by the smallest step: 256 parts against 255, and 21846 triangles make 65538
  // indices where 21845 would make exactly 65535. One line can raise several messages: bones 1 and
  // 7 are each reported in a one-part level, and the second `panm` row fails on both part and
  // matrix. The ninth seat is reached only if "SITEX_a" counts like "sitex", so the match ignores
  // case and accepts a suffix.
  const Case cases[] = {
      {"no model, no lod", "t3d 1\nmodel \"\"\n", {"scene.t3d: no 'model' record", "scene.t3d: no 'lod' record"}},
      {"too many parts", head + "lod\n" + many("part -1 0 0 0\n", 256), {"scene.t3d: lod 0 has more than 255 parts"}},
      {"too many indices",
       head + "lod\npart -1 0 0 0\nstrip 0\nv 0 0 0 0 0 1 0 0\nv 1 0 0 0 0 1 0 0\nv 0 1 0 0 0 1 0 0\n" +
           many("t 0 1 2\n", 21846),
       {"scene.t3d: a strip exceeds 65535 indices (u16 STRP count)"}},
      {"skinned strips",
       "t3d 1\nmodel m\nskinned 1\nmaterial FF_ST_OP\nlod\npart -1 0 0 0\nstrip 0\nstrip 0\nbones 0 1 7\n",
       {"scene.t3d: a skinned strip has no 'bones' table", "scene.t3d: a strip's bone table names a part the LOD lacks",
        "scene.t3d: a strip's bone table names a part the LOD lacks"}},
      {"parents and centres",
       head + "lod\nlod\npart -1 0 0 0\npart 5 0 0 0\npart 0 0 0 0 1 1 1\nstrip 0\npart 3 0 0 0\n",
       {"scene.t3d: lod 1 has a part whose parent it lacks",
        "scene.t3d: lod 1: a part that draws takes its sphere from its vertices (no centre)"}},
      {"panm rows", head + "mtrx 1 0 0 0 1 0 0 0 1\nlod\npart -1 0 0 0\npanm 0 -1 0 1\npanm 1 0 0 2\n",
       {"scene.t3d: panm in lod 0 names a missing part",
        "scene.t3d: panm in lod 0 selects an mtrx frame the model lacks"}},
      {"volume planes",
       head + "lod\npart -1 0 0 0\ncobj 0\ncvol 1 0 0 0 0 1 1 1\ncobj 0\ncvolume 1 0 0 0 0 1 1 1\n" +
           many("cp 1 0 0 0\n", 3) + "cvolume 1 0 0 0 0 1 1 1\n" + many("cp 1 0 0 0\n", 4),
       {"scene.t3d: cobj 1 has a volume with fewer than 4 planes"}},
      {"light parts",
       head + "lod\npart -1 0 0 0\nlight 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0\nlight 1 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n",
       {"scene.t3d: a light names a part LOD 0 lacks"}},
      {"seats", head + "lod\npart -1 0 0 0\nuserpoint sitex 0 0 0 0 0 1 0\n" +
                    many("userpoint SITEX_a 0 0 0 0 0 1 0\n", 8) + "userpoint sitx 0 0 0 0 0 1 0\n",
       {"scene.t3d: more than 8 sitex seats (retail's scan stops at 8)"}},
      {"eight seats pass", head + "lod\npart -1 0 0 0\n" + many("userpoint sitex9 0 0 0 0 0 1 0\n", 8), {}},
  };
  for (const Case& c : cases) {
    // Whole lists are compared, so an extra, missing or reordered message fails the case.
    EXPECT_EQ(scene_diagnostics(c.text), c.messages) << c.what;
  }
}

// Part 0 is accepted even when the level has no parts, while the "light parts" case above shows
// index 1 rejected in a level with one part.
TEST(CheckScene, LightOnPartZeroPassesWithoutParts) {
  EXPECT_EQ(scene_diagnostics("t3d 1\nmodel m\nlod\nlight 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace t3di::test
