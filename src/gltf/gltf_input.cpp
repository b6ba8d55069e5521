/*
 * Loads a glTF file under limits and gives checked access to its arrays, images and JSON extras. A
 * load tells binary from text by the first bytes, checks the nesting of the JSON before the
 * library parses it, serves companion files through callbacks bound to one folder, and then looks
 * for compression extensions. It also sets a per-thread element budget that accessor reads draw
 * down, so a document is read on the thread that loaded it, before another load there. The JSON
 * getters answer a missing value with a fallback or a shared null, and the float and text readers
 * undo the encodings the exporter writes.
 */
#include "gltf/gltf_input.h"

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "anim/clip_set.h"
#include "gltf/json_text.h"

namespace t3di {
namespace {

using nlohmann::json;

// The folder files may come from, as the library joins it with a URI.
struct FileRules {
  std::string folder;  // never empty: "." for the current folder
};

// The URI part of a joined path, when the path is the folder joined with a
// relative name that keeps inside it; else empty.
std::string relative_part(const std::string& joined, const FileRules& rules) {
  // back() needs a non-empty folder. With "models", the path "models/tex/a.png" gives "tex/a.png",
  // while "models2/a.png" does not match "models/" and gives an empty string, which allowed_name
  // refuses.
  const std::string& base = rules.folder;
  const std::string prefix = base.back() == '/' ? base : base + "/";
  if (joined.compare(0, prefix.size(), prefix) != 0) return "";
  return joined.substr(prefix.size());
}

// Judges the text of the name alone, without touching the disk.
bool allowed_name(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  if (name.find('\0') != std::string::npos) return false;
  // A scheme ("http:", "file:", "c:") before the first '/'.
  const size_t colon = name.find(':');
  // Without a '/' find returns npos, the largest value, so a colon in a bare name is refused too.
  // "tex/a:b.png" passes, because its colon comes after the slash.
  if (colon != std::string::npos && colon < name.find('/')) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    // A segment must be exactly two dots to be refused: "a/../b" fails and "a..b/c" passes.
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

bool file_exists(const std::string& path, void* user) {
  const auto* rules = static_cast<const FileRules*>(user);
  // A refused name is reported as absent. The error_code form below makes a failed lookup return
  // false and not throw.
  if (!allowed_name(relative_part(path, *rules))) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The path comes back unchanged, so '~' and variables are not expanded and the folder check judges
// the same string that is opened.
std::string expand_path(const std::string& path, void*) { return path; }

bool read_file(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  const auto* rules = static_cast<const FileRules*>(user);
  // Checked here as well, so the folder rule does not depend on file_exists having been asked
  // first.
  if (!allowed_name(relative_part(path, *rules))) {
    if (err != nullptr) *err += "refused path " + path + "\n";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool write_file(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err != nullptr) *err += "writing is not allowed\n";
  return false;
}

// Images stay encoded: the importer copies them, never looks at pixels.
bool keep_image_bytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
  if (size < 0) return false;
  image->image.assign(bytes, bytes + size);
  // Marks the bytes as still encoded; image_bytes later hands them out unchanged.
  image->as_is = true;
  return true;
}

const char* const kCompressionExtensions[] = {"KHR_draco_mesh_compression", "EXT_meshopt_compression",
                                              "KHR_meshopt_compression"};

// Searches both lists, since a file may name the extension in one of them. If several are present,
// the order of the table decides which is returned.
std::string compression_extension(const tinygltf::Model& gltf) {
  for (const char* name : kCompressionExtensions) {
    for (const auto& used : gltf.extensionsUsed)
      if (used == name) return name;
    for (const auto& used : gltf.extensionsRequired)
      if (used == name) return name;
  }
  return "";
}

// Looks for a compression extension in the raw text, so that a file the
// library cannot load because of one is still refused by name.
std::string compression_in_text(const std::vector<uint8_t>& bytes) {
  // The search covers at most the first 1 MiB. It matches plain text, so the name counts wherever
  // it appears in that range.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 1 << 20));
  for (const char* name : kCompressionExtensions)
    if (text.find(name) != std::string_view::npos) return name;
  return "";
}

// Bytes in one component. Zero marks a type that is not supported, which accessor_span turns into
// a refusal.
int component_size(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Values in one element, with a matrix counted by its entries. Zero for an unknown type matches no
// real width, so accessor_span refuses it.
int component_count(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

// Accessor elements the reads of one document may still take: the bytes
// of its buffers and 2^18 more. A file read once needs less
// (an element takes at least a byte); a hostile file that names one large
// accessor from thousands of primitives or nodes would otherwise make the
// work grow with the product. Set by every load.
constexpr uint64_t kElementSlack = uint64_t{1} << 18;
// Separate for each thread: a read on a thread other than the loading one draws on that thread's
// own budget.
thread_local uint64_t elements_left = kElementSlack;

// Where an accessor's elements lie, once checked against its buffer.
struct AccessorSpan {
  const uint8_t* data = nullptr;  // first element; null for an accessor without a view
  uint64_t stride = 0;
  uint64_t count = 0;
  int component_type = 0;
  int components = 0;
  bool normalized = false;
};

// Follows accessor, view and buffer, checking each index and range before using it. Sparse
// accessors are refused. The span may be partly filled when the result is false, so it must not be
// used then.
bool accessor_span(const tinygltf::Model& gltf, int index, int components, AccessorSpan& span) {
  if (index < 0 || static_cast<size_t>(index) >= gltf.accessors.size()) return false;
  const tinygltf::Accessor& a = gltf.accessors[static_cast<size_t>(index)];
  const int size = component_size(a.componentType);
  if (size == 0 || component_count(a.type) != components || a.sparse.isSparse) return false;
  span.component_type = a.componentType;
  span.components = components;
  span.count = a.count;
  span.normalized = a.normalized;
  // The charge comes before the range checks, so an accessor refused further down has still used
  // its share. With 1000 elements left, reading one of 600 succeeds and reading it again fails, as
  // 400 remain.
  if (span.count > elements_left) return false;
  elements_left -= span.count;
  if (a.bufferView < 0) return true;  // all zero, as glTF says
  if (static_cast<size_t>(a.bufferView) >= gltf.bufferViews.size()) return false;
  const tinygltf::BufferView& view = gltf.bufferViews[static_cast<size_t>(a.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= gltf.buffers.size()) return false;
  const auto& buffer = gltf.buffers[static_cast<size_t>(view.buffer)].data;
  const uint64_t element = static_cast<uint64_t>(size) * static_cast<uint64_t>(components);
  // A stride of zero means tightly packed elements. 252 is the largest stride glTF allows.
  const uint64_t stride = view.byteStride == 0 ? element : view.byteStride;
  if (stride < element || stride > 252) return false;
  const uint64_t view_start = view.byteOffset, view_length = view.byteLength;
  // Comparing the length with what remains after the start avoids a sum that could overflow.
  if (view_start > buffer.size() || view_length > buffer.size() - view_start) return false;
  if (a.byteOffset > view_length) return false;
  // An empty accessor skips this test, because count - 1 would wrap around.
  if (span.count > 0) {
    // The last element needs its own bytes and not a full stride: three float VEC3 elements at
    // stride 16 and offset 0 need 2 * 16 + 12 = 44 bytes.
    const uint64_t needed = static_cast<uint64_t>(a.byteOffset) + (span.count - 1) * stride + element;
    if (span.count - 1 > (uint64_t{1} << 40) / stride || needed > view_length) return false;
  }
  span.data = buffer.data() + view_start + a.byteOffset;
  span.stride = stride;
  return true;
}

// Wider values are copied out with memcpy because p need not be aligned for them. A double holds a
// float or a 32-bit integer exactly, so nothing is lost before the caller's conversion.
double component_value(const uint8_t* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const auto v = static_cast<int8_t>(p[0]);
      // -128 / 127.0 falls just below -1 and is clamped, so -128 and -127 both give -1.
      return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// json_at and json_item return a reference to this for a miss, so it has to outlive their callers'
// use of it.
const json kNull;


// The JSON text of the file: all of a .gltf, the first chunk of a .glb
// (empty when the chunk header is cut short or is not JSON).
std::string_view json_text_of(const std::vector<uint8_t>& bytes, bool binary) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!binary) return all;
  // A .glb has a 12-byte file header and an 8-byte chunk header, so the JSON text starts at byte
  // 20. The returned view points into `bytes` and is valid no longer than they are.
  if (bytes.size() < 20) return {};
  uint32_t length = 0, type = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  std::memcpy(&type, bytes.data() + 16, 4);
  if (type != 0x4E4F534Au || length > bytes.size() - 20) return {};
  return all.substr(20, length);
}

constexpr int kMaxJsonDepth = 64;

// Counts open brackets in one pass without recursion: 64 levels pass and the 65th fails. Brackets
// inside strings do not count. Whether the kinds of bracket match is left to the parser.
bool nesting_within_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skipping the character after a backslash keeps an escaped quote from ending the string
      // early.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

GltfReadStatus read_gltf_input(const std::string& path, GltfInput& input) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes)) return GltfReadStatus::kUnreadable;
  // A bare file name has an empty parent path, which read_gltf_bytes takes as the current folder.
  return read_gltf_bytes(bytes, std::filesystem::path(path).parent_path().string(), input);
}

GltfReadStatus read_gltf_bytes(const std::vector<uint8_t>& bytes, const std::string& folder, GltfInput& input) {
  // The library takes the length as an unsigned int, so a larger size would be cut by the casts
  // below.
  if (bytes.empty() || bytes.size() > std::numeric_limits<unsigned int>::max()) return GltfReadStatus::kUnreadable;
  input.folder = folder;
  // The callbacks keep a pointer to these rules, so they must live as long as the loader uses
  // them. The same folder is passed to the load calls, and relative_part strips it off again.
  FileRules rules{folder.empty() ? std::string(".") : folder};
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&file_exists, &expand_path, &read_file, &write_file, &rules});
  loader.SetImageLoader(&keep_image_bytes, nullptr);
  // Keeps the raw JSON text of extras, the form that t3di_extras_of parses.
  loader.SetStoreOriginalJSONForExtrasAndExtensions(true);
  std::string err, warn;
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  // The library reads nested JSON values by recursion: text nested deeper
  // than the limit never goes to it. (Text that does not parse it reports.)
  const std::string_view text = json_text_of(bytes, binary);
  if (text.empty() || !nesting_within_limit(text)) return GltfReadStatus::kUnreadable;
  bool loaded = false;
  if (binary) {
    loaded = loader.LoadBinaryFromMemory(&input.gltf, &err, &warn, bytes.data(),
                                         static_cast<unsigned int>(bytes.size()), rules.folder);
  } else {
    loaded = loader.LoadASCIIFromString(&input.gltf, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<unsigned int>(bytes.size()), rules.folder);
  }
  // Set after the load, once the buffers hold their data. Buffers of 1000 bytes in total give
  // 262144 + 1000 = 263144 elements.
  elements_left = kElementSlack;
  for (const auto& buffer : input.gltf.buffers) elements_left += static_cast<uint64_t>(buffer.data.size());
  // A file may load and still list a compression extension, so both outcomes are checked. After a
  // failed load the parsed lists may be incomplete, hence the search of the raw text.
  std::string compressed = loaded ? compression_extension(input.gltf) : compression_in_text(bytes);
  if (!compressed.empty()) {
    input.extension = compressed;
    return GltfReadStatus::kCompressed;
  }
  return loaded ? GltfReadStatus::kOk : GltfReadStatus::kUnreadable;
}

// Gives null for empty text, text that does not parse, a value that is not an object and a missing
// "t3di" member, so callers have one case to handle.
json t3di_extras_of(const std::string& extras_json) {
  if (extras_json.empty()) return nullptr;
  json parsed = parse_json_text(extras_json);
  if (parsed.is_discarded() || !parsed.is_object()) return nullptr;
  auto found = parsed.find("t3di");
  if (found == parsed.end()) return nullptr;
  if (found->is_string()) return json_from_python_text(found->get<std::string>());
  return std::move(*found);
}

json json_from_python_text(const std::string& text) {
  // Blender writes some nested custom properties (those of lights) back as
  // the Python text of a dictionary: single quotes, True, False, None.
  std::string converted;
  converted.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The backslash and the character after it are copied as a pair, so an escaped quote does
      // not end the string.
      if (c == '\\' && i + 1 < text.size()) {
        converted += c;
        converted += text[++i];
      } else if (c == '\'') {
        converted += '"';
        in_string = false;
      } else if (c == '"') {
        // A double quote is ordinary inside a single-quoted string but would end the JSON one, so
        // it gains a backslash.
        converted += "\\\"";
      } else {
        converted += c;
      }
      continue;
    }
    if (c == '\'') {
      converted += '"';
      in_string = true;
    } else if (text.compare(i, 4, "True") == 0) {
      // Words are replaced outside single-quoted strings only. Adding 3 and the loop's own step
      // passes the four letters: {'on': True, 'x': None} becomes {"on": true, "x": null}.
      converted += "true", i += 3;
    } else if (text.compare(i, 5, "False") == 0) {
      converted += "false", i += 4;
    } else if (text.compare(i, 4, "None") == 0) {
      converted += "null", i += 3;
    } else {
      converted += c;
    }
  }
  // Parses without exceptions; text that is still not JSON gives null.
  json parsed = json::parse(converted, nullptr, false);
  return parsed.is_discarded() ? json() : parsed;
}

