// The triangles of one render triangle group as a face list whose corners
// are made on demand from the level's vertex pool.
//
// A render corner is a function of its vertex and, in a skinned model, of
// its strip's bone table: holding vertex and strip numbers instead of corner
// records keeps a file-sized mesh's comparison within a small multiple of
// the file (a corner record is twice the size of the vertex it comes from).
// Indexing yields the face by value, as `pair_faces` and the corner drift
// read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compare/counterpart_matching.h"
#include "model3di/model.h"

namespace t3di {

struct RenderFaces {
  const Model* model = nullptr;   // mesh type and nothing else
  const ModelLod* level = nullptr;  // vertex pool and strips
  std::vector<std::array<uint32_t, 3>> vertex_of;  // per face: level vertex numbers, winding order
  std::vector<uint32_t> strip_of;                  // per face: the strip's position in the level

  size_t size() const { return vertex_of.size(); }
  bool empty() const { return vertex_of.empty(); }
  ComparisonFace operator[](size_t face) const;
};

// A render vertex as a comparison corner: vectors in the mission frame, and
// in a skinned model the bone references the strip's table selects. `out`
// holds a new corner.
void make_render_corner(const Model& model, const Strip& strip, const RenderVertex& vertex, ComparisonCorner* out);

// Whether face fx of x and face fy of y, its corner j taken as y's corner
// (j + rotation) % 3, are made from the same vertex bytes (and bone tables in
// a skinned model): then their corners hold the same values.
bool same_render_corners(const RenderFaces& x, size_t fx, const RenderFaces& y, size_t fy, int rotation);

inline ComparisonFace RenderFaces::operator[](size_t face) const {
  ComparisonFace f;
  const Strip& strip = level->strips[strip_of[face]];
  for (int j = 0; j < 3; ++j) make_render_corner(*model, strip, level->vertices[vertex_of[face][j]], &f.corners[j]);
  return f;
}

}  // namespace t3di
