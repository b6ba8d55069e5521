/*
 * Builds glTF documents in memory: raw data gathers in one growing byte buffer while the JSON in
 * doc describes it. A mesh runs its shape through floats and indices, and each of those stores its
 * bytes through view. These calls append an entry and return its index, which is how later entries
 * refer to it, so whatever is referred to must be added first. The buffer itself enters the JSON
 * only in text, so doc and buffer can still change until then.
 */
#include "foreign_gltf.h"

#include <algorithm>
#include <cstring>

namespace t3di::test {

using nlohmann::json;

// Each lo must lie below its hi: swapping them on one axis mirrors the box and turns its triangles
// inward.
Shape box_shape(const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
  Shape s;
  for (int c = 0; c < 8; ++c) {
    s.positions.push_back((c & 1) ? hi[0] : lo[0]);
    s.positions.push_back((c & 2) ? hi[1] : lo[1]);
    s.positions.push_back((c & 4) ? hi[2] : lo[2]);
  }
  // Corner c has x from bit 0, y from bit 1, z from bit 2.
  s.indices = {0, 2, 1, 1, 2, 3,   // -z
               4, 5, 6, 5, 7, 6,   // +z
               0, 1, 4, 1, 5, 4,   // -y
               2, 6, 3, 3, 6, 7,   // +y
               0, 4, 2, 2, 4, 6,   // -x
               1, 3, 5, 3, 7, 5};  // +x
  return s;
}

Shape quad_shape() { return {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2}}; }

ForeignGltf::ForeignGltf(const std::string& scene_name) {
  doc = {{"asset", {{"version", "2.0"}}},
         {"scene", 0},
         {"scenes", json::array({{{"name", scene_name}, {"nodes", json::array()}}})},
         {"nodes", json::array()},
         {"meshes", json::array()},
         {"accessors", json::array()},
         {"bufferViews", json::array()}};
}

// Pads to a multiple of 4 first, so that 4-byte components start aligned: after 5 bytes, three
// zeros follow and the view starts at 8. The padding belongs to no view.
int ForeignGltf::view(const std::vector<uint8_t>& bytes) {
  while (buffer.size() % 4 != 0) buffer.push_back(0);
  // The offset is the buffer's size before the bytes go in, so this must precede the insert.
  doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", buffer.size()}, {"byteLength", bytes.size()}});
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  return static_cast<int>(doc["bufferViews"].size() - 1);
}

namespace {

template <typename T>
std::vector<uint8_t> raw_bytes(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

size_t components(const std::string& type) {
  return type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : 4;
}

}  // namespace

int ForeignGltf::floats(const std::vector<float>& values, const char* type) {
  json accessor = {{"bufferView", view(raw_bytes(values))},
                   {"componentType", 5126},
                   {"count", values.size() / components(type)},
                   {"type", type}};
  if (std::string(type) == "VEC3" && !values.empty()) {
    // POSITION accessors carry their bounds.
    std::vector<float> lo(values.begin(), values.begin() + 3), hi = lo;
    // i % 3 is the axis. Positions (0,0,0), (1,0,0), (0,1,0) give min 0 0 0 and max 1 1 0.
    for (size_t i = 0; i < values.size(); ++i) {
      lo[i % 3] = std::min(lo[i % 3], values[i]);
      hi[i % 3] = std::max(hi[i % 3], values[i]);
    }
    accessor["min"] = lo;
    accessor["max"] = hi;
  }
  doc["accessors"].push_back(accessor);
  return static_cast<int>(doc["accessors"].size() - 1);
}

int ForeignGltf::indices(const std::vector<uint32_t>& values) {
  doc["accessors"].push_back(
      {{"bufferView", view(raw_bytes(values))}, {"componentType", 5125}, {"count", values.size()}, {"type", "SCALAR"}});
  return static_cast<int>(doc["accessors"].size() - 1);
}

int ForeignGltf::joints(const std::vector<uint8_t>& values) {
  doc["accessors"].push_back(
      {{"bufferView", view(values)}, {"componentType", 5121}, {"count", values.size() / 4}, {"type", "VEC4"}});
  return static_cast<int>(doc["accessors"].size() - 1);
}

int ForeignGltf::mesh(const std::string& name, const Shape& shape, int material) {
  json primitive = {{"attributes", {{"POSITION", floats(shape.positions, "VEC3")}}},
                    {"indices", indices(shape.indices)}};
  // A negative material leaves the key out, so the primitive has no material.
  if (material >= 0) primitive["material"] = material;
  doc["meshes"].push_back({{"name", name}, {"primitives", json::array({primitive})}});
  return static_cast<int>(doc["meshes"].size() - 1);
}

// With root false the node is in no scene until attach puts it under a parent.
int ForeignGltf::node(const json& node, bool root) {
  doc["nodes"].push_back(node);
  const int index = static_cast<int>(doc["nodes"].size() - 1);
  if (root) doc["scenes"][0]["nodes"].push_back(index);
  return index;
}

void ForeignGltf::attach(int parent, int child) { doc["nodes"][static_cast<size_t>(parent)]["children"].push_back(child); }

std::string ForeignGltf::text() const {
  // Works on a copy, so doc never holds the buffers entry and text can be called again after more
  // is added.
  json out = doc;
  out["buffers"] = json::array(
      {{{"byteLength", buffer.size()}, {"uri", "data:application/octet-stream;base64," + base64_text(buffer)}}});
  return out.dump();
}

std::string base64_text(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Packs three bytes into 24 bits, read out as four 6-bit digits. Missing bytes count as zero
    // and their digits become '=': the single byte 1 gives AQ==.
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace t3di::test