namespace {

// Every component of a checked span, converted to T (all zero without a
// buffer view, as glTF says).
template <typename T>
bool read_span_values(const AccessorSpan& span, bool normalized, std::vector<T>& out) {
  const size_t components = static_cast<size_t>(span.components);
  // The size is bounded because accessor_span has already held the count to the budget. This fill
  // is also the whole result for an accessor without a view.
  out.assign(static_cast<size_t>(span.count) * components, T{});
  if (span.data == nullptr) return true;
  const int size = component_size(span.component_type);
  for (uint64_t e = 0; e < span.count; ++e) {
    const uint8_t* p = span.data + e * span.stride;
    // Values are packed whatever the stride in the file: component 1 of element 2 in a VEC3 array
    // lands at 2 * 3 + 1 = 7.
    for (size_t c = 0; c < components; ++c)
      out[static_cast<size_t>(e) * components + c] =
          static_cast<T>(component_value(p + c * static_cast<size_t>(size), span.component_type, normalized));
  }
  return true;
}

}  // namespace

// Integer components are converted too: an unsigned byte of 255 reads as 1.0 when normalized and
// as 255.0 otherwise. `components` must equal the accessor's own width. `out` is left alone on
// failure.
bool read_float_accessor(const tinygltf::Model& gltf, int accessor, int components, std::vector<float>& out) {
  AccessorSpan span;
  if (!accessor_span(gltf, accessor, components, span)) return false;
  return read_span_values(span, span.normalized, out);
}

