/*
 * Drives the command-line tools on the example sources and reads what they export back through
 * tinygltf. The build and export helpers run inside a scratch directory and report a failed step
 * as a test failure of the caller. The remaining helpers work on the results: they load a file
 * into a model, flatten an accessor into numbers, turn extras into JSON, strip extras from JSON or
 * look up a node by name.
 */
#include "gltf_fixture.h"

#include <filesystem>

#include <cstring>

#include <gtest/gtest.h>

namespace t3di::test {

std::string build_example_model(const std::string& name, const ScratchDir& dir) {
  const std::string out = dir.file(name + ".3di");
  const ToolResult r = run_tool({"build", source_path("examples/" + name + ".t3d"), "-o", out}, dir.path);
  // Gtest's ASSERT macros need a function returning void, so a failure is only recorded here and
  // the path is returned regardless.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return out;
}

bool export_example_clip_set(const std::string& example, const std::string& built, const std::string& exported,
                             const ScratchDir& dir) {
  // Original and rebuilt files carry the same names, so they need separate folders; the tool's
  // outputs go into folders made beforehand.
  std::filesystem::create_directories(dir.file("orig"));
  std::filesystem::create_directories(dir.file("back"));
  ToolResult r = run_tool({"anim", "build", source_path("examples/" + example + ".t3a"), "-o", "orig/" + built}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Without the built file the export could only add a second, misleading failure.
  if (r.exit_code != 0) return false;
  r = run_gltf_tool({"export", "orig/" + built, "-o", exported}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0;
}

void drop_extras(nlohmann::json& json) {
  if (json.is_object()) {
    // Erased before the loop starts, since removing a key while iterating would invalidate the
    // iterator. Extras at any depth go, because each remaining value is visited in turn.
    json.erase("extras");
    for (auto& [key, value] : json.items()) drop_extras(value);
  } else if (json.is_array()) {
    for (auto& value : json) drop_extras(value);
  }
}

namespace {

// Decodes what stb decodes; a DDS image is kept undecoded.
bool load_image(tinygltf::Image* image, const int index, std::string* error, std::string* warning, int width,
                int height, const unsigned char* bytes, int size, void* user) {
  // Returning true accepts the image without pixels, so a model with DDS textures still loads. The
  // size test keeps memcmp within the data.
  if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0) return true;
  return tinygltf::LoadImageData(image, index, error, warning, width, height, bytes, size, user);
}

}  // namespace

tinygltf::Model load_gltf(const std::string& path) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(load_image, nullptr);
  tinygltf::Model gltf;
  std::string error, warning;
  // The length test comes first because substr throws when the subtraction wraps around on a
  // shorter path. A path with any other ending is loaded as JSON text.
  const bool binary = path.size() > 4 && path.substr(path.size() - 4) == ".glb";
  const bool ok = binary ? loader.LoadBinaryFromFile(&gltf, &error, &warning, path)
                         : loader.LoadASCIIFromFile(&gltf, &error, &warning, path);
  EXPECT_TRUE(ok) << path << ": " << error;
  return gltf;
}

std::vector<double> accessor_values(const tinygltf::Model& gltf, int index) {
  // at() turns a bad index into an exception. That includes tinygltf's -1 for an accessor with no
  // buffer view, which becomes a huge size_t.
  const tinygltf::Accessor& a = gltf.accessors.at(static_cast<size_t>(index));
  const tinygltf::BufferView& view = gltf.bufferViews.at(static_cast<size_t>(a.bufferView));
  const auto& data = gltf.buffers.at(static_cast<size_t>(view.buffer)).data;
  const size_t width = static_cast<size_t>(tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type)));
  const size_t size = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType)));
  std::vector<double> out;
  const unsigned char* p = data.data() + view.byteOffset + a.byteOffset;
  // Reads components back to back, so the accessor must be tightly packed. Two VEC3 floats give 2
  // * 3 = 6 steps of 4 bytes.
  for (size_t i = 0; i < a.count * width; ++i, p += size) {
    switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        // Copied rather than cast, as p need not be aligned for a float.
        std::memcpy(&f, p, 4);
        out.push_back(f);
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        out.push_back(*p);
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        out.push_back(v);
        break;
      }
      // Reads four bytes as an unsigned integer; a double holds every uint32_t exactly, so large
      // indices are not rounded.
      default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        out.push_back(v);
      }
    }
  }
  return out;
}

namespace {

// Recurses through arrays and objects. A type without a case, such as null, becomes JSON null.
nlohmann::json to_json(const tinygltf::Value& v) {
  switch (v.Type()) {
    case tinygltf::BOOL_TYPE:
      return v.Get<bool>();
    case tinygltf::INT_TYPE:
      return v.Get<int>();
    case tinygltf::REAL_TYPE:
      return v.Get<double>();
    case tinygltf::STRING_TYPE:
      return v.Get<std::string>();
    case tinygltf::ARRAY_TYPE: {
      nlohmann::json out = nlohmann::json::array();
      for (size_t i = 0; i < v.ArrayLen(); ++i) out.push_back(to_json(v.Get(static_cast<int>(i))));
      return out;
    }
    case tinygltf::OBJECT_TYPE: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& key : v.Keys()) out[key] = to_json(v.Get(key));
      return out;
    }
    default:
      return nullptr;
  }
}

}  // namespace

nlohmann::json t3di_extras(const tinygltf::Value& extras) {
  // Extras that were never set are not an object, so the first test also covers their absence and
  // keeps Has() and Get() to real objects.
  if (!extras.IsObject() || !extras.Has("t3di")) return nullptr;
  return to_json(extras.Get("t3di"));
}

// With duplicate names the first node in file order wins.
int find_node(const tinygltf::Model& gltf, const std::string& name) {
  for (size_t i = 0; i < gltf.nodes.size(); ++i)
    if (gltf.nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace t3di::test
