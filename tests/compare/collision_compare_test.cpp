// Collision blocks: the index check, section views, volume matching.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "compare/collision_compare.h"
#include "support/model_fixtures.h"

namespace t3di::test {
namespace {

Model with_collision(const CollisionBlock& block) {
  Model m;
  m.collision = block;
  return m;
}

// The argument order matters to the texts: an unmatched volume of the first block "has no match",
// one of the second is "extra".
CompareReport compare_blocks(const CollisionBlock& expected, const CollisionBlock& actual) {
  CompareReport report;
  compare_collision(&report, with_collision(expected), with_collision(actual));
  return report;
}

// Adds a second volume of type 1 to the ground block's section, bounded by
// `planes` and with the same box as the first.
void add_volume(CollisionBlock* block, const std::vector<VolumePlane>& planes) {
  // The copy carries over type, flags and box as they are at this moment, so a test that wants the
  // two volumes to differ changes them after this call.
  CollisionVolume volume = block->volumes[0];
  volume.plane_count = static_cast<int32_t>(planes.size());
  block->volumes.push_back(volume);
  block->volume_planes.insert(block->volume_planes.end(), planes.begin(), planes.end());
  // Without this the new volume would belong to no section, and the index check would not object,
  // since it accepts unused volumes.
  ++block->sections[0].volume_count;
}

// The box with its +x+y edge cut off by the plane x + y = 0.
std::vector<VolumePlane> wedge_planes() {
  std::vector<VolumePlane> planes = box_planes();
  VolumePlane cut;
  // Unit length, so the plane equation measures metres. The cut keeps x + y <= 0, which still
  // reaches x = 0.5 at y = -0.5 and the other way round; the wedge's bounding box therefore equals
  // the cube's.
  cut.normal = {0.70710677f, 0.70710677f, 0};
  planes.push_back(cut);
  return planes;
}

// The corner search as its rule reads: every triple of planes, every plane
// tested at the point, every corner kept before looked at.
std::vector<Vec3> corners_by_the_rule(const std::vector<VolumePlane>& planes) {
  auto vec = [](const std::array<float, 3>& v) { return Vec3{v[0], v[1], v[2]}; };
  auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  auto cross = [](const Vec3& a, const Vec3& b) {
    return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  std::vector<Vec3> corners;
  const size_t n = planes.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (size_t k = j + 1; k < n; ++k) {
        const Vec3 ni = vec(planes[i].normal), nj = vec(planes[j].normal), nk = vec(planes[k].normal);
        const Vec3 jk = cross(nj, nk), ki = cross(nk, ni), ij = cross(ni, nj);
        const double det = dot(ni, jk);
        // Parallel or nearly parallel planes have no single common point. Writing the test as a
        // negated >= also skips a NaN determinant.
        if (!(std::fabs(det) >= 1e-9)) continue;
        Vec3 p;
        // Cramer's rule for the point where all three plane equations are zero. With normals (1 0
        // 0), (0 1 0), (0 0 1) and each d = -0.5, det is 1 and the point is (0.5 0.5 0.5).
        for (int c = 0; c < 3; ++c) p[c] = (-planes[i].d * jk[c] - planes[j].d * ki[c] - planes[k].d * ij[c]) / det;
        bool inside = true;
        // The millimetre of slack keeps a corner inside its own three planes despite rounding. A
        // NaN plane makes the comparison false, so it rules out every point.
        for (const VolumePlane& plane : planes) inside = inside && dot(vec(plane.normal), p) + plane.d <= 0.001;
        bool known = false;
        // The first corner found stands for all later ones within 1e-4, so the order of the
        // triples decides which coordinates are kept.
        for (const Vec3& c : corners) known = known || component_distance(c, p) <= 1e-4;
        if (inside && !known) corners.push_back(p);
      }
  return corners;
}

// Inside is where normal · p + d <= 0, so a negative d puts the origin inside.
VolumePlane plane(float x, float y, float z, float d) {
  VolumePlane p;
  p.normal = {x, y, z};
  p.d = d;
  return p;
}

// `count` planes touching a ball of radius r about the origin, their normals
// spread evenly, optionally on the file's 2.14 and 16.16 grids.
std::vector<VolumePlane> ball_planes(int count, float r, bool quantised) {
  std::vector<VolumePlane> planes;
  // The golden angle, about 2.4 radians: turning by it at each step keeps successive normals from
  // lining up.
  const double golden = 3.141592653589793 * (3 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    // Heights are taken at the middle of equal bands, so no normal falls on a pole: 60 planes run
    // from z = 0.98333 down to -0.98333.
    const double z = 1 - 2 * (i + 0.5) / count, s = std::sqrt(1 - z * z), a = golden * i;
    double n[3] = {s * std::cos(a), s * std::sin(a), z};
    double d = -r;
    if (quantised) {
      // Steps of 2^-14 for the normal and 2^-16 for the distance. Rounded normals are no longer
      // exactly of unit length.
      for (double& c : n) c = std::round(c * 16384) / 16384;
      d = std::round(d * 65536) / 65536;
    }
    planes.push_back(plane(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]),
                           static_cast<float>(d)));
  }
  return planes;
}

TEST(VolumeSolids, IndexedSearchKeepsTheCornersOfTheFullSearch) {
  // The fixed seed gives the same scattered planes on every run of a build, so a failure can be
  // repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<VolumePlane> scattered;
  for (int i = 0; i < 30; ++i)
    scattered.push_back(plane(unit(random), unit(random), unit(random), -0.1f - std::fabs(unit(random))));
  // A cone of planes through one apex: every triple meets there.
  std::vector<VolumePlane> fan;
  // Steps of 15 degrees, 24 to the full turn. With d = 0 all planes pass through the origin and
  // bound a cone opening downwards.
  for (int i = 0; i < 24; ++i) {
    const float a = 0.2617994f * static_cast<float>(i);
    fan.push_back(plane(std::cos(a), std::sin(a), 1, 0));
  }
  // Closes the cone from below at z = -2.
  fan.push_back(plane(0, 0, -1, -2));
  const std::vector<VolumePlane> box = box_planes();
  std::vector<VolumePlane> repeated = box;
  repeated.insert(repeated.end(), box.begin(), box.end());
  repeated.push_back(plane(1, 0, 0, -0.49995f));  // within the same-corner distance of a face
  // A plane with a NaN normal or distance holds no point inside.
  std::vector<VolumePlane> not_a_number = box;
  not_a_number.push_back(plane(NAN, 0, 0, 0));
  std::vector<VolumePlane> no_inside = box;
  no_inside.push_back(plane(0, 1, 0, NAN));
  const struct {
    const char* name;
    std::vector<VolumePlane> planes;
  } cases[] = {
      {"box", box},
      {"wedge", wedge_planes()},
      {"ball", ball_planes(60, 1.5f, false)},
      {"quantised ball", ball_planes(48, 0.75f, true)},
      {"scattered", scattered},
      {"fan", fan},
      {"repeated and nearly repeated planes", repeated},
      {"a NaN normal", not_a_number},
      {"a NaN distance", no_inside},
      {"too few planes", {box[0], box[1]}},
  };
  // Taken by reference because the last check compares addresses within the array. A new case that
  // has corners belongs before the final three.
  for (const auto& c : cases) {
    // The lists are compared exactly, so the search must agree in the order of the corners and in
    // the last bit of each coordinate, not merely in the set of points.
    const std::vector<Vec3> expected = corners_by_the_rule(c.planes);
    EXPECT_EQ(solid_corners(c.planes), expected) << c.name;
    // Only the last three bound no corner at all.
    EXPECT_EQ(expected.empty(), &c >= &cases[std::size(cases) - 3]) << c.name;
  }
}

TEST(VolumeSolids, AVolumeOfThousandsOfPlanesMatchesByBoxWithANote) {
  // Searching every triple of 3000 planes would take hours; the comparison
  // stops the search, matches the volumes by box and says so.
  CollisionBlock block = ground_collision();
  block.volume_planes = ball_planes(3000, 0.5f, true);
  block.volumes[0].plane_count = 3000;
  // The block is compared with itself, so the note shows that even equal volumes go through the
  // budgeted search.
  const CompareReport report = compare_blocks(block, block);
  EXPECT_TRUE(report.differences.empty());
  EXPECT_EQ(report.notes, std::vector<std::string>{"1 volume pair(s) compared without their solids: their planes are "
                                                   "too many to search, so they matched by type, flags and box alone"});
  // 40 planes make 9880 triples, far beyond 1000 steps.
  SolidBudget small{1000, 0};
  // Starts with a stale corner to show that a search that gives up empties the list rather than
  // leaving old or partial results.
  std::vector<Vec3> corners{{1, 2, 3}};
  EXPECT_FALSE(search_solid_corners(ball_planes(40, 1, false), &small, &corners));
  EXPECT_TRUE(corners.empty());
  EXPECT_EQ(small.steps_left, 0u);
  // Pairs of parallel planes, skipped without a triple, count as work too.
  SolidBudget for_parallel{1000, 0};
  // 2000 copies of one plane have no triple to solve but 1999000 pairs to look at, enough to use
  // up the 1000 steps.
  EXPECT_FALSE(search_solid_corners(std::vector<VolumePlane>(2000, box_planes()[0]), &for_parallel, &corners));
  // Within the budget, the search spends what it used.
  SolidBudget ample;
  EXPECT_TRUE(search_solid_corners(box_planes(), &ample, &corners));
  EXPECT_EQ(corners.size(), 8u);
  EXPECT_LT(ample.steps_left, kSolidWorkAllowed);
}

TEST(CollisionIndices, SectionsFacesAndVolumesStayInsideTheirTables) {
  struct Case {
    const char* name;
    std::function<void(CollisionBlock*)> change;
    bool valid;
  };
  // The ground block has three vertices, one normal, one face and a volume of six planes, so index
  // 3 or a count of 7 is just out of range. Sections must use up the vertices, while spare volumes
  // are accepted, even with no section at all. A negative normal index such as -5 means no normal,
  // but a negative corner is an error.
  const Case cases[] = {
      {"as built", [](CollisionBlock*) {}, true},
      {"more vertices than left", [](CollisionBlock* b) { b->sections[0].vertex_count = 4; }, false},
      {"negative count", [](CollisionBlock* b) { b->sections[0].volume_count = -1; }, false},
      {"vertex left unused", [](CollisionBlock* b) { b->verts.push_back({0, 0, 1}); }, false},
      {"volume left unused", [](CollisionBlock* b) { b->volumes.push_back(b->volumes[0]); b->volume_planes.insert(b->volume_planes.end(), 6, VolumePlane{}); }, true},
      {"corner outside the section", [](CollisionBlock* b) { b->bullet_faces[0].corners[2] = 3; }, false},
      {"negative corner", [](CollisionBlock* b) { b->bullet_faces[0].corners[0] = -1; }, false},
      {"no normal", [](CollisionBlock* b) { b->bullet_faces[0].normal_index = -5; }, true},
      {"normal outside the section", [](CollisionBlock* b) { b->bullet_faces[0].normal_index = 1; }, false},
      {"volume without planes", [](CollisionBlock* b) { b->volumes[0].plane_count = 0; }, false},
      {"more planes than there are", [](CollisionBlock* b) { b->volumes[0].plane_count = 7; }, false},
      {"volumes without sections", [](CollisionBlock* b) { b->sections.clear(); b->verts.clear(); b->normals.clear(); b->bullet_faces.clear(); }, true},
      {"faces without sections", [](CollisionBlock* b) { b->sections.clear(); b->verts.clear(); b->normals.clear(); }, false},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so changes do not add up.
    CollisionBlock block = ground_collision();
    c.change(&block);
    EXPECT_EQ(collision_indices_valid(block), c.valid) << c.name;
  }
}

TEST(CollisionViews, BulletFaceAllowancesAndSectionFigures) {
  const std::vector<CollisionSectionView> views = collision_sections(with_collision(ground_collision()));
  ASSERT_EQ(views.size(), 1u);
  const CollisionSectionView& v = views[0];
  ASSERT_EQ(v.face_groups.size(), 1u);
  const ComparisonFace& f = v.face_groups.at({3, 0})[0];
  EXPECT_EQ(f.dominant_axis, kAxisZ);
  EXPECT_EQ(f.attributes[3], 1.0);
  // Height 1/sqrt(2) under the longest edge; the stored normal sums to 1,
  // the farthest corner to 1.
  EXPECT_NEAR(f.angle_allowance, std::atan2(1.0 / 128, std::sqrt(0.5)) * 180 / 3.141592653589793, 1e-12);
  // 2^-7 + 2^-14 + 2^-16, about 0.00789. Sums of powers of two like these are exact in a double,
  // so plain equality holds.
  EXPECT_EQ(f.plane_slack, 1.0 / 128 + 1.0 / 16384 + 1.0 / 65536);
  EXPECT_EQ(v.face_area, 0.5);
  EXPECT_EQ(v.wound_count, 1);
  EXPECT_FALSE(v.has_hit_sphere);
  ASSERT_EQ(v.volumes.size(), 1u);
  EXPECT_EQ(v.volumes[0].corners.size(), 8u);
  EXPECT_EQ(solid_excess(v.volumes[0].corners, v.volumes[0].planes, box_planes()), 0);
  // The cube's corners at (0.5 0.5) lie 0.5 · 0.70710677 twice over outside the cut; the literal
  // is that float written as a double.
  EXPECT_EQ(solid_excess(v.volumes[0].corners, v.volumes[0].planes, wedge_planes()), 0.70710676908493042);
}

TEST(CompareCollision, VolumesMatchBySolidNotByOrder) {
  CollisionBlock expected = ground_collision();
  add_volume(&expected, wedge_planes());
  // The same two volumes listed the other way round: the wedge must pair
  // with the wedge although the cube comes first with an equal box.
  CollisionBlock actual = ground_collision();
  actual.volume_planes = wedge_planes();
  actual.volumes[0].plane_count = 7;
  add_volume(&actual, box_planes());
  const CompareReport report = compare_blocks(expected, actual);
  // The message after << is evaluated only when the check fails, so the first element is not read
  // from an empty list.
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  EXPECT_TRUE(report.drift.empty());
}

TEST(CompareCollision, VolumeWithoutMatchNamesTheNearestOne) {
  CollisionBlock expected = ground_collision();
  add_volume(&expected, wedge_planes());
  expected.volumes[1].flags = 8;
  CollisionBlock actual = ground_collision();
  std::vector<VolumePlane> other_wedge = box_planes();
  VolumePlane cut;
  cut.normal = {0.70710677f, -0.70710677f, 0};
  other_wedge.push_back(cut);
  add_volume(&actual, other_wedge);
  // Changed only after add_volume has copied the volume, so the other wedge keeps type 1 and flags
  // 0. It is then the one candidate for the expected cube: equal box, but a solid 0.70711 m off.
  actual.volumes[0].type = 2;
  const CompareReport report = compare_blocks(expected, actual);
  // Being named as the nearest does not use a volume up, so the rejected wedge is listed again as
  // an extra of type 1.
  EXPECT_EQ(report.differences,
            (std::vector<std::string>{
                "collision section 0: volume type 1 flags 0 box (-0.5 -0.5 -0.5)..(0.5 0.5 0.5) has no match "
                "(the nearest one's box is off by 0 m, its solid by 0.70711 m)",
                "collision section 0: volume type 1 flags 8 box (-0.5 -0.5 -0.5)..(0.5 0.5 0.5) has no match "
                "(none of that type and flags left)",
                "collision section 0: extra volume type 2",
                "collision section 0: extra volume type 1",
            }));
}

TEST(CompareCollision, LadderFacingAndSeamPlanes) {
  CollisionBlock expected = ground_collision();
  // Set before the copy, so both blocks hold type 4 and still match by type.
  expected.volumes[0].type = 4;
  CollisionBlock actual = expected;
  // The first plane turned by about 0.1 degrees about z; its solid stays
  // within 2^-8 m. One plane gains a seam flag.
  actual.volume_planes[0].normal = {-0.99999845f, 0.0017453284f, 0};
  actual.volume_planes[3].flags = 1;
  const CompareReport report = compare_blocks(expected, actual);
  // The turn moves the solid's corners by about 0.5 · 0.00175 = 0.0009 m, under 2^-8 = 0.0039, so
  // the solid counts as drift while the facing of plane 0 is still reported as a difference.
  EXPECT_EQ(report.differences, (std::vector<std::string>{"collision section 0: ladder facing (plane 0) (-1 0 0) vs "
                                                          "(-1 0.0017453 0)"}));
  EXPECT_EQ(report.drift.count("volume solids (m outside the other's planes)"), 1u);
  const DriftEntry& seams =
      report.drift.at("volume seam planes (the builder derives them by Brantwick's rule; retail's tool is unwitnessed)");
  EXPECT_EQ(seams.count, 1u);
  EXPECT_EQ(seams.worst, 1);
}

TEST(CompareCollision, WholeBlockDifferences) {
  CollisionBlock two = ground_collision();
  two.sections.push_back(CollisionSection{});
  CompareReport report;
  // compare_blocks gives both models a block, so the case of a model without one calls the
  // comparison directly.
  compare_collision(&report, with_collision(ground_collision()), Model{});
  EXPECT_EQ(report.differences, std::vector<std::string>{"collision block: one model has none"});
  EXPECT_EQ(compare_blocks(ground_collision(), two).differences, std::vector<std::string>{"collision: 1 vs 2 sections"});
}

// Faces are grouped by surface before they are paired, so a face whose type goes from 3 to 5 finds
// no partner although its corners are unchanged. In the second text "3x1" reads as one face of
// surface 3.
TEST(CompareCollision, SurfaceChangeMovesAFaceToAnotherGroup) {
  CollisionBlock actual = ground_collision();
  actual.bullet_faces[0].poly_type = 5;
  EXPECT_EQ(compare_blocks(ground_collision(), actual).differences,
            (std::vector<std::string>{
                "collision section 0: bullet faces differ (corners, stored normals, plane distances, dominant axes, "
                "surfaces or flags)",
                "collision section 0: face surfaces 3x1 vs 5x1"}));
}

}  // namespace
}  // namespace t3di::test
