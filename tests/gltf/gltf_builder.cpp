/*
 * Assembles a small glTF document in memory as JSON plus one shared byte buffer. Each floats()
 * call appends its values to the buffer and adds a view and an accessor pointing at them, so the
 * returned indices stay valid as more are added. The document stays open for callers to edit until
 * text() folds the buffer into a copy.
 */
#include "gltf_builder.h"

#include <cstring>

namespace t3di::test {
namespace {

std::string base64(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes count as zero here and become '=' below: the single byte 0x4D gives n =
    // 0x4D0000 and the text "TQ==".
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

size_t components(const std::string& type) { return type == "VEC4" ? 4 : type == "VEC3" ? 3 : 1; }

}  // namespace

GltfBuilder::GltfBuilder() {
  doc = {{"asset", {{"version", "2.0"}}},
         {"accessors", nlohmann::json::array()},
         {"bufferViews", nlohmann::json::array()}};
}

int GltfBuilder::floats(const std::vector<float>& values, const std::string& type) {
  const size_t offset = buffer.size();
  for (float v : values) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    buffer.insert(buffer.end(), b, b + 4);
  }
  const size_t view = doc["bufferViews"].size();
  doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * 4}});
  const size_t accessor = doc["accessors"].size();
  // count is in elements, not floats: six values as VEC3 give 2.
  doc["accessors"].push_back(
      {{"bufferView", view}, {"componentType", 5126}, {"count", values.size() / components(type)}, {"type", type}});
  return static_cast<int>(accessor);
}

std::string GltfBuilder::text() const {
  // Working on a copy leaves doc without a buffers entry, so floats() can still be called
  // afterwards.
  nlohmann::json out = doc;
  out["buffers"] = nlohmann::json::array(
      {{{"byteLength", buffer.size()}, {"uri", "data:application/octet-stream;base64," + base64(buffer)}}});
  return out.dump(1);
}

}  // namespace t3di::test
