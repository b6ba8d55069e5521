// User points, lights and occlusion records.
#include <gtest/gtest.h>

#include "compare/points_lights_occlusion.h"

namespace t3di::test {
namespace {

using Lines = std::vector<std::string>;

// One occlusion record: a unit square in the model's x-y plane drawn as two
// faces, with its plane and a second, unused plane.
Model square_occluder() {
  Model m;
  m.occ_verts = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}};
  m.occ_planes = {{{0, 0, 1}, 0}, {{1, 0, 0}, -2}};
  // The number after the corners is the index of the face's plane; both faces use plane 0, leaving
  // plane 1 unreferenced.
  m.occ_faces = {{{0, 1, 2}, 0, 0, 0}, {{0, 2, 3}, 0, 0, 0}};
  OcclusionRecord r;
  r.type = 1;
  r.center = {0.5f, 0.5f, 0};
  // Slightly more than the square's half diagonal of about 0.707, so the sphere encloses all four
  // corners.
  r.radius = 0.75f;
  // The counts say how much of the model's shared tables belongs to the record, so a test that
  // adds an entry has to raise them too.
  r.vert_count = 4;
  r.plane_count = 2;
  r.face_count = 2;
  m.occ_records = {r};
  return m;
}

// Returns the differences alone; drift is dropped, so these tests say nothing about it.
Lines occlusion_differences(const Model& expected, const Model& actual) {
  CompareReport report;
  compare_occlusion(&report, expected, actual);
  return report.differences;
}

TEST(CompareOcclusion, OrderOfFacesAndPlanesDoesNotMatter) {
  Model actual = square_occluder();
  std::swap(actual.occ_planes[0], actual.occ_planes[1]);
  // The same two faces in reverse order with their corners rotated: 3, 0, 2 is 0, 2, 3 started
  // elsewhere, so the winding holds. Plane index 1 follows the swap above.
  actual.occ_faces = {{{3, 0, 2}, 1, 0, 0}, {{2, 0, 1}, 1, 0, 0}};
  actual.occ_records[0].connecting = 9;  // ignored for type 1
  EXPECT_EQ(occlusion_differences(square_occluder(), actual), Lines{});
}

TEST(CompareOcclusion, EachCheckReportsItsLine) {
  Model actual = square_occluder();
  // Off by 0.0002, which is past the limit; the line reads "2 vs 2" because it prints counts and
  // those agree.
  actual.occ_planes[1].d = -2.0002f;
  actual.occ_faces[1].corners = {0, 3, 2};  // the other winding
  actual.occ_records[0].type = 2;
  // Type 2 makes this field count, so it appears as 0->4, whereas the 9 on a type 1 record above
  // was ignored.
  actual.occ_records[0].connecting = 4;
  actual.occ_records[0].radius = 0.8f;
  // Reversing the winding swaps corners (1, 1) and (0, 1), which lie 1 apart: that is the distance
  // in the face line.
  EXPECT_EQ(occlusion_differences(square_occluder(), actual),
            (Lines{"occlusion record 0: type/sections 1 0->0 vs 2 0->4",
                   "occlusion record 0: sphere (0 -0.5 0.5) r 0.75 vs (0 -0.5 0.5) r 0.8",
                   "occlusion record 0: face corners, winding or planes differ: 1 of 2 faces have no counterpart, "
                   "e.g. the one centred at (0 -0.33333 0.66667): the nearest one differs in corner position (m) by 1",
                   "occlusion record 0: planes differ (2 vs 2)"}));
}

TEST(CompareOcclusion, RecordsWithoutVerticesSkipTheSphereAndCountsDifferAlone) {
  Model expected = square_occluder();
  expected.occ_records[0].vert_count = 0;
  expected.occ_records[0].face_count = 0;
  Model actual = expected;
  // Far from 0.75, yet nothing is reported, since a record without vertices has nothing for the
  // sphere to bound.
  actual.occ_records[0].radius = 5;
  EXPECT_EQ(occlusion_differences(expected, actual), Lines{});
  Model two = square_occluder();
  two.occ_records.push_back(two.occ_records[0]);
  EXPECT_EQ(occlusion_differences(square_occluder(), two), Lines{"occlusion: 1 vs 2 records"});
}

TEST(CompareOcclusion, VerticesAreATestOfCoverage) {
  Model actual = square_occluder();
  actual.occ_verts.push_back({{1, 1, 0}});  // a repeat: still covered
  // Brings the added vertex into the record. The count line appears even though the positions
  // still match.
  actual.occ_records[0].vert_count = 5;
  EXPECT_EQ(occlusion_differences(square_occluder(), actual),
            (Lines{"occlusion record 0: 4/2 vs 5/2 vertices/faces"}));
  // Now 0.0002 away from the nearest expected vertex, too far to be covered by it.
  actual.occ_verts[4] = {{1, 1, 0.0002f}};
  EXPECT_EQ(occlusion_differences(square_occluder(), actual),
            (Lines{"occlusion record 0: 4/2 vs 5/2 vertices/faces", "occlusion record 0: vertices differ"}));
}

TEST(CompareLights, SettingsGeometryAndCounts) {
  Model expected;
  expected.lights.resize(1);
  expected.lights[0].colour_a = {10, 20, 30, 40};
  expected.lights[0].atten_end = 5;
  expected.lights[0].direction = {0, 0, 1};
  Model actual = expected;
  actual.lights[0].colour_a[3] = 99;  // the fourth byte is not compared
  actual.lights[0].unknown = 7;
  actual.lights[0].view_proj[0] = 3;
  CompareReport same;
  compare_lights(&same, expected, actual);
  EXPECT_EQ(same.differences, Lines{});

  actual.lights[0].colour_b[0] = 1;
  actual.lights[0].atten_end = 5.5f;
  // Within the limit, so it lands in drift and adds no line to the differences.
  actual.lights[0].position = {0, 0.0005f, 0};
  actual.lights[0].cos_angle = 0.01f;
  CompareReport report;
  compare_lights(&report, expected, actual);
  EXPECT_EQ(report.differences, (Lines{"light 0: part/style/phase/rate/colours/flags differ",
                                       "light 0: attenuation 0..5 vs 0..5.5", "light 0: axis/cone differ"}));
  EXPECT_EQ(report.drift.at("light positions (m)").count, 1u);

  // Light 0 still carries the edits above, yet only the count is reported: unequal counts end the
  // comparison of lights.
  actual.lights.push_back(actual.lights[0]);
  CompareReport counts;
  compare_lights(&counts, expected, actual);
  EXPECT_EQ(counts.differences, Lines{"lights: 1 vs 2"});
}

TEST(CompareUserPoints, CountsAndTheCommonPoints) {
  Model expected;
  expected.user_points.resize(3);
  // Positions and directions are 16.16 fixed point, so 0x10000 is 1.
  expected.user_points[1] = {{0x10000, 0, 0}, {0, 0, 0x10000}, 2, 71, "muzzle"};
  Model actual;
  actual.user_points.resize(2);
  actual.user_points[1] = expected.user_points[1];
  actual.user_points[1].position[0] += 0x80;  // 1/512 m
  CompareReport report;
  compare_user_points(&report, expected, actual);
  // Unlike lights, user points are compared as far as both lists go. They print in file axes,
  // without the mission reordering: 0x80 / 65536 added to x gives 1.002 in the first place.
  EXPECT_EQ(report.differences,
            (Lines{"user points 3 vs 2",
                   "user point 1: muzzle 71 part 2 (1 0 0) (0 0 1) vs muzzle 71 part 2 (1.002 0 0) (0 0 1)"}));
}

}  // namespace
}  // namespace t3di::test
