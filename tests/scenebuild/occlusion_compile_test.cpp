// Occlusion records compiled when they close: model-axes vertices and
// planes, derived box and triangle planes, packed edge words, the sphere,
// and the checks reported against the line of the occ record.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "scene_parser_test_support.h"
#include "scenebuild/occlusion_compile.h"

namespace t3di::test {
namespace {

// Parses short occ scenes and compares the compiled occluders with values worked out by hand,
// exactly and with no tolerance. An occ record gathers its ov, op and of lines and is compiled
// when it ends, so planes, sphere and counts are read only after the whole parse. A failed closing
// check leaves the record out of the scene, so the tests look at ok or at list sizes before they
// index. Casting to bits is what lets a NaN be compared and its sign be told.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// The unit cube (index x + 2y + 4z), triangles wound outward, faces +x, -x,
// +y, -y, +z, -z.
const char* kCubeOccluder =
    "ov 0 0 0\nov 1 0 0\nov 0 1 0\nov 1 1 0\nov 0 0 1\nov 1 0 1\nov 0 1 1\nov 1 1 1\n"
    "of 1 3 7\nof 1 7 5\nof 0 4 6\nof 0 6 2\nof 2 6 7\nof 2 7 3\n"
    "of 0 1 5\nof 0 5 4\nof 4 5 7\nof 4 7 6\nof 0 2 3\nof 0 3 1\n";

TEST(OcclusionCompile, EdgeWords) {
  struct Case {
    uint32_t a, b;
    uint16_t word;
  };
  // The smaller index goes in the low byte and the larger in the high byte, with bit 15 set when a
  // is greater than b. So (127, 5) is 0x80 | 0x7F over 0x05, or 0xFF05, and the reversed pair
  // differs in that bit alone; equal ends leave it clear.
  const std::vector<Case> cases = {{0, 1, 0x0100}, {1, 2, 0x0201}, {2, 0, 0x8200},
                                   {127, 5, 0xFF05}, {5, 127, 0x7F05}, {3, 3, 0x0303}};
  for (const Case& c : cases) EXPECT_EQ(occluder_edge(c.a, c.b), c.word) << c.a << " " << c.b;

  ParsedScene parsed = parse_body("occ 1 2 3\nov 0 0 0\nov 1 0 0\nov 0 1 0\nop 0 0 1 0\nof 0 1 2 0\n");
  ASSERT_TRUE(parsed.ok);
  const OccFace& face = parsed.scene.occluders.at(0).faces.at(0);
  EXPECT_EQ(face.corners, (std::array<uint8_t, 3>{0, 1, 2}));
  EXPECT_EQ(face.plane, 0);
  // Edges 0-1 and 1-2 fill the low and high halves of the first word. The closing edge 2-0 runs
  // downwards, so its half carries the direction bit, and the upper half of edges_b stays zero.
  EXPECT_EQ(face.edges_a, 0x0100u | (0x0201u << 16));
  EXPECT_EQ(face.edges_b, 0x8000u | 0x0200u);
}

TEST(OcclusionCompile, BoxOccluderDerivesItsBoxPlanes) {
  ParsedScene parsed = parse_body(std::string("occ 1 2 3\n") + kCubeOccluder);
  ASSERT_TRUE(parsed.ok) << parsed.messages()[0];
  const SceneOccluder& occ = parsed.scene.occluders.at(0);
  EXPECT_EQ(occ.record.type, 1);
  EXPECT_EQ(occ.record.section, 2);
  EXPECT_EQ(occ.record.connecting, 3);
  EXPECT_EQ(occ.record.vert_count, 8);
  EXPECT_EQ(occ.record.plane_count, 6);
  EXPECT_EQ(occ.record.face_count, 12);
  std::vector<int> planes;
  for (const OccFace& f : occ.faces) planes.push_back(f.plane);
  // With no op record and no plane index on the faces, the planes are derived. The two triangles
  // of a cube side share one, so twelve faces need six planes.
  EXPECT_EQ(planes, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
  // Mission planes (1,0,0,-1), (-1,0,0,0), (0,1,0,-1), ... in model axes (-ny, nz, nx).
  const std::vector<std::array<float, 4>> expected = {{0, 0, 1, -1}, {0, 0, -1, 0}, {-1, 0, 0, -1},
                                                      {1, 0, 0, 0},  {0, 1, 0, -1}, {0, -1, 0, 0}};
  ASSERT_EQ(occ.planes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(occ.planes[i].normal, (std::array<float, 3>{expected[i][0], expected[i][1], expected[i][2]})) << i;
    EXPECT_EQ(occ.planes[i].d, expected[i][3]) << i;
  }
  // Vertex 7, mission (1, 1, 1), is model (-1, 1, 1).
  EXPECT_EQ(occ.vertices[7].position, (std::array<float, 3>{-1, 1, 1}));
  EXPECT_EQ(occ.record.center, (std::array<float, 3>{-0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(occ.record.radius, std::sqrt(0.75f));
  EXPECT_EQ(occ.record.slot_priority, 0.0f);
}

TEST(OcclusionCompile, ExplicitPlanesAndSphere) {
  ParsedScene parsed =
      parse_body("occ 0 0 0\nov 0 0 0\nov 2 0 0\nov 0 2 0\nov 0 0 2\nop 1 2 3 4\nop 0 -1 0 -0.5\nof 0 1 2 1\n");
  ASSERT_TRUE(parsed.ok);
  const SceneOccluder& occ = parsed.scene.occluders.at(0);
  ASSERT_EQ(occ.planes.size(), 2u);
  // An op normal goes through the same axis change but is not normalised, and d is kept: (1, 2, 3)
  // becomes (-2, 3, 1) with d still 4.
  EXPECT_EQ(occ.planes[0].normal, (std::array<float, 3>{-2, 3, 1}));
  EXPECT_EQ(occ.planes[0].d, 4.0f);
  EXPECT_EQ(occ.planes[1].normal, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(occ.faces[0].plane, 1);
  // Mean (0.5, 0.5, 0.5) in mission axes, stored (-0.5, 0.5, 0.5).
  EXPECT_EQ(occ.record.center, (std::array<float, 3>{-0.5f, 0.5f, 0.5f}));
  // The centre is the mean of the vertices, not the middle of their box, which would be (1, 1, 1).
  // The farthest vertex, (2, 0, 0), is (1.5, -0.5, -0.5) away from it.
  EXPECT_EQ(occ.record.radius, std::sqrt(0.25f + 0.25f + 2.25f));
}

TEST(OcclusionCompile, EmptyRecordHasNanCentre) {
  ParsedScene parsed = parse_body("occ 4 5 6\n");
  ASSERT_TRUE(parsed.ok);
  const OcclusionRecord& record = parsed.scene.occluders.at(0).record;
  EXPECT_EQ(record.vert_count, 0);
  EXPECT_EQ(record.plane_count, 0);
  EXPECT_EQ(record.face_count, 0);
  // With no vertices to average the centre is NaN. The axis change negates the first component, so
  // its sign bit is the opposite of the other two.
  EXPECT_EQ(bits(record.center[0]), 0x7FC00000u);
  EXPECT_EQ(bits(record.center[1]), 0xFFC00000u);
  EXPECT_EQ(bits(record.center[2]), 0xFFC00000u);
  EXPECT_EQ(record.radius, 0.0f);
}

TEST(OcclusionCompile, MoreThanThirtyTwoPlanesFails) {
  // A cone of 40 slanted triangles around an apex: 40 planes beyond the box.
  std::string body = "model m\nocc 0 0 0\nov 0 0 1\n";
  // The 41 vertices stay under the limit of 128 and no op line is given, so it is the derived
  // planes alone that pass 32.
  const int sides = 40;
  for (int i = 0; i < sides; ++i) {
    const double angle = 2 * 3.14159265358979 * i / sides;
    body += "ov " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
  }
  for (int i = 0; i < sides; ++i) {
    body += "of 0 " + std::to_string(1 + i) + " " + std::to_string(1 + (i + 1) % sides) + "\n";
  }
  ParsedScene parsed = parse_body(body + "occ 0 0 0\n");
  EXPECT_EQ(parsed.messages(), std::vector<std::string>{"s.t3d:3: occ: the record needs more than 32 planes"});
  ASSERT_EQ(parsed.scene.occluders.size(), 1u);  // only the second, empty record
  EXPECT_EQ(parsed.scene.occluders[0].record.vert_count, 0);
}

TEST(OcclusionCompile, FailedChecksAppendNothing) {
  ParsedScene parsed = parse_body("occ 0 0 0\nov 0 0 0\nov 1 0 0\nov 0 1 0\nof 0 1 2 3\nof 0 2 1 4\n");
  EXPECT_EQ(parsed.messages(), std::vector<std::string>{
                                   "s.t3d:2: occ: give every face a plane index with explicit 'op' planes, or none without"});
  EXPECT_TRUE(parsed.scene.occluders.empty());
}

}  // namespace
}  // namespace t3di::test
