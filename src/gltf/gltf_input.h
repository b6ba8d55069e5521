// Reading a glTF file for import, and its accessors, on the assumption that
// the file may be hostile.
//
// Files: a .glb or .gltf is told apart by its first bytes ("glTF" starts a
// binary file). Buffers and images come only from data URIs, the GLB body,
// or files inside the input's folder: a URI that is an absolute path, holds
// a ".." component, a backslash or a scheme ("name:") is refused by the file
// callbacks the library reads through. Images are kept as their encoded
// bytes, never decoded.
//
// Accessors: all the reads of one document take at most as many elements
// as its buffers hold bytes, and 2^18 more, so that naming one accessor many
// times cannot multiply the work. Every read checks the accessor, its view and its buffer
// (offsets, stride and count x element size in 64-bit arithmetic) before a
// byte is touched, so a count that claims more than the buffer holds fails
// instead of reading past it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

namespace t3di {

enum class GltfReadStatus { kOk, kUnreadable, kCompressed };

struct GltfInput {
  tinygltf::Model gltf;
  std::string folder;      // the input's folder, "" for the current one
  std::string extension;   // the compression extension that refused the file
};

// Loads the file. kUnreadable for a file that is missing, not glTF,
// truncated, invalid JSON or names a buffer outside the rules above;
// kCompressed when it uses KHR_draco_mesh_compression or
// EXT_meshopt_compression (named in `extension`).
GltfReadStatus read_gltf_input(const std::string& path, GltfInput& input);
// The same from a file image; `folder` is where its relative URIs point.
GltfReadStatus read_gltf_bytes(const std::vector<uint8_t>& bytes, const std::string& folder, GltfInput& input);

// extras["t3di"] of an object (from the original JSON text, so that empty
// arrays and nulls survive), or null.
nlohmann::json t3di_extras_of(const std::string& extras_json);
// JSON from the Python text of a dictionary, as Blender writes some
// nested custom properties back; null when it does not parse.
nlohmann::json json_from_python_text(const std::string& text);

// Reads an accessor as floats, `components` per element (normalized
// integer components are scaled to 0..1 or -1..1). False when the accessor
// is missing, has another element size, or does not fit its buffer.
bool read_float_accessor(const tinygltf::Model& gltf, int accessor, int components, std::vector<float>& out);
// Reads an accessor of unsigned integers (indices, joints).
bool read_uint_accessor(const tinygltf::Model& gltf, int accessor, int components, std::vector<uint32_t>& out);
// The encoded bytes of an image: its view in a buffer, or what the loader
// read from a file or data URI.
bool image_bytes(const tinygltf::Model& gltf, int image, std::vector<uint8_t>& out);

// Safe getters on extras JSON: the default when the key is absent or holds
// another type, never an exception.
int64_t json_int(const nlohmann::json& j, const char* key, int64_t fallback = 0);
double json_double(const nlohmann::json& j, const char* key, double fallback = 0);
bool json_bool(const nlohmann::json& j, const char* key, bool fallback = false);
const nlohmann::json& json_at(const nlohmann::json& j, const char* key);     // null when absent
const nlohmann::json& json_item(const nlohmann::json& j, size_t index);      // null when absent
int64_t json_int_item(const nlohmann::json& j, size_t index, int64_t fallback = 0);
// A float written by float_json: a number, or "0x" and its bit pattern.
float json_float(const nlohmann::json& value);
// Text written by text_json: a string, or {"bytes": hex}.
std::string json_text(const nlohmann::json& value);
// A double as a float: values past the float range become infinities
// (a plain conversion of those is undefined), NaN stays NaN.
float float_from_double(double value);
// Bytes from lower-case or upper-case hex; stops at the first bad pair.
std::vector<uint8_t> bytes_from_hex(const std::string& hex);

}  // namespace t3di
