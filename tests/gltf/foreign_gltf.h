// glTF files as other tools write them, put together in test code: no
// extras of ours, one buffer embedded as a data URI, one view per accessor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace t3di::test {

// A triangle mesh in glTF axes, wound counter-clockwise seen from outside.
struct Shape {
  std::vector<float> positions;   // x y z per vertex
  std::vector<uint32_t> indices;  // three per triangle
};

// The box from `lo` to `hi`: 8 corners, 12 triangles facing out.
Shape box_shape(const std::array<float, 3>& lo, const std::array<float, 3>& hi);

// A flat square of side 1 at the origin, facing +Z: 4 corners, 2 triangles.
Shape quad_shape();

struct ForeignGltf {
  nlohmann::json doc;
  std::vector<uint8_t> buffer;

  // An empty document whose scene 0 is named `scene_name`.
  explicit ForeignGltf(const std::string& scene_name = "thing");

  // Accessors over new views of the buffer.
  int floats(const std::vector<float>& values, const char* type);  // FLOAT, VEC2/VEC3/VEC4
  int indices(const std::vector<uint32_t>& values);                // UNSIGNED_INT, SCALAR
  int joints(const std::vector<uint8_t>& values);                  // UNSIGNED_BYTE, VEC4
  int view(const std::vector<uint8_t>& bytes);                     // a view of raw bytes

  // A mesh of one primitive over the shape; more attributes may be added
  // to doc["meshes"][m]["primitives"][0]["attributes"].
  int mesh(const std::string& name, const Shape& shape, int material = -1);
  // A node from its JSON; a root node joins scene 0. Returns its index.
  int node(const nlohmann::json& node, bool root = true);
  // Makes `child` a child of `parent`.
  void attach(int parent, int child);

  // The .gltf text, the buffer as a base64 data URI.
  std::string text() const;
};

std::string base64_text(const std::vector<uint8_t>& bytes);

}  // namespace t3di::test
