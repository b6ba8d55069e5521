// Points of the collision data as the bounds and seam rules see them:
// mission-axes doubles, the inverted start of an empty box, and 8.8 grid
// points as exact bits so that point sets compare members with float
// equality. The builder derives bounds with these, and the scene writer
// derives the same bounds to tell whether a stored sphere must be written.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace t3di {

using CollisionPoint = std::array<double, 3>;

// Boxes start inverted at these bounds, so an empty box stays 10000..-10000.
inline constexpr double kCollisionBoxStart = 10000.0;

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
