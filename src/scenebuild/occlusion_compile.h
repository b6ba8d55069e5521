// Occlusion records compiled when they close: a convex occluder written in
// mission axes becomes model-axes vertices and planes (at most 32: the
// runtime clips with a 32-bit mask), faces packed with 7-bit edge words, and
// a bounding sphere.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scenebuild/scene.h"

namespace t3di {

// An occlusion record holds at most this many vertices and explicit planes.
inline constexpr size_t kMaxOccluderVertices = 128;
inline constexpr size_t kMaxOccluderPlanes = 32;

// One `of` face: three vertex indices and a plane index (-1 for none).
struct OccluderFace {
  std::array<int32_t, 3> corners{};
  int32_t plane = -1;
};

// An occlusion record as parsed, in mission axes, before compilation.
struct OccluderDraft {
  uint8_t type = 0;
  uint8_t section = 0;
  uint8_t connecting = 0;
  int32_t line = 0;                                // the line of its `occ` record
  std::vector<std::array<double, 3>> vertices;     // `ov`
  std::vector<std::array<double, 4>> planes;       // `op`: nx ny nz d
  std::vector<OccluderFace> faces;                 // `of`
};

// The 16-bit word of the edge from vertex a to vertex b: the smaller index in
// bits 0-7, the larger one's low 7 bits in bits 8-14, bit 15 when b < a.
uint16_t occluder_edge(uint32_t a, uint32_t b);

// Checks and compiles a closing record. On success appends a SceneOccluder
// to scene.occluders; otherwise reports one diagnostic against the line of
// the `occ` record and appends nothing.
void close_occluder(Diagnostics& diagnostics, const OccluderDraft& draft, Scene& scene);

}  // namespace t3di
