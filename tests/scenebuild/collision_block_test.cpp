// The collision block of a built model, read back: section records, model
// box and radii, translations and seam flags, against values worked out by
// hand. Everything is in mission axes, 16.16 where the record holds integers.
#include <gtest/gtest.h>

#include <cmath>

#include "support/build_fixture.h"

namespace t3di::test {
namespace {

using I3 = std::array<int32_t, 3>;

int32_t fixed(double x) { return static_cast<int32_t>(x * 65536.0); }

const std::string kHead = "t3d 1\nmodel c\nlod\npart -1 0 0 0\n";

TEST(CollisionBlock, SectionBoxesAndSpheresWithAndWithoutCsphere) {
  Model model = build_from_text(kHead +
                                "cobj 0\n"  // box of its own vertices
                                "cv 0 0 0\ncv 2 0 0\ncv 0 4 0\ncv 0 0 1\n"
                                "cobj 0 1 -2 0.00001\n"  // a box volume widens the box, not the sphere
                                "cv 0 0 0\n"
                                "cvol 1 0 -1 -1 -1 1 1 3\n"
                                "cobj 0\n"  // 1.5 / 65536 rounds to 2 in the centre, truncates in the box
                                "csphere 0.00002288818359375 2 3 0.5\n"
                                "cobj 0\n"
                                "csphere 0 0 0 2 -1 -1 -1 1 1 1\n");
  ASSERT_TRUE(model.collision.has_value());
  const CollisionBlock& block = *model.collision;
  ASSERT_EQ(block.sections.size(), 4u);

  const CollisionSection& own = block.sections[0];
  EXPECT_EQ(own.vertex_count, 4);
  EXPECT_EQ(own.box_min, (I3{0, 0, 0}));
  EXPECT_EQ(own.box_max, (I3{131072, 262144, 65536}));
  EXPECT_EQ(own.sphere_center, (I3{65536, 131072, 32768}));
  // Every vertex lies sqrt(1 + 4 + 0.25) from the box centre (1, 2, 0.5).
  EXPECT_EQ(own.sphere_radius, fixed(static_cast<float>(std::sqrt(5.25))));

  const CollisionSection& boxed = block.sections[1];
  EXPECT_EQ(boxed.offset, (I3{65536, -131072, 0}));
  EXPECT_EQ(boxed.box_min, (I3{-65536, -65536, -65536}));
  EXPECT_EQ(boxed.box_max, (I3{65536, 65536, 196608}));
  EXPECT_EQ(boxed.sphere_center, (I3{0, 0, 65536}));
  EXPECT_EQ(boxed.sphere_radius, 65536);  // from (0, 0, 1) to the one vertex
  EXPECT_EQ(boxed.volume_count, 1);

  const CollisionSection& sphere = block.sections[2];
  EXPECT_EQ(sphere.sphere_center, (I3{2, 131072, 196608}));
  EXPECT_EQ(sphere.sphere_radius, 32768);
  EXPECT_EQ(sphere.box_min, (I3{-32766, 98304, 163840}));  // trunc(-32766.5)
  EXPECT_EQ(sphere.box_max, (I3{32769, 163840, 229376}));  // trunc(32769.5)

  const CollisionSection& bounded = block.sections[3];
  EXPECT_EQ(bounded.box_min, (I3{-65536, -65536, -65536}));
  EXPECT_EQ(bounded.box_max, (I3{65536, 65536, 65536}));
  EXPECT_EQ(bounded.sphere_radius, 131072);

  // No cxlt: every section but the first (of a rigid model) gives its offset.
  EXPECT_EQ(block.translations, (std::vector<I3>{{65536, -131072, 0}, {0, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(block.bounds.tail, (std::array<uint32_t, 7>{5, 0, 0, 4, 3, 6, 1}));
}

TEST(CollisionBlock, RigidSectionTakesThePartVerticesThatMatchItsOwn) {
  // Part 0 draws one triangle and section 0 has one face over the same
  // points on the 8.8 grid, so the render positions bound the section:
  // x reaches 1.003 (as a float), where the 8.8 vertex stops at 1.
  const std::string geometry =
      "material FF_ST_OP\nlod\npart -1 0 0 0\nstrip 0\n"
      "v 1.003 0.5 0.5 0 0 1 0 0\nv 0.5 1 0.5 0 0 1 0 0\nv 0.5 0.5 1 0 0 1 0 0\nt 0 1 2\n"
      "cobj 0\ncv 1.003 0.5 0.5\ncv 0.5 1 0.5\ncv 0.5 0.5 1\ncf 0 1 2\n";
  Model matched = build_from_text("t3d 1\nmodel c\n" + geometry);
  ASSERT_TRUE(matched.collision.has_value());
  EXPECT_EQ(matched.collision->sections[0].box_max[0], fixed(static_cast<double>(1.003f)));

  // A second face breaks the pairing: the section's own vertices bound it.
  Model unmatched = build_from_text("t3d 1\nmodel c\n" + geometry + "cf 0 2 1\n");
  ASSERT_TRUE(unmatched.collision.has_value());
  EXPECT_EQ(unmatched.collision->sections[0].box_max[0], 65536);
}

TEST(CollisionBlock, SkinnedSectionsTakeTheVerticesWeightedToTheirBone) {
  Model model = build_from_text(
      "t3d 1\nmodel s\nskinned 1\nmaterial VS_SKBASIC\nlod\npart -1 0 0 0\npart 0 0 0 0\n"
      "strip 0\nbones 1 0\n"
      "v 4 0 0 0 0 1 0 0 0 0 0 1 0 0\n"      // slot 0 -> bone 1
      "v 0 2 0 0 0 1 0 0 1 0 0 1 0 0\n"      // slot 1 -> bone 0
      "v 0 0 1 0 0 1 0 0 0 1 0 0.5 0.5 0\n"  // both bones
      "t 0 1 2\n"
      "cobj 0\ncv 0 0 0\n"
      "cobj 1\ncv 0 0 0\n"
      "cobj 2 0 0 1\n");  // nothing of its own: no points
  ASSERT_TRUE(model.collision.has_value());
  const std::vector<CollisionSection>& sections = model.collision->sections;
  ASSERT_EQ(sections.size(), 3u);
  // Section 0: (0, 2, 0) and (0, 0, 1); centre (0, 1, 0.5).
  EXPECT_EQ(sections[0].box_min, (I3{0, 0, 0}));
  EXPECT_EQ(sections[0].box_max, (I3{0, 131072, 65536}));
  EXPECT_EQ(sections[0].sphere_radius, fixed(static_cast<float>(std::sqrt(1.25))));
  // Section 1: (4, 0, 0) and (0, 0, 1); centre (2, 0, 0.5).
  EXPECT_EQ(sections[1].box_max, (I3{262144, 0, 65536}));
  EXPECT_EQ(sections[1].sphere_center, (I3{131072, 0, 32768}));
  EXPECT_EQ(sections[1].sphere_radius, fixed(static_cast<float>(std::sqrt(4.25))));
  // Section 2 keeps the empty box.
  EXPECT_EQ(sections[2].box_min, (I3{655360000, 655360000, 655360000}));
  EXPECT_EQ(sections[2].box_max, (I3{-655360000, -655360000, -655360000}));
  EXPECT_EQ(sections[2].sphere_center, (I3{0, 0, 0}));
  EXPECT_EQ(sections[2].sphere_radius, 0);
  // A skinned model translates every section, the first included.
  EXPECT_EQ(model.collision->translations, (std::vector<I3>{{0, 0, 0}, {0, 0, 0}, {0, 0, 65536}}));
}

TEST(CollisionBlock, ExplicitTranslationTableReplacesTheDerivedOne) {
  const std::string sections = "cobj 0\ncobj 0 1 1 1\ncobj 0 2 2 2\n";
  struct Case {
    std::string cxlt;
    std::vector<I3> translations;
  };
  const Case cases[] = {
      {"", {{65536, 65536, 65536}, {131072, 131072, 131072}}},
      {"cxlt\n", {}},
      {"cxlt 0.5 -0.25 0.00001\ncxlt 1 2 3\n", {{32768, -16384, 0}, {65536, 131072, 196608}}},
  };
  for (const Case& c : cases) {
    Model model = build_from_text(kHead + sections + c.cxlt);
    ASSERT_TRUE(model.collision.has_value());
    EXPECT_EQ(model.collision->translations, c.translations) << c.cxlt;
    EXPECT_EQ(model.collision->bounds.tail[4], c.translations.size());
  }
}

TEST(CollisionBlock, ModelBoxAndRadii) {
  // One face over (1, 2, 2), (0, 0, -1), (2, 0, 0); level 0 addresses
  // (10, 0, 0), (0, 0, 0), (0, 1, 0) and leaves (-20, 0, 0) out.
  Model model = build_from_text(
      "t3d 1\nmodel b\nmaterial FF_ST_OP\nlod\npart -1 0 0 0\nstrip 0\n"
      "v 10 0 0 0 0 1 0 0\nv 0 0 0 0 0 1 0 0\nv 0 1 0 0 0 1 0 0\nv -20 0 0 0 0 1 0 0\nt 0 1 2\n"
      "cobj 0\ncv 1 2 2\ncv 0 0 -1\ncv 2 0 0\ncf 0 1 2\n");
  ASSERT_TRUE(model.collision.has_value());
  const CollisionBounds& bounds = model.collision->bounds;
  EXPECT_EQ(bounds.bbox_min, (std::array<float, 3>{0, 0, -1}));
  EXPECT_EQ(bounds.bbox_max, (std::array<float, 3>{10, 2, 2}));
  // Longest corner 3; longest (x, y) pair sqrt(5) on the 16.16 grid; z spans 3.
  const float flat = static_cast<float>(std::trunc(std::sqrt(5.0) * 65536.0) / 65536.0);
  EXPECT_EQ(bounds.radii, (std::array<float, 3>{3, flat, 3}));

  Model bare = build_from_text(
      "t3d 1\nmodel b\nmaterial FF_ST_OP\nlod\npart -1 0 0 0\nstrip 0\n"
      "v 10 0 0 0 0 1 0 0\nv 0 0 0 0 0 1 0 0\nv 0 1 0 0 0 1 0 0\nt 0 1 2\n");
  ASSERT_TRUE(bare.collision.has_value());
  EXPECT_EQ(bare.collision->bounds.bbox_min, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(bare.collision->bounds.bbox_max, (std::array<float, 3>{10, 1, 0}));
  EXPECT_EQ(bare.collision->bounds.radii, (std::array<float, 3>{0, 0, -20000}));
  EXPECT_EQ(bare.collision->bounds.tail, (std::array<uint32_t, 7>{}));
}

// A lid mesh (z 0.9..1.1) over a box volume (z 0..1): only the lid's bottom
// face lies inside the box once shrunk by 0.01, so only its plane (the -z
// box plane, sixth of the set) is a seam. A box that is not of type 1 makes
// no seams.
TEST(CollisionBlock, SeamFlagsOfMeshVolumePlanes) {
  std::string lid = "cvmesh 3 0 lid\n";
  const char* corners[] = {"-0.5 -0.5 0.9", "0.5 -0.5 0.9", "-0.5 0.5 0.9", "0.5 0.5 0.9",
                           "-0.5 -0.5 1.1", "0.5 -0.5 1.1", "-0.5 0.5 1.1", "0.5 0.5 1.1"};
  for (const char* corner : corners) lid += std::string("vv ") + corner + "\n";
  const char* faces[] = {"0 2 1", "1 2 3", "4 5 6", "5 7 6", "0 1 4", "1 5 4",
                         "2 6 3", "3 6 7", "0 4 2", "2 4 6", "1 3 5", "3 7 5"};
  for (const char* face : faces) lid += std::string("vf ") + face + "\n";

  for (int type : {1, 2}) {
    Model model = build_from_text(kHead + "cobj 0\ncvol " + std::to_string(type) + " 0 -0.5 -0.5 0 0.5 0.5 1\n" + lid);
    ASSERT_TRUE(model.collision.has_value());
    const std::vector<VolumePlane>& planes = model.collision->volume_planes;
    ASSERT_EQ(planes.size(), 12u);
    for (size_t p = 6; p < 12; ++p) {
      EXPECT_EQ(planes[p].flags, (type == 1 && p == 11) ? 1 : 0) << "type " << type << " plane " << p;
    }
  }
}

}  // namespace
}  // namespace t3di::test
