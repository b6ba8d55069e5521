// 4x4 transforms of glTF nodes: 16 doubles in glTF's column-major order.
#pragma once

#include <array>
#include <cstddef>

namespace t3di {

using NodeMatrix = std::array<double, 16>;

// a * b: the transform that applies b first, then a.
inline NodeMatrix multiply(const NodeMatrix& a, const NodeMatrix& b) {
  NodeMatrix out{};
  for (size_t c = 0; c < 4; ++c)
    for (size_t r = 0; r < 4; ++r) {
      double s = 0;
      for (size_t k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
  return out;
}

}  // namespace t3di
