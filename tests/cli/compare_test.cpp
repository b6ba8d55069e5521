// The compare command run as a program on small model pairs written by the
// writer: exact standard output, standard error and exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>

#include "support/model_fixtures.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

struct Expected {
  int exit_code;
  std::string out;
  std::string err;
};

// Writes both models into a scratch folder as expected.3di and actual.3di
// and compares them there.
ToolResult compare_models(const Model& expected, const Model& actual, bool strict = false) {
  ScratchDir dir;
  EXPECT_TRUE(write_model_to(expected, dir.file("expected.3di")));
  EXPECT_TRUE(write_model_to(actual, dir.file("actual.3di")));
  std::vector<std::string> args = {"compare"};
  if (strict) args.push_back("--strict");
  args.push_back("expected.3di");
  args.push_back("actual.3di");
  return run_tool(args, dir.path);
}

void expect_result(const ToolResult& r, const Expected& e) {
  EXPECT_EQ(r.out, e.out);
  EXPECT_EQ(r.err, e.err);
  EXPECT_EQ(r.exit_code, e.exit_code);
}

// The label of the grid model's one triangle group.
// Labels show at most 60 characters of the material text.
const std::string kGroup = "lod 0 part 0 [FF_ST_OP flags 0 glass 0 emissive 0 reflect 0 0 0 0 [body 0 ]";

TEST(CompareCommand, ModelAgainstItself) {
  expect_result(compare_models(grid_model(), grid_model()), {0, "same model: actual.3di\n", ""});
}

TEST(CompareCommand, ExampleScenesSurviveASceneRoundTrip) {
  for (const char* name : {"prop", "figure"}) {
    ScratchDir dir;
    ASSERT_EQ(run_tool({"build", source_path(std::string("examples/") + name + ".t3d"), "-o", "built.3di"}, dir.path)
                  .exit_code,
              0);
    ASSERT_EQ(run_tool({"scene", "built.3di", "-o", "back.t3d"}, dir.path).exit_code, 0);
    ASSERT_EQ(run_tool({"build", "back.t3d", "-o", "rebuilt.3di"}, dir.path).exit_code, 0);
    expect_result(run_tool({"compare", "--strict", "built.3di", "rebuilt.3di"}, dir.path),
                  {0, "same model: rebuilt.3di\n", ""});
    expect_result(run_tool({"compare", "built.3di", "missing.3di"}, dir.path),
                  {1, "", "tessarin-3di: cannot read missing.3di\n"});
  }
}

TEST(CompareCommand, ReorderedRotatedAndResplitFacesCompareEqual) {
  Model actual = grid_model();
  ModelLod& lod = actual.lods[0];
  // Triangles in reverse order, each started at its second corner.
  std::vector<uint16_t> indices;
  for (size_t t = lod.indices.size() / 3; t-- > 0;)
    indices.insert(indices.end(), {lod.indices[3 * t + 1], lod.indices[3 * t + 2], lod.indices[3 * t]});
  lod.indices = indices;
  // Drawn by two strips of the same part and material.
  Strip second = lod.strips[0];
  lod.strips[0].index_count = 9;
  second.index_start = 9;
  second.index_count = 15;
  lod.strips.push_back(second);
  lod.parts[0].opaque_strip_count = 2;
  // Registers in another order, one repeated.
  actual.registers = {"SWING", "DOOR_00", "SWING"};
  expect_result(compare_models(grid_model(), actual), {0, "same model: actual.3di\n", ""});
}

TEST(CompareCommand, VertexMovedWithinTheLimitIsDrift) {
  Model actual = grid_model();
  actual.lods[0].vertices[4].position[0] = 5e-5f;
  const std::string drift = "drift: render corner positions (m): 6 values, worst 5e-05 (" + kGroup + ")\n";
  expect_result(compare_models(grid_model(), actual), {0, drift + "same model, with drift: actual.3di\n", ""});
  expect_result(compare_models(grid_model(), actual, true),
                {1, drift + "different (--strict: drift): actual.3di\n", ""});
}

