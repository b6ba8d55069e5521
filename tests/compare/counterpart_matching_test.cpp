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

// A list pairs with a list of the same faces in the same order without a
// search; the pairing must be the search's own, whatever the lists hold.
// Each case is a list and an edit of it; both paths run on the pair with
// every caller's tolerances.
TEST(PairFaces, EqualListsPairAsTheSearchPairsThem) {
  static constexpr double t = 1e-4;
  Faces mesh;  // a small wavy sheet of tilted triangles, some sharing corners
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 5; ++j) {
      const double x = 0.5 * i, y = 0.5 * j, z = 0.1 * ((i + j) % 3);
      ComparisonFace f = face({x, y, z}, {x + 0.5, y, z + 0.05}, {x, y + 0.5, z}, {0.1, -0.2, 1});
      for (int k = 0; k < 3; ++k) {
        f.corners[k].uv = {x, y, 0.25 * k, 1};
        f.corners[k].tangent = {1, 0, 0};
        f.corners[k].has_tangent_frame = true;
      }
      f.dominant_axis = kAxisZ;
      f.plane_offset = -z;
      mesh.push_back(f);
    }
  using Edit = void (*)(Faces&);
  const std::pair<const char*, Edit> edits[] = {
      {"unchanged", [](Faces&) {}},
      {"tangent moved", [](Faces& f) { f[3].corners[1].tangent = {0, 1, 0}; }},
      {"normal longer, same direction", [](Faces& f) { f[4].corners[0].normal = {0.1002, -0.2004, 1.002}; }},
      {"corner moved within tolerance", [](Faces& f) { f[5].corners[2].position[0] += 0.5 * t; }},
      {"corner moved beyond tolerance", [](Faces& f) { f[6].corners[2].position[0] += 3 * t; }},
      {"corners rotated", [](Faces& f) { f[7] = rotated(f[7]); }},
      {"two faces swapped", [](Faces& f) { std::swap(f[1], f[8]); }},
      {"a face repeated", [](Faces& f) { f[9] = f[10]; }},
      {"a repeat rotated", [](Faces& f) { f[11] = rotated(f[12]); }},
      {"a repeat rotated, a corner normal apart",
       [](Faces& f) {
         f[12].corners[1].normal = {0.2, -0.2, 1};
         f[11] = rotated(f[12]);
       }},
      {"near twin", [](Faces& f) { f[13] = f[14]; f[13].corners[0].position[1] += 0.25 * t; }},
      {"twin with another tangent", [](Faces& f) { f[15] = f[16]; f[15].corners[0].tangent = {0, 0, 1}; }},
      {"zero normal", [](Faces& f) { f[17].corners[0].normal = {0, 0, 0}; }},
      {"negative zero", [](Faces& f) { f[18].corners[0].position = {-0.0, 0, 0}; f[19].corners[0].position = {0, 0, 0}; }},
      {"NaN corner", [](Faces& f) { f[20].corners[1].position[2] = NAN; }},
      {"infinite corner", [](Faces& f) { f[21].corners[1].position[0] = INFINITY; }},
      {"NaN normal", [](Faces& f) { f[22].corners[2].normal = {NAN, 0, 1}; }},
      {"plane offset moved", [](Faces& f) { f[23].plane_offset += 0.5 * t; }},
      {"bones differ", [](Faces& f) { f[24].corners[0].bones = {3, kNoBone, kNoBone}; }},
      {"a face and its mirror image",
       [](Faces& f) {
         f[25] = f[26];
         std::swap(f[25].corners[1], f[25].corners[2]);
       }},
  };
  // Copies on the actual side only: tangents, which the pairing does not
  // read, tell the expected faces apart.
  Faces copies = {mesh[12], mesh[12]};
  copies[0].corners[1].normal = {0.2, -0.2, 1};
  copies[1] = copies[0] = rotated(copies[0]);
  copies[1] = rotated(copies[1]);
  Faces apart = copies;
  apart[1].corners[0].tangent = {0, 0, 1};
  for (const FaceTolerances& tolerances : {kRenderTolerances, kBulletFaceTolerances, kOcclusionTolerances}) {
    const FacePairing fast = pair_faces(apart, copies, tolerances);
    const FacePairing searched = pair_faces_by_search(apart, copies, tolerances);
    EXPECT_EQ(fast.pairs.size(), searched.pairs.size());
    EXPECT_EQ(fast.failure, searched.failure);
  }
  for (const FaceTolerances& tolerances : {kRenderTolerances, kBulletFaceTolerances, kOcclusionTolerances})
    for (const auto& [name, edit] : edits) {
      Faces expected = mesh;
      edit(expected);
      // The edit on the expected side against the original, the original
      // against the edit, and the edit against itself.
      const std::pair<const Faces*, const Faces*> sides[] = {{&expected, &mesh}, {&mesh, &expected}, {&expected, &expected}};
      for (const auto& [e, a] : sides) {
        const FacePairing fast = pair_faces(*e, *a, tolerances);
        const FacePairing searched = pair_faces_by_search(*e, *a, tolerances);
        EXPECT_EQ(fast.paired, searched.paired) << name;
        EXPECT_EQ(fast.failure, searched.failure) << name;
        ASSERT_EQ(fast.pairs.size(), searched.pairs.size()) << name;
        for (size_t i = 0; i < fast.pairs.size(); ++i) {
          EXPECT_EQ(fast.pairs[i].expected, searched.pairs[i].expected) << name << " pair " << i;
          EXPECT_EQ(fast.pairs[i].actual, searched.pairs[i].actual) << name << " pair " << i;
          EXPECT_EQ(fast.pairs[i].rotation, searched.pairs[i].rotation) << name << " pair " << i;
          EXPECT_EQ(fast.pairs[i].copies, searched.pairs[i].copies) << name << " pair " << i;
        }
      }
    }
}

TEST(PairFaces, ClustersBeyondTheWorkAllowanceGiveUpSayingSo) {
  // Triangles a hair apart (1e-8 m against 1.1e-8 m): every face is within
  // reach of every other, so the search grows with the square of the list.
  // 300 faces stay within the allowance and pair; 1000 do not.
  auto strip = [](int count, double step) {
    Faces faces;
    for (int i = 0; i < count; ++i) faces.push_back(at(step * i, 0));
    return faces;
  };
  const FacePairing small = pair_faces(strip(300, 1e-8), strip(300, 1.1e-8), kRenderTolerances);
  EXPECT_TRUE(small.paired);
  EXPECT_FALSE(small.beyond_allowance);
  EXPECT_EQ(small.pairs.size(), 300u);
  const FacePairing large = pair_faces(strip(1000, 1e-8), strip(1000, 1.1e-8), kRenderTolerances);
  EXPECT_FALSE(large.paired);
  EXPECT_TRUE(large.beyond_allowance);
  EXPECT_TRUE(large.pairs.empty());
  EXPECT_EQ(large.failure, "too many faces lie within tolerance of each other to pair within the work allowed");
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
