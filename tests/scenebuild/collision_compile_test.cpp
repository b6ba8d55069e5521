// Collision records compiled as they are parsed: 8.8 vertices, faces with
// shared quantised normals, box and plane volumes, and cvmesh volumes with
// their derived planes and convexity note.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scene_parser_test_support.h"
#include "scenebuild/collision_compile.h"

namespace t3di::test {
namespace {

uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// The unit cube's corners (index x + 2y + 4z) and its twelve triangles,
// wound so that (P1 - P0) x (P2 - P0) points out; faces +x, -x, +y, -y, +z, -z.
const std::vector<Vec3d> kCubeCorners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
const std::vector<std::array<int32_t, 3>> kCubeFaces = {{1, 3, 7}, {1, 7, 5}, {0, 4, 6}, {0, 6, 2},
                                                        {2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4},
                                                        {4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}};

std::string cube_cvmesh_lines(double scale) {
  std::string out;
  for (const Vec3d& c : kCubeCorners) {
    out += "vv " + std::to_string(c[0] * scale) + " " + std::to_string(c[1] * scale) + " " +
           std::to_string(c[2] * scale) + "\n";
  }
  for (const auto& f : kCubeFaces) {
    out += "vf " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
  }
  return out;
}

TEST(CollisionCompile, CvCoordinatesTruncateToEightEight) {
  const std::vector<std::pair<double, float>> cases = {
      {1.999, 1.99609375f}, {-0.001, 0.0f}, {127.99, 127.98828125f}, {-127.99, -127.98828125f},
      {0.00390625, 0.00390625f}, {-1.5, -1.5f},
      // Just below 128 the float is 128 itself: held at the largest 8.8 value, not wrapped to -128.
      {127.999999, 127.99609375f}, {-127.999999, -128.0f}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(bits(cv_coordinate(in)), bits(out)) << in;  // bit for bit: -0.001 stores +0
  }
  SceneSection section;
  add_collision_vertex(section, {1.999, -0.001, 127.99});
  EXPECT_EQ(section.vertices[0], (Vec3f{1.99609375f, 0, 127.98828125f}));
  EXPECT_EQ(section.vertex_values[0], (Vec3d{1.99609375, 0, 127.98828125}));
}

TEST(CollisionCompile, FaceNormalDistanceAndBox) {
  ParsedScene parsed = parse_body(
      "cobj 0\ncv 0 0 2\ncv 1 0 2\ncv 0 1 2\ncv 0.5 0.5 1\n"
      "cf 0 1 2 7 0x10\n"             // derived normal (0, 0, 1): d = -2, axis z
      "cf 2 1 0\n"                    // (0, 0, -1)
      "cf 1 2 0 3 0\n"                // (0, 0, 1) again: shares normal 0
      "cf 0 1 3 1 0 -0 -0 -0\n"       // given normal: the integer step leaves +0
      "cf 0 1 3 1 0 0.6 0.8 0\n"      // given, not normalised, quantised by truncation
      "cf 0 1 3 1 0 -1e-5 0 1e-5\n"   // truncates to zero: shares the all-zero entry
      "cf 0 0 1\n");                  // a repeated corner is collinear: skipped and counted
  ASSERT_TRUE(parsed.ok) << parsed.messages()[0];
  const SceneSection& s = parsed.scene.sections[0];
  EXPECT_EQ(parsed.context.skipped_collinear_faces, 1);
  ASSERT_EQ(s.faces.size(), 6u);
  ASSERT_EQ(s.normals.size(), 4u);
  EXPECT_EQ(s.normals[0].normal, (Vec3f{0, 0, 1}));
  EXPECT_EQ(s.normals[0].extra, kAxisZ);
  EXPECT_EQ(s.normals[1].normal, (Vec3f{0, 0, -1}));
  EXPECT_EQ(s.faces[2].normal_index, 0);
  for (float c : s.normals[2].normal) EXPECT_EQ(bits(c), 0u);
  EXPECT_EQ(s.normals[2].extra, kAxisX);
  EXPECT_EQ(s.faces[5].normal_index, 2);
  EXPECT_EQ(s.normals[3].normal, (Vec3f{9830.0f / 16384, 13107.0f / 16384, 0}));
  EXPECT_EQ(s.normals[3].extra, kAxisY);

  const BulletFace& f = s.faces[0];
  EXPECT_EQ(f.corners, (std::array<int16_t, 3>{0, 1, 2}));
  EXPECT_EQ(f.face_words, (std::array<int32_t, 7>{-131072, 0, 0, 131072, 65536, 65536, 131072}));
  EXPECT_EQ(f.poly_type, 7);
  EXPECT_EQ(f.flags, 16u);
  EXPECT_EQ(s.faces[1].poly_type, 1);  // default
  EXPECT_EQ(s.faces[1].face_words[0], 131072);
}

TEST(CollisionCompile, CollinearFaceWithoutNormalIsSkipped) {
  ParsedScene parsed =
      parse_body("cobj 0\ncv 0 0 0\ncv 1 1 1\ncv 2 2 2\ncf 0 1 2\ncf 0 2 1\ncf 0 1 2 1 0 1 0 0\n");
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.context.skipped_collinear_faces, 2);
  ASSERT_EQ(parsed.scene.sections[0].faces.size(), 1u);
  EXPECT_EQ(parsed.scene.sections[0].normals[0].normal, (Vec3f{1, 0, 0}));
  EXPECT_EQ(parsed.scene.sections[0].normals[0].extra, kAxisX);
}

TEST(CollisionCompile, AxisCodes) {
  struct Case {
    std::array<int16_t, 3> q;
    uint16_t code;
  };
  const std::vector<Case> cases = {{{0, 0, 1}, kAxisZ},   {{0, -5, 1}, kAxisY}, {{3, 3, 3}, kAxisX},
                                   {{1, 2, 2}, kAxisX},   {{-32768, 0, 0}, kAxisX}, {{0, 0, 0}, kAxisX},
                                   {{1, 0, -32768}, kAxisZ}};
  for (const Case& c : cases) EXPECT_EQ(normal_axis_code(c.q), c.code) << c.q[0] << " " << c.q[1] << " " << c.q[2];
}

TEST(CollisionCompile, NormalsBeyondSignedSixteenBitsAreNotShared) {
  SceneSection section;
  add_collision_vertex(section, {0, 0, 0});
  add_collision_vertex(section, {1, 0, 0});
  add_collision_vertex(section, {0, 1, 0});
  section.normals.resize(kMaxSectionVertices);
  ASSERT_TRUE(compile_face(section, 0, 1, 2, 1, 0, std::nullopt));
  ASSERT_TRUE(compile_face(section, 0, 1, 2, 1, 0, std::nullopt));
  ASSERT_EQ(section.normals.size(), kMaxSectionVertices + 2);
  EXPECT_EQ(section.normals[kMaxSectionVertices].normal, section.normals[kMaxSectionVertices + 1].normal);
}

TEST(CollisionCompile, BoxVolumeAndPlaneVolume) {
  ParsedScene parsed = parse_body(
      "cobj 0\ncvol 1 0 -1 -1 -1 1 1 1\n"
      "cvolume 2 -1 0.5 0 0 1.00000762939453125 1 1\n"
      "cp 0.70710678 0.70710678 0 -0.123456789 -2\n");
  ASSERT_TRUE(parsed.ok);
  const SceneSection& s = parsed.scene.sections[0];
  ASSERT_EQ(s.volumes.size(), 2u);
  EXPECT_EQ(s.volumes[0].type, 1);
  EXPECT_EQ(s.volumes[0].box, (std::array<int32_t, 6>{-65536, -65536, -65536, 65536, 65536, 65536}));
  EXPECT_EQ(s.volumes[0].plane_count, 6);
  const std::vector<std::array<float, 4>> expected = {{1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1},
                                                      {0, -1, 0, -1}, {0, 0, 1, -1}, {0, 0, -1, -1}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.planes[i].normal, (Vec3f{expected[i][0], expected[i][1], expected[i][2]})) << i;
    EXPECT_EQ(s.planes[i].d, expected[i][3]) << i;
    EXPECT_EQ(s.planes[i].flags, 0);
  }
  EXPECT_EQ(s.hulls[0].box, (std::array<float, 6>{-1, -1, -1, 1, 1, 1}));
  EXPECT_EQ(s.hulls[0].is_mesh, 0);

