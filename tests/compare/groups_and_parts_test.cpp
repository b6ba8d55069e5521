// Triangle groups, material and track texts, parts and part animation.
#include <gtest/gtest.h>

#include <cmath>

#include "compare/compare_command.h"
#include "compare/part_compare.h"
#include "compare/triangle_groups.h"
#include "support/model_fixtures.h"

namespace t3di::test {
namespace {

// Pins the compare tool's text forms, triangle grouping, face pairing and part checks on small
// hand-built models, mostly variations of grid_model. Strip triangles go through
// collect_strip_triangles into groups, which compare_triangle_groups or the pairing functions then
// match, expected side first. Results collect in a CompareReport: differences as exact strings,
// drift keyed by quantity. Reports accumulate, so a check that must stand alone starts from a
// fresh one. Printed positions are in the mission frame (z, -x, y), while the models are edited in
// their own axes.
TEST(MaterialText, ListsTheComparedFields) {
  Model model;
  // Two registers, so index 1 prints as SWING and index 9 below has no name and prints as #9.
  model.registers = {"DOOR_00", "SWING"};
  Material m;
  m.shader = "VS_PHONGT";
  m.matflags = 1;
  m.alphatest = 128;
  m.glass = 2;
  m.emissive = 3;
  // Each component prints as a byte: 0.5 * 255 = 127.5 gives 128, 0.2 * 255 gives 51, and the
  // negative zero prints as plain 0.
  m.reflect = {1, 0.5f, -0.0f, 0.2f};
  m.texture_count = 2;
  m.textures[0] = {"body", 0, 1, 2, 3};
  m.textures[1] = {"mask", 1, 0, 0, 0};
  m.texanim_frames = 4;
  m.texanim_type = 1;
  // The time is printed as a register here: 1 comes out as SWING in "anim 4/1/SWING".
  m.texanim_time = 1;
  m.rgbgen.style = 113;
  m.rgbgen.reg = 9;
  m.rgbgen.rate = 0.5f;
  // The fourth component of both colours is left out of the text: the six numbers after rate and
  // phase are 255 0 0 and 0 0 255.
  m.rgbgen.colour_one = {1, 0, 0, 1};
  m.rgbgen.colour_two = {0, 0, 1, 0};
  // Style 50 takes no register, so "-" stands in its place, followed by rate 0, phase 0.25, start
  // and end.
  m.alphagen.style = 50;
  m.alphagen.phase = 0.25f;
  m.alphagen.start = -3;
  m.alphagen.end = 7;
  m.ugen.style = 16;
  m.ugen.rate = 1.5f;
  m.ugen.end = 2;
  EXPECT_EQ(material_text(model, m),
            "VS_PHONGT flags 1 at 128 glass 2 emissive 3 reflect 255 128 0 51 [body 0 1 2 3] [mask 1 0 0 0] "
            "anim 4/1/SWING rgb 113 #9 0.5 0 255 0 0 0 0 255 alpha 50 - 0 0.25 -3 7 ugen 16 - 1.5 0 0 2");
  // The style decides whether the index means anything: 112 gives "-" although register 0 exists,
  // while 117 looks it up. A negative index is printed, not used to index the table.
  EXPECT_EQ(register_text(model, 112, 0), "-");
  EXPECT_EQ(register_text(model, 117, 0), "DOOR_00");
  EXPECT_EQ(register_text(model, 117, -1), "#-1");
}

TEST(TrackText, EmptyPlainAndRegisterTracks) {
  Model model;
  model.registers = {"SWING"};
  EXPECT_EQ(track_text(model, {0, 0, 0, 0, 0}), "-");
  // One nonzero field is enough for the full text; "-" is kept for a track that is zero
  // throughout.
  EXPECT_EQ(track_text(model, {0, 0, 0, 0, 5}), "0 0 0 0 5");
  // Style 32 leaves the second field a plain number, so 200 is not marked as a missing register
  // the way 9 is for style 117 below.
  EXPECT_EQ(track_text(model, {32, 200, -16, 1, -1}), "32 200 -16 1 -1");
  EXPECT_EQ(track_text(model, {113, 0, 1, 2, 3}), "113 SWING 1 2 3");
  EXPECT_EQ(track_text(model, {117, 9, 1, 2, 3}), "117 #9 1 2 3");
}

TEST(CollectStripTriangles, SkinnedCornersSumRepeatedBones) {
  Model model = grid_model();
  model.mesh_type = 2;
  ModelLod& lod = model.lods[0];
  // Vertices name bones by slot in the strip's table: slot 0 is bone 5, slot 1 is bone 7.
  lod.strips[0].bones[0] = 5;
  lod.strips[0].bones[1] = 7;
  lod.strips[0].bone_count = 2;
  // Both weights go to slot 1, so bone 7 ends with 0.25 + 0.75 = 1 and the freed places hold
  // kNoBone.
  lod.vertices[0].weights = {0.25f, 0.75f, 0};
  lod.vertices[0].bone_slots = {1, 1, 0, 0};  // bone 7 twice
  lod.vertices[3].bone_slots = {3, 0, 0, 0};  // no weights: slot 3, outside the table
  lod.vertices[1].weights = {0.5f, 0.5f, 0};
  lod.vertices[1].bone_slots = {1, 0, 0, 0};  // bones 7 and 5, sorted
  CompareReport report;
  const TriangleGroups groups = collect_strip_triangles(&report, "lod 0", model, lod);
  ASSERT_EQ(groups.size(), 1u);
  const TriangleGroup& g = groups.begin()->second;
  ASSERT_EQ(g.triangle_count, 8);
  const ComparisonFace f = g.faces[0];  // vertices 0, 3, 1
  EXPECT_EQ(f.corners[0].bones, (std::array<int32_t, 3>{7, kNoBone, kNoBone}));
  EXPECT_EQ(f.corners[0].weights, (Vec3{1, 0, 0}));
  // A slot outside the table becomes 256 + slot, here 256 + 3 = 259, and a vertex without weights
  // counts as wholly bound to its first slot.
  EXPECT_EQ(f.corners[1].bones, (std::array<int32_t, 3>{259, kNoBone, kNoBone}));
  EXPECT_EQ(f.corners[1].weights, (Vec3{1, 0, 0}));
  EXPECT_EQ(f.corners[2].bones, (std::array<int32_t, 3>{5, 7, kNoBone}));
  EXPECT_EQ(f.corners[2].weights, (Vec3{0.5, 0.5, 0}));
  // Aggregates of the flat 2 x 2 square, mission frame (z, -x, y).
  EXPECT_EQ(g.area, 4);
  // Face normals are weighted by area: eight triangles of area 0.5 sum to 4, where unit normals
  // would give 8.
  EXPECT_EQ(g.face_normal_sum, (Vec3{0, 0, 4}));
  EXPECT_LT(component_distance(g.vertex_normal_mean, Vec3{0, 0, 1}), 1e-15);
  EXPECT_EQ(g.bounds_min, (Vec3{-1, -1, 0}));
  EXPECT_EQ(g.bounds_max, (Vec3{1, 1, 0}));
  // The slot outside the table shows up in the corner's bone number alone; it is not reported as
  // malformed.
  EXPECT_TRUE(report.malformed.empty());
}

TEST(CompareTriangleGroups, ZeroNormalsGivenADirectionAreDrift) {
  Model expected = grid_model();
  // Vertex 4 is the centre of the 3 x 3 grid, and six of the eight triangles have a corner there,
  // hence the count of 6 below.
  expected.lods[0].vertices[4].normal = {0, 0, 0};
  CompareReport report;
  const Model actual = grid_model();
  const TriangleGroups actual_groups = collect_strip_triangles(&report, "lod 0", actual, actual.lods[0]);
  const TriangleGroups expected_groups = collect_strip_triangles(&report, "lod 0", expected, expected.lods[0]);
  compare_triangle_groups(&report, "lod 0", expected_groups, actual_groups);
  EXPECT_TRUE(report.differences.empty());
  ASSERT_EQ(report.drift.size(), 1u);
  const DriftEntry& e = report.drift.at("zero-length vertex normals given a direction");
  EXPECT_EQ(e.count, 6u);
  // The distance from a zero vector to a unit normal is 1.
  EXPECT_EQ(e.worst, 1);
}

TEST(CompareTriangleGroups, EqualLevelsPairAsTheSearchPairsThem) {
  // Render groups of varied models against themselves and an edited copy:
  // the pairing of equal lists must be the search's own.
  using Edit = void (*)(Model&);
  // The first edit changes nothing, so separately built but equal lists are paired too.
  const Edit edits[] = {
      [](Model&) {},
      [](Model& m) { m.mesh_type = 2; m.lods[0].vertices[2].weights = {0.5f, 0.5f, 0}; },
      [](Model& m) { m.lods[0].vertices[4].normal = {0, 0, 0}; },
      [](Model& m) { m.lods[0].vertices[4].position[1] = 2e-5f; },
      [](Model& m) { m.lods[0].vertices[5] = m.lods[0].vertices[4]; },  // two corners at one place
      [](Model& m) { m.lods[0].vertices[4].tangent = {1, 0, 0}; m.lods[0].vertices[4].has_tangent_frame = 1; },
  };
  for (const Edit edit : edits) {
    Model edited = grid_model();
    edit(edited);
    CompareReport report;
    const Model original = grid_model();
    const TriangleGroups plain = collect_strip_triangles(&report, "lod 0", original, original.lods[0]);
    const TriangleGroups changed = collect_strip_triangles(&report, "lod 0", edited, edited.lods[0]);
    // A list against itself, then the edit on the expected and on the actual side. Both maps are
    // const, which gives the three pairs the one type a braced list needs.
    for (const auto& [e, a] : {std::pair{&changed, &changed}, std::pair{&changed, &plain}, std::pair{&plain, &changed}}) {
      // Takes the first group without looking at its key, so the lists are paired even where an
      // edit would put them under different keys.
      const RenderFaces& ef = e->begin()->second.faces;
      const RenderFaces& af = a->begin()->second.faces;
      const FacePairing fast = pair_faces(ef, af, kRenderTolerances);
      const FacePairing searched = pair_faces_by_search(ef, af, kRenderTolerances);
      EXPECT_EQ(fast.paired, searched.paired);
      EXPECT_EQ(fast.failure, searched.failure);
      // Must stop here on a mismatch, since the loop indexes both lists by the size of the first.
      ASSERT_EQ(fast.pairs.size(), searched.pairs.size());
      for (size_t i = 0; i < fast.pairs.size(); ++i) {
        EXPECT_EQ(fast.pairs[i].expected, searched.pairs[i].expected);
        EXPECT_EQ(fast.pairs[i].actual, searched.pairs[i].actual);
        EXPECT_EQ(fast.pairs[i].rotation, searched.pairs[i].rotation);
        EXPECT_EQ(fast.pairs[i].copies, searched.pairs[i].copies);
      }
    }
  }
}

TEST(CompareModels, NaNVerticesMatchOnlyNaN) {
  Model expected = grid_model();
  // Model y is the third mission coordinate, which is why the centre in the message ends in nan.
  expected.lods[0].vertices[4].position[1] = NAN;
  expected.lods[0].vertices[4].normal = {NAN, NAN, NAN};
  CompareReport same;
  // NaN against NaN counts as distance 0, so a model with NaNs still equals itself.
  compare_models(&same, "e", expected, "a", expected);
  EXPECT_TRUE(same.differences.empty());
  EXPECT_TRUE(same.drift.empty());

  CompareReport report;
  compare_models(&report, "e", expected, "a", grid_model());
  ASSERT_FALSE(report.differences.empty());
  // A number against NaN is infinitely far, so the six faces around vertex 4 cannot be paired
  // within any finite limit.
  EXPECT_EQ(report.differences[0],
            "lod 0 part 0 [FF_ST_OP flags 0 glass 0 emissive 0 reflect 0 0 0 0 [body 0 ]: triangle corners differ: 6 "
            "of 8 faces have no counterpart, e.g. the one centred at (-0.33333 0.33333 nan): the nearest one "
            "differs in corner position (m) by inf, normal (degrees) by inf, UV by 1");
}

TEST(CompareParts, PivotsAndSpheresAgainstTheirLimit) {
  ModelLod expected, actual;
  expected.parts.resize(2);
  actual.parts.resize(2);
  actual.parts[0].abs_position = {0, 0, 0.0009765625f};  // 2^-10: within 0.001 m, drift
  // Model x becomes the negated second mission coordinate, printed as -0.0019531.
  actual.parts[1].abs_position = {0.0019531250f, 0, 0};  // 2^-9: beyond
  actual.parts[1].sphere_radius = 0.002f;
  CompareReport report;
  compare_parts(&report, "lod 0", expected, actual);
  EXPECT_EQ(report.differences,
            (std::vector<std::string>{"lod 0 part 1: pivot (0 0 0) vs (0 -0.0019531 0)",
                                      "lod 0 part 1: bound sphere (0 0 0) r 0 vs (0 0 0) r 0.002"}));
  const DriftEntry& pivots = report.drift.at("part pivots (m)");
  // Part 1's pivot went over the limit and is listed as a difference, so it is not counted as
  // drift as well.
  EXPECT_EQ(pivots.count, 1u);
  EXPECT_EQ(pivots.where, "lod 0 part 0");
}

TEST(ComparePanm, RowsFramesAndCounts) {
  Model expected_model, actual_model;
  expected_model.matrices.resize(3);
  expected_model.matrices[0][0] = 5;  // matrix 0 is never used: identity
  actual_model.matrices.resize(1);
  ModelLod expected, actual;
  // With two rows against one, the count is reported and the common row 0 is still compared.
  expected.panm.resize(2);
  actual.panm.resize(1);
  expected.panm[0].matrix = 2;  // an identity matrix
  expected_model.matrices[2] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  actual.panm[0].matrix = 200;  // out of range: identity
  actual.panm[0].flags = 0x10;
  actual.panm[0].part = 1;
  CompareReport report;
  compare_panm(&report, "lod 0", expected_model, expected, actual_model, actual);
  // No line about the rotation frame: matrix 2 and the out-of-range index 200 both amount to
  // identity.
  EXPECT_EQ(report.differences, (std::vector<std::string>{"lod 0: 2 vs 1 panm rows",
                                                          "lod 0 panm row 0: transforms part 0 vs 1",
                                                          "lod 0 panm row 0: flags 0x00000000 vs 0x00000010"}));
  // One off-diagonal element is enough to turn the expected frame away from the identity on the
  // other side.
  expected_model.matrices[2][1] = 0.01f;
  report = CompareReport{};
  compare_panm(&report, "lod 0", expected_model, expected, actual_model, actual);
  EXPECT_EQ(report.differences.back(), "lod 0 panm row 0: rotation frame differs");
}

}  // namespace
}  // namespace t3di::test