TEST(CompareCommand, VertexMovedBeyondTheLimitHasNoCounterpart) {
  Model actual = grid_model();
  actual.lods[0].vertices[4].position[0] = 2e-4f;
  expect_result(compare_models(grid_model(), actual),
                {1,
                 kGroup +
                     ": triangle corners differ: 6 of 8 faces have no counterpart, e.g. the one centred at "
                     "(-0.33333 0.33333 0): the nearest one differs in corner position (m) by 0.0002\n"
                     "different: actual.3di\n",
                 ""});
}

TEST(CompareCommand, MirroredWindingHasNoCounterpart) {
  Model actual = grid_model();
  std::swap(actual.lods[0].indices[1], actual.lods[0].indices[2]);
  expect_result(compare_models(grid_model(), actual),
                {1,
                 kGroup +
                     ": triangle corners differ: 1 of 8 faces have no counterpart, e.g. the one centred at "
                     "(-0.66667 0.66667 0): the nearest one differs in corner position (m) by 1, UV by 1\n" +
                     kGroup + ": face normal sum (0 0 4) vs (0 0 3)\n" + kGroup +
                     ": 8 vs 7 triangles wound with their vertex normals (winding)\n"
                     "different: actual.3di\n",
                 ""});
}

TEST(CompareCommand, RenamedTextureIsAMissingAndAnExtraGroup) {
  Model actual = grid_model();
  actual.materials[0].textures[0].name = "hull";
  expect_result(compare_models(grid_model(), actual),
                {1,
                 kGroup + ": missing (8 triangles)\n"
                          "lod 0 part 0 FF_ST_OP flags 0 glass 0 emissive 0 reflect 0 0 0 0 [: extra (8 triangles)\n"
                          "different: actual.3di\n",
                 ""});
}

TEST(CompareCommand, MalformedModelsPrintOnlyTheirFindings) {
  // Expected: a section claiming more vertices than the block has.
  Model expected = grid_model();
  expected.collision = ground_collision();
  expected.collision->sections[0].vertex_count = 4;
  // Actual: a strip whose indices escape its four-vertex window, and
  // differences everywhere else.
  Model actual = grid_model();
  actual.collision = ground_collision();
  actual.lods[0].strips[0].vertex_count = 4;
  actual.name = "barrel";
  actual.registers.clear();
  expect_result(compare_models(expected, actual),
                {1, "",
                 "tessarin-3di: malformed: expected.3di: collision block indices outside their tables\n"
                 "tessarin-3di: malformed: lod 0 strip 0: indices outside its vertex window\n"});
}

TEST(CompareCommand, CollisionBoundsOffByQuantaAreDrift) {
  Model expected = grid_model();
  expected.collision = ground_collision();
  Model actual = expected;
  actual.collision->bounds.bbox_max[0] += 1.0f / 65536;
  actual.collision->bounds.radii[2] += 3.0f / 65536;
  expect_result(compare_models(expected, actual),
                {0,
                 "drift: CMDL box (m): 1 values, worst 1.5259e-05 (CMDL)\n"
                 "drift: CMDL radii (m): 1 values, worst 4.5776e-05 (CMDL)\n"
                 "same model, with drift: actual.3di\n",
                 ""});
}

TEST(CompareCommand, MovedFaceBoxIsReportedWhileTheFaceStillPairs) {
  Model expected = grid_model();
  expected.collision = ground_collision();
  Model actual = expected;
  actual.collision->bullet_faces[0].face_words[5] += 0x400;  // box max y up by 1/64 m
  expect_result(compare_models(expected, actual),
                {1, "collision section 0: 1 bullet-face boxes moved, up to 0.015625 m\ndifferent: actual.3di\n", ""});
}

TEST(CompareCommand, BuiltStripsWithoutTrianglesAreNotMalformed) {
  // A strip record with nothing in it and one with vertices but no triangle
  // both build into strips without indices; they draw nothing.
  ScratchDir dir;
  write_file(dir.file("strips.t3d"),
             "t3d 1\nmodel strips\nmaterial FF_ST_OP\nlod\npart -1 0 0 0\nstrip 0\n"
             "strip 0\nv 0 0 0 0 0 1 0 0\nv 1 0 0 0 0 1 0 0\n"
             "strip 0\nv 0 0 0 0 0 1 0 0\nv 1 0 0 0 0 1 0 0\nv 0 1 0 0 0 1 0 0\nt 0 1 2\n");
  ASSERT_EQ(run_tool({"build", "strips.t3d", "-o", "strips.3di"}, dir.path).exit_code, 0);
  expect_result(run_tool({"compare", "strips.3di", "strips.3di"}, dir.path), {0, "same model: strips.3di\n", ""});
}

