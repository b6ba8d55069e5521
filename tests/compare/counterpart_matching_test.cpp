// Pairing faces one to one, and the measures it is built on.
#include <gtest/gtest.h>

#include <cmath>

#include "compare/counterpart_matching.h"

namespace t3di::test {
namespace {

using Faces = std::vector<ComparisonFace>;

ComparisonFace face(Vec3 a, Vec3 b, Vec3 c, Vec3 normal = {0, 0, 1}) {
  ComparisonFace f;
  f.corners[0].position = a;
  f.corners[1].position = b;
  f.corners[2].position = c;
  for (ComparisonCorner& corner : f.corners) corner.normal = normal;
  return f;
}

// A unit right triangle with its right angle at (x, y, 0).
ComparisonFace at(double x, double y) { return face({x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}); }

ComparisonFace rotated(ComparisonFace f) {
  std::swap(f.corners[0], f.corners[1]);
  std::swap(f.corners[1], f.corners[2]);
  return f;  // corners b, c, a
}

TEST(FaceMeasures, AnglesAndNormals) {
  EXPECT_NEAR(angle_degrees({1, 0, 0}, {0, 2, 0}), 90, 1e-12);
  EXPECT_EQ(angle_degrees({0, 0, 0}, {0, 0, 1e-7}), 0);
  EXPECT_EQ(angle_degrees({0, 0, 0}, {0, 0, 1}), INFINITY);
  EXPECT_EQ(angle_degrees({NAN, 0, 1}, {NAN, 0, 1}), 0);
  EXPECT_EQ(angle_degrees({NAN, 0, 1}, {0, 0, 1}), INFINITY);

  // A zero expected normal matches any finite normal only where allowed.
  EXPECT_TRUE(normals_match({0, 0, 0}, {0, 1, 0}, kRenderTolerances, 2));
  EXPECT_FALSE(normals_match({0, 0, 0}, {0, 1, 0}, kOcclusionTolerances, 0.05));
  EXPECT_FALSE(normals_match({0, 0, 0}, {NAN, 1, 0}, kRenderTolerances, 2));
  // Same direction, lengths 0.002 apart.
  EXPECT_FALSE(normals_match({0, 0, 1}, {0, 0, 1.002}, kRenderTolerances, 2));
}

TEST(FaceMeasures, DiagonalFacesAreCompatibleAcrossAxes) {
  ComparisonFace e = at(0, 0);
  ComparisonFace a = at(0, 0);
  e.dominant_axis = kAxisX;
  a.dominant_axis = kAxisY;
  // Normals along z: |x| - |y| is 0, diagonal enough between x and y.
  EXPECT_TRUE(dominant_axes_compatible(e, a, 0.05));
  for (ComparisonFace* f : {&e, &a})
    for (ComparisonCorner& c : f->corners) c.normal = {1, 0, 0};
  EXPECT_FALSE(dominant_axes_compatible(e, a, 0.05));
  a.dominant_axis = 0;
  EXPECT_FALSE(dominant_axes_compatible(e, a, 90));
}

TEST(PairFaces, ReorderedAndRotatedFacesPairWithTheirRotation) {
  const std::vector<ComparisonFace> expected = {at(0, 0), at(5, 0), at(0, 5)};
  const std::vector<ComparisonFace> actual = {rotated(rotated(at(0, 5))), at(0, 0), rotated(at(5, 0))};
  const FacePairing p = pair_faces(expected, actual, kRenderTolerances);
  ASSERT_TRUE(p.paired) << p.failure;
  ASSERT_EQ(p.pairs.size(), 3u);
  const FacePair want[] = {{0, 1, 0, 1}, {1, 2, 2, 1}, {2, 0, 1, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.pairs[i].expected, want[i].expected);
    EXPECT_EQ(p.pairs[i].actual, want[i].actual);
    EXPECT_EQ(p.pairs[i].rotation, want[i].rotation);
    EXPECT_EQ(p.pairs[i].copies, 1);
  }
}

TEST(PairFaces, FailureTexts) {
  const ComparisonFace a = at(0, 0), b = at(5, 0);
  const ComparisonFace mirrored = face({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  struct Case {
    Faces expected, actual;
    std::string failure;
  };
  const Case cases[] = {
      {{a, b}, {a}, "2 vs 1 faces"},
      {{a}, {}, "1 vs 0 faces"},
      {{a, a, b}, {a, b, b}, "the faces pair up, but not one to one (copies of a face differ in number)"},
      {{a}, {mirrored},
       "1 of 1 faces have no counterpart, e.g. the one centred at (0.33333 0.33333 0): the nearest one differs in "
       "corner position (m) by 1"},
      {{a, a, b}, {face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}), b, b},
       "2 of 3 faces have no counterpart, e.g. the one centred at (0.33333 0.33333 0): the nearest one differs in "
       "normal (degrees) by 90"},
  };
  for (const Case& c : cases) {
    const FacePairing p = pair_faces(c.expected, c.actual, kRenderTolerances);
    EXPECT_FALSE(p.paired);
    EXPECT_TRUE(p.pairs.empty());
    EXPECT_EQ(p.failure, c.failure);
  }
  EXPECT_TRUE(pair_faces(Faces{}, Faces{}, kRenderTolerances).paired);
}

TEST(PairFaces, CopiesPairAsGroups) {
  const ComparisonFace a = at(0, 0), b = at(5, 0);
  const FacePairing p = pair_faces(Faces{a, b, rotated(a), a}, Faces{b, a, a, rotated(rotated(a))}, kRenderTolerances);
  ASSERT_TRUE(p.paired);
  ASSERT_EQ(p.pairs.size(), 2u);
  EXPECT_EQ(p.pairs[0].expected, 0u);
  EXPECT_EQ(p.pairs[0].actual, 1u);
  EXPECT_EQ(p.pairs[0].copies, 3);
  EXPECT_EQ(p.pairs[1].expected, 1u);
  EXPECT_EQ(p.pairs[1].actual, 0u);
  EXPECT_EQ(p.pairs[1].copies, 1);
}

TEST(PairFaces, AugmentingPathUndoesAGreedyChoice) {
  // e0 is near both actual faces but nearer a0; e1 matches only a0. The
  // greedy pass gives a0 to e0; the augmenting pass moves e0 to a1.
  const double t = 1e-4;
  const std::vector<ComparisonFace> expected = {at(0.5 * t, 0), at(-0.9 * t, 0)};
  const std::vector<ComparisonFace> actual = {at(0, 0), at(1.4 * t, 0)};
  const FacePairing p = pair_faces(expected, actual, kRenderTolerances);
  ASSERT_TRUE(p.paired) << p.failure;
  ASSERT_EQ(p.pairs.size(), 2u);
  EXPECT_EQ(p.pairs[0].expected, 0u);
  EXPECT_EQ(p.pairs[0].actual, 1u);
  EXPECT_EQ(p.pairs[1].expected, 1u);
  EXPECT_EQ(p.pairs[1].actual, 0u);
}

TEST(PairFaces, PlanesAndAllowancesWhereCompared) {
  // A bullet face with a slightly tilted normal: beyond 0.05 degrees it fails
  // unless the face's own angle allowance covers the tilt.
  ComparisonFace e = at(0, 0);
  ComparisonFace a = at(0, 0);
  const double tilt = 0.1 * 3.141592653589793 / 180;
  for (ComparisonCorner& c : a.corners) c.normal = {std::sin(tilt), 0, std::cos(tilt)};
  e.plane_slack = a.plane_slack = 0.01;
  EXPECT_EQ(match_rotation(e, a, kBulletFaceTolerances), -1);
  e.angle_allowance = 0.2;
  EXPECT_EQ(match_rotation(e, a, kBulletFaceTolerances), 0);
  // A plane offset beyond the slack fails.
  a = at(0, 0);
  a.plane_offset = 0.02;
  EXPECT_EQ(match_rotation(e, a, kBulletFaceTolerances), -1);
  EXPECT_EQ(nearest_counterpart_text(e, Faces{a}, kBulletFaceTolerances),
            "e.g. the one centred at (0.33333 0.33333 0): the nearest one differs in plane (m) by 0.02");
}

TEST(PairFaces, IdentityIncludesAttributes) {
  ComparisonFace a = at(0, 0);
  ComparisonFace moved = a;
  moved.attributes[3] = 1;  // the same corners, another face box
  const DistinctFaces d = group_copies(Faces{a, moved, rotated(a), rotated(moved)});
  EXPECT_EQ(d.first, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(d.copies, (std::vector<int64_t>{2, 2}));
}

}  // namespace
}  // namespace t3di::test