bool read_uint_accessor(const tinygltf::Model& gltf, int accessor, int components, std::vector<uint32_t>& out) {
  AccessorSpan span;
  if (!accessor_span(gltf, accessor, components, span)) return false;
  // Signed and float components are refused, as they could hold values that are no index. The
  // elements have been charged to the budget by this point.
  if (span.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      span.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
      span.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
    return false;
  // Normalization is switched off, so a byte of 255 stays 255 and does not become 1.
  return read_span_values(span, false, out);
}

// Prefers the bytes kept by the image callback and falls back to the image's buffer view. `out` is
// unchanged when the result is false.
bool image_bytes(const tinygltf::Model& gltf, int index, std::vector<uint8_t>& out) {
  if (index < 0 || static_cast<size_t>(index) >= gltf.images.size()) return false;
  const tinygltf::Image& image = gltf.images[static_cast<size_t>(index)];
  if (!image.image.empty()) {
    out.assign(image.image.begin(), image.image.end());
    return true;
  }
  if (image.bufferView < 0 || static_cast<size_t>(image.bufferView) >= gltf.bufferViews.size()) return false;
  const auto& view = gltf.bufferViews[static_cast<size_t>(image.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= gltf.buffers.size()) return false;
  const auto& data = gltf.buffers[static_cast<size_t>(view.buffer)].data;
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) return false;
  out.assign(data.begin() + static_cast<std::ptrdiff_t>(view.byteOffset),
             data.begin() + static_cast<std::ptrdiff_t>(view.byteOffset + view.byteLength));
  return true;
}

// The reference points into `j` or at the shared null, so `j` must outlive it. Lookups can be
// chained without checks, since a miss gives null and a lookup in null misses again.
const json& json_at(const json& j, const char* key) {
  if (!j.is_object()) return kNull;
  auto found = j.find(key);
  return found == j.end() ? kNull : *found;
}

const json& json_item(const json& j, size_t index) {
  if (!j.is_array() || index >= j.size()) return kNull;
  return j[index];
}

namespace {
int64_t as_int(const json& v, int64_t fallback) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return static_cast<int64_t>(v.get<uint64_t>());
  // Fractions are cut toward zero, 2.9 to 2 and -2.9 to -2. The bound lies just under 2^63, beyond
  // which the cast would be undefined; NaN, infinity and larger values give the fallback.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  }
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return fallback;
}
}  // namespace

