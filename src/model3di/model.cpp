#include "model3di/model.h"

#include <algorithm>

namespace t3di {

void release_model(Model* model) {
  if (model != nullptr) *model = Model{};
}

// Indices are absolute pool numbers only when they all lie in the window and
// at least one lies beyond the window's size; otherwise they are read as
// window-relative already.
int strip_triangles(const ModelLod& lod, const Strip& strip, std::vector<StripTriangle>* out) {
  if (out == nullptr) return 22;
  out->clear();
  const int64_t index_start = static_cast<int32_t>(strip.index_start);
  const int64_t vertex_start = static_cast<int32_t>(strip.vertex_start);
  const int64_t vertex_count = static_cast<int32_t>(strip.vertex_count);
  const size_t index_count = strip.index_count;
  if (lod.indices.empty() || lod.vertices.empty() || index_count == 0 || vertex_count <= 0 ||
      index_start < 0 || vertex_start < 0 ||
      static_cast<uint64_t>(index_start) + index_count > lod.indices.size() ||
      static_cast<uint64_t>(vertex_start + vertex_count) > lod.vertices.size())
    return -1;

  const uint16_t* indices = lod.indices.data() + index_start;
  const auto [lo_it, hi_it] = std::minmax_element(indices, indices + index_count);
  const int64_t lo = *lo_it;
  const int64_t hi = *hi_it;
  const bool absolute = lo >= vertex_start && hi - vertex_start < vertex_count && hi >= vertex_count;
  const int64_t base = absolute ? vertex_start : 0;

  const bool list = strip.primitive == 0;
  const size_t step = list ? 3 : 1;
  out->reserve(list ? index_count / 3 : index_count);
  for (size_t i = 0; i + 2 < index_count; i += step) {
    // Odd triangles of a strip swap their last two corners to keep the winding.
    const bool swap = !list && (i % 2 == 1);
    const size_t positions[3] = {i, swap ? i + 2 : i + 1, swap ? i + 1 : i + 2};
    StripTriangle triangle;
    for (size_t c = 0; c < 3; ++c) {
      const int64_t number = indices[positions[c]] - base;
      if (number >= vertex_count) {
        out->clear();
        return -1;
      }
      triangle[c] = static_cast<uint32_t>(number);
    }
    if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[0] == triangle[2]) continue;
    out->push_back(triangle);
  }
  return 0;
}

}  // namespace t3di
