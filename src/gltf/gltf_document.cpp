/*
 * Turns typed arrays, names and JSON values into the parts of a glTF export. start_document must
 * run first, because the accessor helpers write to buffer 0 without checking that it exists. An
 * accessor call then appends the bytes, a view over them and the accessor, in that order, and
 * returns an index that stays valid because these functions add to the lists without removing
 * anything. The text helpers share one UTF-8 check, which chooses between the text itself and a
 * fallback form.
 */
#include "gltf/gltf_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace t3di {
namespace {

// Appends bytes to buffer 0 as a new view, aligned to four bytes.
int add_view(GltfDocument& doc, const void* bytes, size_t size, int target) {
  // Padding goes in before the offset is taken, so a buffer of 10 bytes grows to 12 and the view
  // starts at 12. The padding belongs to no view.
  std::vector<unsigned char>& data = doc.gltf.buffers[0].data;
  while (data.size() % 4 != 0) data.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = data.size();
  view.byteLength = size;
  view.target = target;
  const auto* p = static_cast<const unsigned char*>(bytes);
  data.insert(data.end(), p, p + size);
  doc.gltf.bufferViews.push_back(view);
  return static_cast<int>(doc.gltf.bufferViews.size() - 1);
}

int add_accessor(GltfDocument& doc, int view, int component, size_t count, int type) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.byteOffset = 0;
  accessor.componentType = component;
  accessor.count = count;
  accessor.type = type;
  doc.gltf.accessors.push_back(accessor);
  return static_cast<int>(doc.gltf.accessors.size() - 1);
}

// A zero byte counts as invalid here although UTF-8 permits it, so text that holds one takes the
// callers' fallback.
bool valid_utf8(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      if (c == 0) return false;
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    // The last byte of the sequence sits at i + extra, so a sequence cut off by the end of the
    // text fails before its bytes are read.
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // Indexed by the number of continuation bytes; a smaller code was written longer than it
    // needs. C0 80 decodes to 0, below 0x80, and is refused.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

void start_document(GltfDocument& doc) {
  doc = GltfDocument{};
  doc.gltf.asset.version = "2.0";
  doc.gltf.asset.generator = "tessarin-gltf";
  doc.gltf.buffers.emplace_back();
}

int add_float_accessor(GltfDocument& doc, const std::vector<float>& values, int type, bool with_bounds,
                       int target) {
  // The width is the number of floats in an element: 12 floats as VEC3 give a count of 4. The
  // values must form whole elements, since the division drops a remainder.
  const int width = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(type));
  const size_t count = values.size() / static_cast<size_t>(width);
  const int view = add_view(doc, values.data(), values.size() * sizeof(float), target);
  const int index = add_accessor(doc, view, TINYGLTF_COMPONENT_TYPE_FLOAT, count, type);
  if (with_bounds && count > 0) {
    // Starting from the infinities lets the first number of a component replace both bounds. A NaN
    // loses both comparisons and leaves them as they were.
    std::vector<double> lo(static_cast<size_t>(width), std::numeric_limits<double>::infinity());
    std::vector<double> hi(static_cast<size_t>(width), -std::numeric_limits<double>::infinity());
    for (size_t i = 0; i < values.size(); ++i) {
      const size_t c = i % static_cast<size_t>(width);
      lo[c] = std::min(lo[c], static_cast<double>(values[i]));
      hi[c] = std::max(hi[c], static_cast<double>(values[i]));
    }
    doc.gltf.accessors[static_cast<size_t>(index)].minValues = lo;
    doc.gltf.accessors[static_cast<size_t>(index)].maxValues = hi;
  }
  return index;
}

int add_index_accessor(GltfDocument& doc, const std::vector<uint32_t>& indices, uint32_t vertex_count) {
  const int target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
  // 65535 vertices need indices up to 65534, which leaves 65535 free: glTF reserves the highest
  // value of an index type for primitive restart. Narrowing loses nothing as long as the indices
  // stay below vertex_count.
  if (vertex_count <= 65535) {
    std::vector<uint16_t> narrow(indices.begin(), indices.end());
    const int view = add_view(doc, narrow.data(), narrow.size() * 2, target);
    return add_accessor(doc, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, narrow.size(), TINYGLTF_TYPE_SCALAR);
  }
  const int view = add_view(doc, indices.data(), indices.size() * 4, target);
  return add_accessor(doc, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(), TINYGLTF_TYPE_SCALAR);
}