TEST(CompareCommand, VolumeOfTooManyPlanesToSearchIsNotedOnStandardError) {
  // 2000 planes, all through the volume's corners' neighbourhood: far too
  // many triples to search, so the volume matches by its box and a note says
  // the solid went unmeasured.
  Model model = grid_model();
  model.collision = ground_collision();
  CollisionBlock& block = *model.collision;
  block.volume_planes.clear();
  for (int i = 0; i < 2000; ++i) {
    VolumePlane plane = box_planes()[static_cast<size_t>(i % 6)];
    plane.d -= static_cast<float>(i / 6) / 65536;
    block.volume_planes.push_back(plane);
  }
  block.volumes[0].plane_count = 2000;
  expect_result(compare_models(model, model),
                {0, "same model: actual.3di\n",
                 "tessarin-3di: note: 1 volume pair(s) compared without their solids: their planes are too many to "
                 "search, so they matched by type, flags and box alone\n"});
}

// One strip of triangles each a hair beyond the one before, `step` metres,
// their vertex normals along model y times `facing`.
Model hair_strip_model(int count, float step, float facing = 1) {
  Model model = grid_model();
  ModelLod& lod = model.lods[0];
  lod.vertices.clear();
  lod.indices.clear();
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>(i) * step;
    for (const std::array<float, 3>& p : {std::array<float, 3>{x, 0, 0}, {x + 0.01f, 0, 0}, {x, 0, 0.01f}})
      lod.indices.push_back(add_vertex(&lod, p, {0, facing, 0}));
  }
  Strip& strip = lod.strips[0];
  strip.index_count = static_cast<uint16_t>(lod.indices.size());
  strip.triangle_count = static_cast<uint16_t>(count);
  strip.vertex_count = static_cast<uint32_t>(lod.vertices.size());
  return model;
}

TEST(CompareCommand, TrianglesTooCloseToPairAreComparedByAggregatesWithANote) {
  // 1000 triangles a hair apart: every triangle is within reach of every
  // other, too many to pair; the group's aggregates decide, and a note says
  // so. Turned normals show in the aggregates.
  const std::string note =
      "tessarin-3di: note: lod 0: 1 triangle group(s) compared by their aggregates alone: their triangles lie too "
      "close together to pair within the work allowed\n";
  expect_result(compare_models(hair_strip_model(1000, 1e-8f), hair_strip_model(1000, 1.1e-8f)),
                {0, "same model: actual.3di\n", note});
  expect_result(compare_models(hair_strip_model(1000, 1e-8f), hair_strip_model(1000, 1e-8f, -1)),
                {1,
                 kGroup + ": 0 vs 1000 triangles wound with their vertex normals (winding)\n" + kGroup +
                     ": vertex normals (0 0 1) vs (0 0 -1)\ndifferent: actual.3di\n",
                 note});
}

TEST(CompareCommand, TracksNameTheirRegisterWhateverTheRegisterOrder) {
  Model expected = grid_model();
  expected.lods[0].panm[0].tracks[kTrackRotX] = {113, 1, 0, 0, 16};  // SWING
  expected.lods[0].panm[0].tracks[kTrackRotY] = {113, 0, 0, 0, 0};   // DOOR_00
  Model actual = expected;
  actual.registers = {"SWING", "DOOR_00"};
  actual.lods[0].panm[0].tracks[kTrackRotX].param = 0;
  actual.lods[0].panm[0].tracks[kTrackRotY].param = 7;
  expect_result(compare_models(expected, actual),
                {1, "lod 0 panm row 0 roty: 113 DOOR_00 0 0 0 vs 113 #7 0 0 0\ndifferent: actual.3di\n", ""});
}

}  // namespace
}  // namespace t3di::test
