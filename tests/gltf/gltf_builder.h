// A small glTF document built in test code: JSON with one buffer of float
// accessors, written as a .gltf whose buffer is a data URI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace t3di::test {

struct GltfBuilder {
  nlohmann::json doc;
  std::vector<uint8_t> buffer;

  GltfBuilder();
  // A float accessor of `type` ("SCALAR", "VEC3", "VEC4"); returns its index.
  int floats(const std::vector<float>& values, const std::string& type);
  // The document with its buffer, as .gltf text.
  std::string text() const;
};

}  // namespace t3di::test