int add_joint_accessor(GltfDocument& doc, const std::vector<uint16_t>& joints, uint32_t joint_count) {
  const int target = TINYGLTF_TARGET_ARRAY_BUFFER;
  // With 256 joints the highest index is 255, which still fits a byte. There are four entries per
  // vertex, so eight entries give a count of 2.
  if (joint_count <= 256) {
    std::vector<uint8_t> narrow(joints.begin(), joints.end());
    const int view = add_view(doc, narrow.data(), narrow.size(), target);
    return add_accessor(doc, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, narrow.size() / 4, TINYGLTF_TYPE_VEC4);
  }
  const int view = add_view(doc, joints.data(), joints.size() * 2, target);
  return add_accessor(doc, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, joints.size() / 4, TINYGLTF_TYPE_VEC4);
}

int add_node(GltfDocument& doc, const std::string& name, int parent) {
  tinygltf::Node node;
  node.name = clean_name(name);
  doc.gltf.nodes.push_back(node);
  // The parent is reached by index after the push, since growing the vector may move its nodes.
  const int index = static_cast<int>(doc.gltf.nodes.size() - 1);
  if (parent >= 0) doc.gltf.nodes[static_cast<size_t>(parent)].children.push_back(index);
  return index;
}

void use_extension(GltfDocument& doc, const std::string& name, bool required) {
  auto& used = doc.gltf.extensionsUsed;
  // A required extension belongs in both lists. A later call with `required` set can still add one
  // that was first used as optional.
  if (std::find(used.begin(), used.end(), name) == used.end()) used.push_back(name);
  auto& needed = doc.gltf.extensionsRequired;
  if (required && std::find(needed.begin(), needed.end(), name) == needed.end()) needed.push_back(name);
}

tinygltf::Value to_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return tinygltf::Value(value.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: {
      // tinygltf keeps integers as int; wider values travel as doubles,
      // which hold every 32-bit integer exactly.
      if (value.is_number_unsigned()) {
        // 7 stays an int, while 3000000000 is above the int limit and becomes a double. Unsigned
        // values have their own path so that large ones are not read as negative.
        const auto u = value.get<uint64_t>();
        if (u <= static_cast<uint64_t>(std::numeric_limits<int>::max())) return tinygltf::Value(static_cast<int>(u));
        return tinygltf::Value(static_cast<double>(u));
      }
      const auto s = value.get<int64_t>();
      if (s >= std::numeric_limits<int>::min() && s <= std::numeric_limits<int>::max())
        return tinygltf::Value(static_cast<int>(s));
      return tinygltf::Value(static_cast<double>(s));
    }
    case nlohmann::json::value_t::number_float:
      return tinygltf::Value(value.get<double>());
    case nlohmann::json::value_t::string:
      return tinygltf::Value(value.get<std::string>());
    case nlohmann::json::value_t::array: {
      tinygltf::Value::Array items;
      items.reserve(value.size());
      for (const auto& item : value) items.push_back(to_value(item));
      return tinygltf::Value(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      tinygltf::Value::Object members;
      for (auto it = value.begin(); it != value.end(); ++it) members.emplace(it.key(), to_value(it.value()));
      return tinygltf::Value(std::move(members));
    }
    // JSON null ends up here and becomes an empty value.
    default:
      return tinygltf::Value();
  }
}

nlohmann::json float_json(float value) {
  // JSON has no NaN or infinity, so those go out as a string; a finite float widens to double
  // without loss.
  if (std::isfinite(value)) return static_cast<double>(value);
  return float_bits_json(value);
}

nlohmann::json float_bits_json(float value) {
  uint32_t bits = 0;
  // Copying the bytes takes the pattern without a numeric conversion. The text needs ten
  // characters and a terminator, which fit the 16.
  std::memcpy(&bits, &value, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return std::string(text);
}

nlohmann::json text_json(const std::string& text) {
  if (valid_utf8(text)) return text;
  // The single byte FF becomes {"bytes": "ff"}; the object form tells a reader that the text has
  // to be decoded from hex.
  return nlohmann::json{{"bytes", hex_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size())}};
}

std::string clean_name(const std::string& text) {
  if (valid_utf8(text)) return text;
  std::string out;
  for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x80 && c != 0 ? c : '?');
  return out;
}

std::string hex_bytes(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // The high half goes first, so 0x3f reads "3f".
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace t3di