  // 1.00000762939453125 * 65536 = 65536.5 rounds away from zero.
  EXPECT_EQ(s.volumes[1].box, (std::array<int32_t, 6>{32768, 0, 0, 65537, 65536, 65536}));
  EXPECT_EQ(s.volumes[1].flags, 0xFFFFFFFFu);
  EXPECT_EQ(s.volumes[1].plane_count, 1);
  const VolumePlane& cp = s.planes[6];
  EXPECT_EQ(cp.normal[0], 11585.0f / 16384);  // round(11585.24)
  EXPECT_EQ(cp.d, -8091.0f / 65536);          // round(-8090.86)
  EXPECT_EQ(cp.flags, -2);
}

TEST(CollisionCompile, CvmeshCubeMatchesItsBoxPlanes) {
  for (int type : {1, 4}) {
    ParsedScene parsed =
        parse_body("cobj 0\ncvmesh " + std::to_string(type) + " 5 crate\n" + cube_cvmesh_lines(2) + "model m\n");
    ASSERT_TRUE(parsed.ok) << parsed.messages()[0];
    EXPECT_EQ(parsed.notes, "");
    const SceneSection& s = parsed.scene.sections[0];
    ASSERT_EQ(s.volumes.size(), 1u);
    EXPECT_EQ(s.volumes[0].type, type);
    EXPECT_EQ(s.volumes[0].flags, 5u);
    EXPECT_EQ(s.volumes[0].plane_count, 6);
    EXPECT_EQ(s.volumes[0].box, (std::array<int32_t, 6>{0, 0, 0, 131072, 131072, 131072}));
    const CollisionHull& hull = s.hulls[0];
    EXPECT_EQ(hull.is_mesh, 1);
    EXPECT_EQ(hull.face_planes, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    EXPECT_EQ(hull.face_boxes[0], (std::array<float, 6>{2, 0, 0, 2, 2, 2}));
    ASSERT_EQ(s.planes.size(), 6u);
    // Type 4 puts the last matched plane (-z, plane 5) first.
    const Vec3f first = type == 4 ? Vec3f{0, 0, -1} : Vec3f{1, 0, 0};
    const Vec3f last = type == 4 ? Vec3f{1, 0, 0} : Vec3f{0, 0, -1};
    EXPECT_EQ(s.planes[0].normal, first);
    EXPECT_EQ(s.planes[5].normal, last);
    EXPECT_EQ(s.planes[type == 4 ? 5 : 0].d, -2.0f);
  }
}

TEST(CollisionCompile, CvmeshConvexityNote) {
  // The cube with vertex 7 pulled in to (0.5, 0.5, 0.5): the faces through it
  // form a dent. Face 1 3 7 lies in the plane x + z = 1, which corner 5
  // (1, 0, 1) passes by 1/sqrt(2).
  std::string dent = cube_cvmesh_lines(1);
  dent.replace(dent.find("vv 1.000000 1.000000 1.000000"), 29, "vv 0.500000 0.500000 0.500000");
  ParsedScene parsed = parse_body("cobj 0\ncvmesh 1 0\n" + dent + "cvmesh 1 0 \"a b\"\n" + dent);
  ASSERT_TRUE(parsed.ok) << parsed.messages()[0];
  const std::string tail =
      " is not convex: its vertices reach 0.707 outside the solid its faces bound, which is all that collides "
      "(split it into convex volumes)\n";
  EXPECT_EQ(parsed.notes, "s.t3d:3: note: volume ?" + tail + "s.t3d:24: note: volume a b" + tail);
  EXPECT_EQ(parsed.scene.sections[0].volumes.size(), 2u);
}

TEST(CollisionCompile, PlaneForTriangle) {
  std::vector<Vec3f> points = {{0, 0, 0}, {1, 1, 1}};
  PlaneSet set = make_plane_set(points);
  ASSERT_EQ(set.planes.size(), 6u);
  EXPECT_EQ(set.planes[0], (std::array<float, 4>{1, 0, 0, -1}));
  EXPECT_EQ(set.planes[3], (std::array<float, 4>{0, -1, 0, 0}));
  // A degenerate triangle gets plane 0 and leaves last_plane alone.
  set.last_plane = 3;
  EXPECT_EQ(plane_for_triangle(set, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, kNoPlaneLimit), 0);
  EXPECT_EQ(set.last_plane, 3);
  // Within tolerance of the +z plane (d -1): matched.
  EXPECT_EQ(plane_for_triangle(set, {0, 0, 1.02f}, {1, 0, 1.02f}, {0, 1, 1.02f}, kNoPlaneLimit), 4);
  EXPECT_EQ(set.last_plane, 4);
  // A new orientation is appended; with the limit reached it fails.
  EXPECT_EQ(plane_for_triangle(set, {0, 0, 0}, {1, 0, 1}, {0, 1, 0}, kNoPlaneLimit), 6);
  EXPECT_EQ(plane_for_triangle(set, {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, 7), -1);
  // Of several matches the last one is taken.
  set.planes.push_back({0, 0, 1, -1.01f});
  EXPECT_EQ(plane_for_triangle(set, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, kNoPlaneLimit), 7);
  PlaneSet none = make_plane_set({});
  EXPECT_EQ(none.planes[0], (std::array<float, 4>{1, 0, 0, -0.0f}));
}

// The plane index must give exactly the first-to-last scan's answer, also
// for sets far larger than the scan limit and for near-tolerance planes.
TEST(CollisionCompile, PlaneIndexAgreesWithAFullScan) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-3, 3);
  std::uniform_int_distribution<int> pick(0, 99);
  std::vector<Vec3f> points;
  for (int i = 0; i < 100; ++i) {
    points.push_back({coordinate(random), coordinate(random), std::round(coordinate(random) * 50) / 50});
  }
  PlaneSet set = make_plane_set(points);
  std::vector<std::array<float, 4>> reference = set.planes;
  for (int i = 0; i < 4000; ++i) {
    const Vec3f& a = points[static_cast<size_t>(pick(random))];
    const Vec3f& b = points[static_cast<size_t>(pick(random))];
    const Vec3f& c = points[static_cast<size_t>(pick(random))];
    const int32_t got = plane_for_triangle(set, a, b, c, kNoPlaneLimit);

    // The same rule written as a plain scan.
    const Vec3f e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec3f e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Vec3f n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    int32_t want = 0;
    if (length > 0.0001f) {
      const float inverse = 1.0f / length;
      for (float& x : n) x *= inverse;
      const float d = -(a[0] * n[0] + a[1] * n[1] + a[2] * n[2]);
      want = -1;
      for (size_t k = 0; k < reference.size(); ++k) {
        const auto& p = reference[k];
        if (std::fabs(n[0] - p[0]) <= 0.005f && std::fabs(n[1] - p[1]) <= 0.005f &&
            std::fabs(n[2] - p[2]) <= 0.005f && std::fabs(d - p[3]) <= 0.03f) {
          want = static_cast<int32_t>(k);
        }
      }
      if (want < 0) {
        reference.push_back({n[0], n[1], n[2], d});
        want = static_cast<int32_t>(reference.size() - 1);
      }
    }
    ASSERT_EQ(got, want) << "triangle " << i;
  }
  EXPECT_GT(set.planes.size(), 200u);
}

