// Derived geometry: light cone and projection, part spheres, model radius
// and tangent frames, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "support/build_fixture.h"
#include "scenebuild/geometry_derivation.h"

namespace t3di::test {
namespace {

uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// A light at model (1, 2, 3) looking down model +z, 10 m of attenuation.
Light spot_light() {
  Light light;
  light.position = {1.0f, 2.0f, 3.0f};
  light.direction = {0.0f, 0.0f, 1.0f};
  light.atten_end = 10.0f;
  return light;
}

TEST(LightProjection, ConeFactorIsTheEnginesNotTheNearestFloatToPiOver180) {
  EXPECT_EQ(bits(degrees_to_radians_factor()), 0x3C8EFA33u);
  EXPECT_NE(bits(degrees_to_radians_factor()), bits(static_cast<float>(M_PI / 180.0)));
}

TEST(LightProjection, FalloffOf45) {
  Light light = spot_light();
  light_projection(light, 45.0f);

  const float factor = std::bit_cast<float>(0x3C8EFA33u);
  EXPECT_EQ(bits(light.cos_angle), bits(std::cos(45.0f * factor)));
  const float s = 1.0f / std::tan(90.0f * factor * 0.5f);
  const float q = 10.0f / 9.9f;  // 10 / (10 - 0.1) in floats
  EXPECT_EQ(bits(q), bits(10.0f / (10.0f - 0.1f)));
  EXPECT_NEAR(s, 1.0f, 1e-6f);

  // D = (0, 0, 1), R = (1, 0, -0), U = D x R = (-0, 1, 0); -P.R = -1,
  // -P.U = -2, -P.D = -3.
  const float expected[16] = {
      s, -0.0f, 0.0f, 0.0f,                   // R.x U.x D.x 0
      0.0f, s, 0.0f, 0.0f,                    // R.y U.y D.y 0
      -0.0f, 0.0f, q, 1.0f,                   // R.z U.z D.z 0
      -s, -2.0f * s, -3.0f * q - 0.1f * q, -3.0f,  // translation row
  };
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(light.view_proj[i]), bits(expected[i])) << "element " << i;
}

TEST(LightProjection, FalloffOfZeroKeepsTheInfinitiesAndNaNs) {
  Light light = spot_light();
  light_projection(light, 0.0f);
  EXPECT_EQ(light.cos_angle, 1.0f);
  // s = 1 / tan(0) is infinite: s * 1 is infinite, s * -0 and s * 0 are NaN.
  EXPECT_TRUE(std::isinf(light.view_proj[0]) && light.view_proj[0] > 0);
  EXPECT_TRUE(std::isnan(light.view_proj[1]));
  EXPECT_TRUE(std::isnan(light.view_proj[4]));
  EXPECT_TRUE(std::isinf(light.view_proj[12]) && light.view_proj[12] < 0);
  EXPECT_EQ(light.view_proj[15], -3.0f);
}

TEST(LightProjection, LightAlongTheYAxisKeepsZeroRightAndUpVectors) {
  Light light;
  light.direction = {0.0f, -1.0f, 0.0f};  // the default mission (0, 0, -1)
  light.atten_end = 5.0f;
  light_projection(light, 45.0f);
  // R = (0, 0, -0) and U = (0, 0, 0): the first two columns hold s * 0.
  EXPECT_EQ(bits(light.view_proj[0]), bits(0.0f));
  EXPECT_EQ(bits(light.view_proj[8]), bits(-0.0f));
  EXPECT_EQ(light.view_proj[9], 0.0f);
  EXPECT_EQ(light.view_proj[7], -1.0f);   // D.y
  EXPECT_EQ(light.view_proj[15], -0.0f);  // -P.D with P at the origin
}


// Read back from a built model: the light records carry the cone cosine and
// matrix of the half-angle as written.
TEST(LightProjection, BuiltLightsCarryTheirProjection) {
  Model model = build_from_text(
      "t3d 1\nmodel lamp\nlod\npart -1 0 0 0\n"
      "light 0 3 1 2 0 10 0 0 0 255 255 255 0 0 0 0 1 0 0 45\n"  // model (-1, 2, 3) looking down model +z
      "light 0 0 0 0 0 10 0 0 0 255 255 255 0 0 0 0\n");       // no cone
  ASSERT_EQ(model.lights.size(), 2u);
  const float factor = std::bit_cast<float>(0x3C8EFA33u);
  const float s = 1.0f / std::tan(90.0f * factor * 0.5f);
  const float q = 10.0f / (10.0f - 0.1f);

  const Light& spot = model.lights[0];
  EXPECT_EQ(spot.falloff, 45u);
  EXPECT_EQ(bits(spot.cos_angle), bits(std::cos(45.0f * factor)));
  // -P.R = 1, -P.U = -2, -P.D = -3.
  EXPECT_EQ(bits(spot.view_proj[12]), bits(s));
  EXPECT_EQ(bits(spot.view_proj[13]), bits(-2.0f * s));
  EXPECT_EQ(bits(spot.view_proj[14]), bits(-3.0f * q - 0.1f * q));
  EXPECT_EQ(spot.view_proj[15], -3.0f);
  EXPECT_EQ(bits(spot.view_proj[10]), bits(q));

  const Light& fill = model.lights[1];
  EXPECT_EQ(fill.falloff, 0u);
  EXPECT_EQ(fill.cos_angle, 1.0f);
  EXPECT_TRUE(std::isnan(fill.view_proj[0]));  // infinite s times a zero right vector
  EXPECT_EQ(fill.view_proj[7], -1.0f);         // D.y of the default downward direction
}

// Model axes (X, Y, Z) are written in mission axes as (Z, -X, Y). Part 0 has
// two strips of different materials sharing the vertex at the origin (same
// normal); part 1 repeats the first triangle. With u along model x and v
// along model y, a triangle's tangent is its edge to the u = 1 corner and
// its bitangent its edge to the v = 1 corner.
TEST(DeriveTangents, SharedVerticesSumPerPartAndNormaliseOnTheirOwn) {
  Model model = build_from_text(
      "t3d 1\nmodel frames\ntangents 1\nmaterial FF_ST_OP\nmaterial FF_ST_AD\nlod\n"
      "part -1 0 0 0\n"
      "strip 0\n"
      "v 0 0 0 1 0 0 0 0\n"   // 0: origin
      "v 0 -1 0 1 0 0 1 0\n"  // 1: model (1, 0, 0)
      "v 0 0 1 1 0 0 0 1\n"   // 2: model (0, 1, 0)
      "t 0 1 2\n"
      "strip 1\n"
      "v 0 0 0 1 0 0 0 0\n"   // 3: origin again
      "v 0 0 1 1 0 0 1 0\n"   // 4: model (0, 1, 0)
      "v 0 1 0 1 0 0 0 1\n"   // 5: model (-1, 0, 0)
      "t 0 1 2\n"
      "v 5 5 5 1 0 0 0 0\n"   // 6: in no triangle
      "part 0 0 0 0\n"
      "strip 0\n"
      "v 0 0 0 1 0 0 0 0\n"   // 7: origin, but another part
      "v 0 -1 0 1 0 0 1 0\n"
      "v 0 0 1 1 0 0 0 1\n"
      "t 0 1 2\n"
      "v 1 1 1 1 0 0 0.5 0.5\n"  // 10-12: a triangle without texture extent
      "v 2 1 1 1 0 0 0.5 0.5\n"
      "v 1 2 1 1 0 0 0.5 0.5\n"
      "t 3 4 5\n");
  ASSERT_EQ(model.lods.size(), 1u);
  const std::vector<RenderVertex>& v = model.lods[0].vertices;
  ASSERT_EQ(v.size(), 13u);
  using V3 = std::array<float, 3>;

  // The origin of part 0 sums (1, 0, 0) + (0, 1, 0) and (0, 1, 0) + (-1, 0, 0).
  const float f = static_cast<float>(1.0 / static_cast<double>(static_cast<float>(std::sqrt(2.0))));
  for (size_t shared : {0u, 3u}) {
    EXPECT_EQ(v[shared].tangent, (V3{f, f, 0})) << shared;
    EXPECT_EQ(v[shared].bitangent, (V3{-f, f, 0})) << shared;
  }
  EXPECT_EQ(v[1].tangent, (V3{1, 0, 0}));
  EXPECT_EQ(v[1].bitangent, (V3{0, 1, 0}));
  EXPECT_EQ(v[6].tangent, (V3{0, 0, 0}));
  EXPECT_EQ(v[6].bitangent, (V3{0, 0, 0}));
  // Part 1's origin takes only its own triangle.
  EXPECT_EQ(v[7].tangent, (V3{1, 0, 0}));
  EXPECT_EQ(v[7].bitangent, (V3{0, 1, 0}));
  for (size_t flat : {10u, 11u, 12u}) EXPECT_EQ(v[flat].tangent, (V3{0, 0, 0})) << flat;
}

}  // namespace
}  // namespace t3di::test
