// The scene writer in process: the cone-angle search, the texture file
// candidates, and the records whose text must read back as the stored
// values (triangle strips, uv1 and tangent layouts, register fields and
// part parents that the parser reads its own way).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "scenebuild/geometry_derivation.h"
#include "sceneexport/scene_writer.h"
#include "sceneexport/texture_files.h"
#include "support/model_fixtures.h"

namespace t3di::test {
namespace {

// A spot light pointing down and forward, built as `build` builds it.
Light spot_light(float half_angle) {
  Light light;
  light.position = {0.5f, 2, -1};
  light.atten_end = 12;
  light.direction = {0.3f, -0.8f, 0.5f};
  light.falloff = static_cast<uint8_t>(half_angle);
  light_projection(light, half_angle);
  return light;
}

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TEST(ConeAngle, AWholeAngleIsTheFalloffByteItself) {
  EXPECT_EQ(find_cone_angle(spot_light(30)), 30.0f);
  EXPECT_EQ(find_cone_angle(spot_light(0)), 0.0f);
}

TEST(ConeAngle, AFractionalAngleIsFoundAgainBitForBit) {
  for (float half_angle : {22.5f, 37.3f, 12.75f, 60.1f, 89.9f}) {
    const Light stored = spot_light(half_angle);
    const float v = find_cone_angle(stored);
    EXPECT_EQ(static_cast<int>(v), static_cast<int>(half_angle)) << half_angle;
    Light rebuilt = stored;
    light_projection(rebuilt, v);
    EXPECT_TRUE(same_bits(rebuilt.cos_angle, stored.cos_angle)) << half_angle;
    EXPECT_EQ(rebuilt.view_proj, stored.view_proj) << half_angle;
  }
}

TEST(ConeAngle, AMatrixChangedByHandStillGivesTheCosineBack) {
  Light stored = spot_light(22.5f);
  stored.view_proj[0] += 1;  // no angle gives this matrix: pass two settles for the cosine
  const float v = find_cone_angle(stored);
  EXPECT_EQ(static_cast<int>(v), 22);
  EXPECT_TRUE(same_bits(std::cos(v * degrees_to_radians_factor()), stored.cos_angle));
}

TEST(ConeAngle, WithoutAnyMatchTheAngleIsTheArcCosineAndNeverNegative) {
  Light odd = spot_light(40);
  odd.falloff = 7;  // no angle near 40 has whole degrees 7
  EXPECT_EQ(find_cone_angle(odd), static_cast<float>(std::acos(static_cast<double>(odd.cos_angle)) * 57.29577951308232));

  Light undefined = spot_light(10);
  undefined.cos_angle = std::numeric_limits<float>::quiet_NaN();  // read as 1: the search starts at 0
  undefined.falloff = 0;
  undefined.view_proj[0] = 5;
  EXPECT_EQ(find_cone_angle(undefined), 0.0f);
  EXPECT_FALSE(std::signbit(find_cone_angle(undefined)));
}

TEST(TextureFiles, CandidatesInTheirOrder) {
  // The stem of hull.dds.tga is itself an image name; stem + ".tga" repeats
  // the base name and is not listed twice.
  EXPECT_EQ(texture_file_candidates("art/hull.dds.tga"),
            (std::vector<std::string>{"hull.dds.tga", "hull.dds", "hull.dds.dds", "hull.dds.dds.tga", "hull.dds.mdt",
                                      "hull.dds.pcx", "hull.dds.png", "hull.dds.jpg", "hull.dds.jpeg", "hull.dds.bmp",
                                      "hull.dds_O.tga", "hull.dds_O.dds", "hull.dds_O.dds.tga", "hull.dds_O.mdt",
                                      "hull.dds_O.pcx", "hull.dds_O.png", "hull.dds_O.jpg", "hull.dds_O.jpeg",
                                      "hull.dds_O.bmp"}));
  EXPECT_EQ(texture_file_candidates("x\\Hull.TGA"),
            (std::vector<std::string>{"Hull.TGA", "Hull.tga", "Hull.dds", "Hull.dds.tga", "Hull.mdt", "Hull.pcx",
                                      "Hull.png", "Hull.jpg", "Hull.jpeg", "Hull.bmp", "Hull_O.tga", "Hull_O.dds",
                                      "Hull_O.dds.tga", "Hull_O.mdt", "Hull_O.pcx", "Hull_O.png", "Hull_O.jpg",
                                      "Hull_O.jpeg", "Hull_O.bmp"}));
  const std::vector<std::string> own_o = texture_file_candidates("deck_O");
  EXPECT_EQ(own_o.size(), 10u);  // the name and its nine image names, no _O variants
  EXPECT_EQ(own_o.back(), "deck_O.bmp");
  EXPECT_EQ(texture_file_candidates("dir/"), std::vector<std::string>{""});
}

// A rigid model "w" with one level of one part and the given strips.
Model one_level(const std::vector<RenderVertex>& vertices) {
  Model m = grid_model();
  m.name = "w";
  ModelLod& lod = m.lods[0];
  lod.vertices = vertices;
  lod.indices.clear();
  lod.strips.clear();
  lod.parts.resize(1);
  lod.parts[0].opaque_strip_count = 0;
  lod.panm.clear();
  return m;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return found;
}

TEST(SceneWriter, ATriangleStripBuildsBackIntoItsTrianglesInOrder) {
  Model m = grid_model();  // a 3 x 3 grid
  ModelLod& lod = m.lods[0];
  lod.indices = {0, 3, 1, 4, 2, 5, 5, 4};  // a strip; the last triangle repeats a corner
  lod.strips[0].index_count = 8;
  lod.strips[0].primitive = 1;
  std::vector<StripTriangle> stored;
  ASSERT_EQ(strip_triangles(lod, lod.strips[0], &stored), 0);
  ASSERT_EQ(stored.size(), 4u);

  SceneOutput out;
  const Model rebuilt = build_from_text(scene_text(m, &out));
  ASSERT_EQ(rebuilt.lods.size(), 1u);
  std::vector<StripTriangle> again;
  ASSERT_EQ(strip_triangles(rebuilt.lods[0], rebuilt.lods[0].strips[0], &again), 0);
  EXPECT_EQ(again, stored);
  EXPECT_EQ(out.dropped, std::vector<std::string>{});  // only lists count repeated corners
}

TEST(SceneWriter, SecondCoordinatesAndTangentLayoutsDecideTheFlagRecords) {
  Model m = grid_model();
  EXPECT_EQ(lines_starting(scene_text(m), "uv1"), std::vector<std::string>{});
  m.lods[0].vertices[7].uv1[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(lines_starting(scene_text(m), "uv1"), std::vector<std::string>{"uv1 1"});
  EXPECT_EQ(lines_starting(scene_text(m), "v ")[7], "v 1 0 0 0 0 1 0 1 0 nan");

  m.lods[0].vertex_flags = 0x10;  // one tangent bit alone
  EXPECT_EQ(lines_starting(scene_text(m), "tangents"), std::vector<std::string>{});
  m.lods[0].vertex_flags = 0x14;
  EXPECT_EQ(lines_starting(scene_text(m), "tangents"), std::vector<std::string>{"tangents 1"});
}

TEST(SceneWriter, ANameThatLosesAQuoteIsDroppedAfterItsLine) {
  Model m = grid_model();
  m.name = "a\"b c";
  SceneOutput out;
  const std::string text = scene_text(m, &out);
  const std::string message = "the name 'ab c' held a '\"' or a line break (written without it)";
  EXPECT_NE(text.find("\nmodel \"ab c\"\n# dropped: " + message + "\n"), std::string::npos);
  EXPECT_EQ(out.dropped, std::vector<std::string>{message});
}

// The parser reads a track's register field as "-", a decimal number or a
// register name (the last declaration of it), so the writer names a
// register only when that name reads back as the same register.
TEST(SceneWriter, TrackRegistersAreNamedOnlyWhenTheNameReadsBackAsThemselves) {
  Model m = grid_model();
  m.registers = {"SWING", "12", "SWING", "-", "TALK"};
  PanmRow& row = m.lods[0].panm[0];
  row.tracks[kTrackRotX] = {113, 0, 1, 0, 0};  // the first of two SWINGs
  row.tracks[kTrackRotY] = {113, 1, 1, 0, 0};  // a name that reads as a number
  row.tracks[kTrackRotZ] = {113, 2, 1, 0, 0};  // the last SWING
  row.tracks[kTrackScaleX] = {113, 3, 1, 0, 0};
  row.tracks[kTrackScaleY] = {113, 4, 1, 0, 0};
  row.flags = 0x202;
  const std::string text = scene_text(m);
  EXPECT_EQ(lines_starting(text, "track"),
            (std::vector<std::string>{"track rotx 113 - 1 0 0", "track roty 113 1 1 0 0", "track rotz 113 SWING 1 0 0",
                                      "track scalex 113 3 1 0 0", "track scaley 113 TALK 1 0 0"}));
  const Model rebuilt = build_from_text(text);
  ASSERT_EQ(rebuilt.lods.size(), 1u);
  for (size_t slot = 0; slot < 5; ++slot) EXPECT_EQ(rebuilt.lods[0].panm[0].tracks[slot].param, slot);
}

TEST(SceneWriter, PanmParentsAboveTheSignedRangeStayAsTheyAre) {
  Model m = grid_model();
  m.lods[0].panm[0].parent = 200;
  EXPECT_EQ(lines_starting(scene_text(m), "panm"), std::vector<std::string>{"panm 0 200"});
  m.lods[0].panm[0].parent = 255;
  EXPECT_EQ(lines_starting(scene_text(m), "panm"), std::vector<std::string>{"panm 0 -1"});
}

TEST(SceneWriter, OverlappingWindowsAreMarkedAcrossTheWholeLevel) {
  // Windows [0,4), [10,12), [3,5) and an empty one at 1: the first and third
  // overlap although a disjoint window lies between them in strip order.
  std::vector<RenderVertex> pool(12);
  for (size_t k = 0; k < pool.size(); ++k) pool[k].position = {static_cast<float>(k), 0, 0};
  Model m = one_level(pool);
  ModelLod& lod = m.lods[0];
  lod.indices = {1, 2, 3, 0, 1, 0, 1, 0};
  auto strip = [&](uint32_t start, uint32_t count, uint32_t first, uint16_t indices) {
    Strip s;
    s.vertex_start = start;
    s.vertex_count = count;
    s.index_start = first;
    s.index_count = indices;
    lod.strips.push_back(s);
  };
  strip(0, 4, 0, 3);   // uses 1, 2, 3 of its 4
  strip(10, 2, 3, 0);  // no triangles: all its vertices
  strip(3, 2, 3, 3);   // its one triangle repeats a corner: no vertex is used
  strip(1, 0, 0, 0);   // empty
  lod.parts[0].opaque_strip_count = 4;
  const std::vector<std::string> vertices = lines_starting(scene_text(m), "v ");
  EXPECT_EQ(vertices, (std::vector<std::string>{"v 0 -1 0 0 0 0 0 0", "v 0 -2 0 0 0 0 0 0", "v 0 -3 0 0 0 0 0 0",
                                                "v 0 -10 0 0 0 0 0 0", "v 0 -11 0 0 0 0 0 0"}));
}

}  // namespace
}  // namespace t3di::test
