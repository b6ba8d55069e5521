// Derived geometry: light cone and projection, part spheres, model radius
// and tangent frames, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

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

}  // namespace
}  // namespace t3di::test