int64_t json_int(const json& j, const char* key, int64_t fallback) { return as_int(json_at(j, key), fallback); }

int64_t json_int_item(const json& j, size_t index, int64_t fallback) { return as_int(json_item(j, index), fallback); }

// A boolean is not a number here and gives the fallback, unlike in json_int, where true reads as
// 1.
double json_double(const json& j, const char* key, double fallback) {
  const json& v = json_at(j, key);
  return v.is_number() ? v.get<double>() : fallback;
}

bool json_bool(const json& j, const char* key, bool fallback) {
  const json& v = json_at(j, key);
  if (v.is_boolean()) return v.get<bool>();
  // Numbers other than zero count as true.
  if (v.is_number()) return v.get<double>() != 0;
  return fallback;
}

// Reads back what float_json writes. A value that is neither a number nor a ten-character "0x"
// string of valid digits gives 0.
float json_float(const json& value) {
  if (value.is_number()) return float_from_double(value.get<double>());
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() == 10 && text.compare(0, 2, "0x") == 0) {
      const auto bytes = bytes_from_hex(text.substr(2));
      // bytes_from_hex stops at a bad digit, so four bytes prove that all eight digits were valid.
      // The first pair is the highest byte: "3f800000" gives 3F 80 00 00, the pattern of 1.
      if (bytes.size() == 4) {
        const uint32_t bits = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
      }
    }
  }
  return 0.0f;
}