// The pruned search must find exactly the largest n.v + d of a full scan,
// for hulls large enough to prune and with NaN and infinite coordinates.
TEST(CollisionCompile, ConvexityExcessAgreesWithAFullScan) {
  std::mt19937 random(11);
  std::normal_distribution<float> gauss(0, 1);
  for (int round = 0; round < 6; ++round) {
    std::vector<Vec3f> points;
    const int count = round < 3 ? 2000 : 40;
    for (int i = 0; i < count; ++i) {
      Vec3f v{gauss(random), gauss(random), gauss(random)};
      const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (float& c : v) c = c / length * (i % 50 == 0 ? 0.9f : 3.0f);  // a sphere with a few points inside
      points.push_back(v);
    }
    if (round == 1) points[5] = {std::nanf(""), 0, 0};
    if (round == 2) points[9] = {INFINITY, 1, 2};
    std::vector<std::array<float, 4>> planes;
    for (size_t i = 0; i < points.size(); i += 3) {
      const Vec3f& v = points[i];
      const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const Vec3f n{v[0] / length, v[1] / length, v[2] / length};
      planes.push_back({n[0], n[1], n[2], -(n[0] * v[0] + n[1] * v[1] + n[2] * v[2]) + 0.001f * (i % 7)});
    }
    double want = 0;
    for (const auto& p : planes) {
      for (const Vec3f& v : points) {
        const double e = static_cast<double>(p[0]) * v[0] + static_cast<double>(p[1]) * v[1] +
                         static_cast<double>(p[2]) * v[2] + p[3];
        if (e > want) want = e;
      }
    }
    EXPECT_EQ(convexity_excess(points, planes), want) << "round " << round;
  }
  EXPECT_EQ(convexity_excess({}, {{1, 0, 0, 5}}), 0.0);
  EXPECT_EQ(convexity_excess({{1, 2, 3}}, {}), 0.0);
}

}  // namespace
}  // namespace t3di::test
