// How the scene writer lays a level of detail out as text: which strips each
// part writes and which vertices and triangles each strip writes. The
// collision writer reads it too, since build bounds collision sections by
// the render vertices the text gives back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model3di/model.h"

namespace t3di {

struct StripEntry {
  size_t strip = 0;  // index among the level's strips
  int alpha = 0;     // 1 for a strip of the part's alpha run
};

// What the writer knows about one strip of the level.
struct StripView {
  bool overlaps = false;       // its window overlaps another strip's
  bool has_triangles = false;  // strip_triangles succeeded
  std::vector<StripTriangle> triangles;
  // The vertices written for it, as window-relative numbers in writing
  // order: the ones its triangles use when its window overlaps another's,
  // else every window vertex that lies inside the pool.
  std::vector<uint32_t> vertices;
  bool window_past_pool = false;  // the window runs past the level's pool
};

struct LodLayout {
  std::vector<std::vector<StripEntry>> parts;  // per part, its strips in writing order
  std::vector<StripView> strips;               // per strip of the level
};

}  // namespace t3di
