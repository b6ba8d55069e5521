// Points of the collision data as the bounds and seam rules see them:
// mission-axes doubles, the inverted start of an empty box, and 8.8 grid
// points as exact bits so that point sets compare members with float
// equality; the box of a set of points and the bounds derived from it. The
// builder derives section bounds with these, and the scene writer derives
// the same bounds to tell whether a stored sphere must be written.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "scenebuild/fixed_point.h"

namespace t3di {

using CollisionPoint = std::array<double, 3>;

// Boxes start inverted at these bounds, so an empty box stays 10000..-10000.
inline constexpr double kCollisionBoxStart = 10000.0;

// A box grown point by point; it starts inverted.
struct CollisionBox {
  CollisionPoint lo = {kCollisionBoxStart, kCollisionBoxStart, kCollisionBoxStart};
  CollisionPoint hi = {-kCollisionBoxStart, -kCollisionBoxStart, -kCollisionBoxStart};
  void take(const CollisionPoint& p) {
    for (int a = 0; a < 3; ++a) {
      if (p[a] < lo[a]) lo[a] = p[a];
      if (p[a] > hi[a]) hi[a] = p[a];
    }
  }
};

// Section bounds in 16.16: the box, the box's centre, and the radius of the
// sphere about the box's centre (measured in doubles, kept as a float) that
// reaches the farthest point.
struct DerivedBounds {
  std::array<int32_t, 3> box_min{};
  std::array<int32_t, 3> box_max{};
  std::array<int32_t, 3> sphere_center{};
  int32_t sphere_radius = 0;
};

inline DerivedBounds derive_bounds(const CollisionBox& box, const std::vector<CollisionPoint>& points) {
  DerivedBounds bounds;
  for (int a = 0; a < 3; ++a) {
    bounds.box_min[a] = fixed_16_16(box.lo[a]);
    bounds.box_max[a] = fixed_16_16(box.hi[a]);
    bounds.sphere_center[a] = static_cast<int32_t>((int64_t{bounds.box_min[a]} + bounds.box_max[a]) >> 1);
  }
  float radius = 0.0f;
  for (const CollisionPoint& p : points) {
    double squared = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double delta = p[a] - (box.lo[a] + box.hi[a]) * 0.5;
      squared += delta * delta;
    }
    const float distance = static_cast<float>(std::sqrt(squared));
    if (distance > radius) radius = distance;
  }
  bounds.sphere_radius = fixed_16_16(radius);
  return bounds;
}

// A model-axes vector in mission axes: (z, -x, y).
inline CollisionPoint mission_point(const std::array<float, 3>& v) {
  return {static_cast<double>(v[2]), -static_cast<double>(v[0]), static_cast<double>(v[1])};
}

// A point on the 8.8 grid as bits (the grid never yields -0; a NaN keeps
// its own bits).
using GridKey = std::array<uint32_t, 3>;

inline GridKey grid_key(const std::array<float, 3>& v) {
  GridKey key{};
  for (int a = 0; a < 3; ++a) key[a] = v[a] == 0.0f ? 0u : std::bit_cast<uint32_t>(v[a]);
  return key;
}

inline std::vector<GridKey> sorted_unique(std::vector<GridKey> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace t3di