// Reads back what text_json writes: a plain string, or an object whose "bytes" member holds hex.
// Other values give an empty string.
std::string json_text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  const json& bytes = json_at(value, "bytes");
  if (bytes.is_string()) {
    const auto raw = bytes_from_hex(bytes.get<std::string>());
    return std::string(raw.begin(), raw.end());
  }
  return "";
}

float float_from_double(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return value < 2 * kMax ? std::numeric_limits<float>::max() : std::numeric_limits<float>::infinity();
  if (value < -kMax) return value > -2 * kMax ? -std::numeric_limits<float>::max() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

namespace {

// Hexadecimal digit values by byte; 0xFF for a byte that is not one.
constexpr std::array<uint8_t, 256> kHexDigitValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(0xFF);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<uint8_t>(c);
  // Both cases share a value, so 'b' and 'B' give 11.
  for (int c = 0; c < 6; ++c) values['a' + c] = values['A' + c] = static_cast<uint8_t>(10 + c);
  return values;
}();

}  // namespace

// Decodes pairs up to the first one that is not hexadecimal and keeps what came before: "12zz34"
// gives the single byte 0x12. An odd last digit is ignored, so "abc" gives 0xAB.
std::vector<uint8_t> bytes_from_hex(const std::string& hex) {
  std::vector<uint8_t> out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    // The cast to an unsigned byte keeps characters above 0x7F from becoming negative indices
    // where char is signed.
    const uint8_t hi = kHexDigitValues[static_cast<uint8_t>(hex[2 * i])];
    const uint8_t lo = kHexDigitValues[static_cast<uint8_t>(hex[2 * i + 1])];
    // Two valid digits never combine to more than 0xF, while 0xFF from either side does, so one
    // test covers both.
    if ((hi | lo) > 0xF) {  // not two hexadecimal digits
      out.resize(i);
      break;
    }
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

}  // namespace t3di
