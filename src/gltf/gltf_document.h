// The glTF document an export builds: the tinygltf model with its one binary
// buffer, the image files that go with it, and the notes for the user.
//
// Accessor helpers append their data to buffer 0, each view aligned to four
// bytes. Images are kept apart until the output kind is known: a .glb
// embeds them in the buffer, a .gltf writes them beside itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

namespace t3di {

struct GltfImageFile {
  std::string file_name;  // the name it gets beside a .gltf
  std::string mime_type;  // image/png or image/vnd-ms.dds
  std::vector<uint8_t> bytes;
  int image = -1;         // its entry in the document's images
};

struct GltfDocument {
  tinygltf::Model gltf;
  std::vector<GltfImageFile> images;
  std::vector<std::string> notes;
};

// An empty document: asset version 2.0 and generator, one empty buffer.
void start_document(GltfDocument& doc);

// Accessor helpers; each returns the accessor index. Float data is written
// as given. `with_bounds` adds min and max (required for POSITION and for
// animation inputs).
int add_float_accessor(GltfDocument& doc, const std::vector<float>& values, int type, bool with_bounds,
                       int target = 0);
int add_index_accessor(GltfDocument& doc, const std::vector<uint32_t>& indices, uint32_t vertex_count);
int add_joint_accessor(GltfDocument& doc, const std::vector<uint16_t>& joints, uint32_t joint_count);

// Appends a node and returns its index; `parent` -1 makes a root that the
// caller lists in a scene.
int add_node(GltfDocument& doc, const std::string& name, int parent);

// Uses an extension, once.
void use_extension(GltfDocument& doc, const std::string& name, bool required = false);

// The JSON value as a tinygltf value, for extras and extensions.
tinygltf::Value to_value(const nlohmann::json& value);

// A float for extras: a number when finite, else the string of its bit
// pattern ("0x7fc00000"), so that every value reads back bit for bit.
nlohmann::json float_json(float value);
// The string of a float's bit pattern, "0x3f800000" for 1.
nlohmann::json float_bits_json(float value);
// Text for extras and names: valid UTF-8 as it is, else {"bytes": hex}.
nlohmann::json text_json(const std::string& text);
// A name for a glTF object: valid UTF-8 as it is, other bytes as '?'.
std::string clean_name(const std::string& text);
// Lower-case hex of bytes.
std::string hex_bytes(const uint8_t* bytes, size_t size);

}  // namespace t3di
