/*
 * Turns a parsed glTF scene into model records: levels with parts, vertices and strips, plus
 * materials, textures, lights, user points and collision. import_geometry sets up a Builder, which
 * holds the state the steps share, makes the joint parts of a skinned model, then lets Walk go
 * down the node tree. Each mesh primitive passes through read_vertices, material_for and
 * add_strips, in that order. Strips wait per part in Walk until the tree is done, and are then
 * laid out part by part. A broken limit goes into Builder::error and ends the walk, while lesser
 * losses become notes. With a guide model, the levels and parts come from it and only geometry is
 * read.
 */
#include "gltf/geometry_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <stb_image.h>
#include <stb_image_write.h>

#include "gltf/collision_import.h"
#include "gltf/model_records_read.h"
#include "gltf/node_matrix.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/collision_compile.h"
#include "sceneexport/texture_files.h"

namespace t3di {
namespace {

using nlohmann::json;
using Matrix = NodeMatrix;

// Matrices are stored column by column, so the translation sits in elements 12, 13 and 14.
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The limit is per strip, not per model: a vertex names its bones by slot in the bone list of its
// own strip, so a mesh with more bones is cut into several strips.
constexpr size_t kMaxStripBones = 16;
// Strip indices are 16-bit and count from the strip's first vertex, so 65535 vertices take the
// numbers 0 to 65534.
constexpr size_t kMaxStripVertices = 65535;
// The strip's index count is kept in 16 bits as well. 65535 is divisible by three, so a full strip
// ends on a whole triangle, its 21845th.
constexpr size_t kMaxStripIndices = 65535;
// Bounds the level a name may ask for, so _LOD0 to _LOD7 are taken.
constexpr int kMaxLevels = 8;
// Bounds both the recursion down the tree and the walks up the parent links, so a looping or very
// deep file still ends.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxNameBytes = 15;      // model and user point names
constexpr size_t kMaxTextureName = 16;
constexpr size_t kMaxShaderTag = 32;
// 32768 * 65536 is 2^31, one more than an int32 can hold, so a coordinate has to stay below this
// value.
constexpr double kMaxFixedCoordinate = 32768.0;  // 16.16 in an int32
// A 3DI file holds at most this many bytes of chunks under its root.
constexpr uint64_t kMaxModelBytes = 0xFFFFFF;

// A full matrix wins over separate translation, rotation and scale. A property whose array has an
// unexpected length, which includes one left out, takes its neutral value.
Matrix local_matrix(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    Matrix m;
    for (size_t i = 0; i < 16; ++i) m[i] = n.matrix[i];
    return m;
  }
  const double x = n.rotation.size() == 4 ? n.rotation[0] : 0, y = n.rotation.size() == 4 ? n.rotation[1] : 0,
               z = n.rotation.size() == 4 ? n.rotation[2] : 0, w = n.rotation.size() == 4 ? n.rotation[3] : 1;
  const double sx = n.scale.size() == 3 ? n.scale[0] : 1, sy = n.scale.size() == 3 ? n.scale[1] : 1,
               sz = n.scale.size() == 3 ? n.scale[2] : 1;
  // Each row written here is one column of the matrix, and the scale multiplies whole columns, so
  // a point is scaled first, then rotated, then moved. A quarter turn about Y, (0, 0.7071, 0,
  // 0.7071), gives the first column (0, 0, -1): the X axis turns to -Z.
  Matrix m{(1 - 2 * (y * y + z * z)) * sx, (2 * (x * y + w * z)) * sx, (2 * (x * z - w * y)) * sx, 0,
           (2 * (x * y - w * z)) * sy, (1 - 2 * (x * x + z * z)) * sy, (2 * (y * z + w * x)) * sy, 0,
           (2 * (x * z + w * y)) * sz, (2 * (y * z - w * x)) * sz, (1 - 2 * (x * x + y * y)) * sz, 0,
           0, 0, 0, 1};
  if (n.translation.size() == 3) m[12] = n.translation[0], m[13] = n.translation[1], m[14] = n.translation[2];
  return m;
}

// Looks at the upper 3x3 alone and allows 1e-9 of round-off, so composed matrices that come back
// to no rotation and no scale still pass. visit uses it to decide whether baking has to be noted.
bool is_translation_only(const Matrix& m) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (std::fabs(m[static_cast<size_t>(c * 4 + r)] - (c == r ? 1.0 : 0.0)) > 1e-9) return false;
  return true;
}

// Reads three floats from p, so the caller has to point at a whole position.
std::array<double, 3> transform_point(const Matrix& m, const float* p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Normals go through the inverse transpose; for the rotations and scales
// of a node tree the cofactor matrix gives the same direction.
std::array<double, 3> transform_normal(const Matrix& m, const float* n) {
  // The letters name the upper 3x3 row by row, although the matrix is stored by column.
  const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  // With scale (2, 1, 1) the cofactors are the diagonal (1, 2, 2). A normal (1, 1, 0) becomes (1,
  // 2, 0), still at right angles to the surface direction (1, -1, 0), which becomes (2, -1, 0).
  // Multiplying the normal by the node matrix itself would lose that.
  const double cof[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g, -(b * i - c * h), a * i - c * g,
                         -(a * h - b * g), b * f - c * e, -(a * f - c * d), a * e - b * d};
  std::array<double, 3> out{cof[0] * n[0] + cof[1] * n[1] + cof[2] * n[2], cof[3] * n[0] + cof[4] * n[1] + cof[5] * n[2],
                            cof[6] * n[0] + cof[7] * n[1] + cof[8] * n[2]};
  const double len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  // A zero or non-finite length is left undivided, so a zero normal stays zero and does not turn
  // into NaN.
  if (len > 1e-12 && std::isfinite(len)) for (double& v : out) v /= len;
  return out;
}

// glTF (x, y, z) is model (-x, y, z). Round-off of a baked rotation
// (1e-16 where a quarter turn gives zero) is taken as zero.
std::array<float, 3> model_point(const std::array<double, 3>& g) {
  // The test also turns the -0.0 that negating a zero x gives into a plain 0.
  auto clean = [](double v) { return float_from_double(std::fabs(v) < 1e-12 ? 0.0 : v); };
  return {clean(-g[0]), clean(g[1]), clean(g[2])};
}

// The level a "_LOD<n>" suffix names, or -1.
int lod_suffix(const std::string& name) {
  // The last "_lod" counts, in either case, and one or two digits have to follow to the end of the
  // name. For "Hull_LOD2" the match is at 4 and the tail is 5 characters long, which gives level
  // 2; a longer number fails the length test before it is parsed.
  const size_t at = ascii_lower(name).rfind("_lod");
  if (at == std::string::npos || at + 4 >= name.size() || name.size() - at > 6) return -1;
  int n = 0;
  for (size_t i = at + 4; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  // Two digits can reach 99, so the value is checked here; "_LOD12" counts as no suffix.
  return n < kMaxLevels ? n : -1;
}

bool starts_with_ci(const std::string& s, const char* prefix) {
  const std::string p = prefix;
  // The name has to be longer than the prefix, so a bare "COL_" does not match and user_point has
  // at least one character left after it cuts the prefix off.
  return s.size() > p.size() && ascii_lower(s.substr(0, p.size())) == ascii_lower(p);
}

// The state one import shares among its steps. import_geometry fills it by position, so a field
// added or moved here needs the same change in that initialiser. The input and the result are held
// by reference and must outlive it.
struct Builder {
  const tinygltf::Model& gltf;
  GeometryImport& out;
  bool skinned = false;
  bool guided = false;  // the levels, parts and materials come from our extras
  // add_strips looks joints up here when it closes a strip. A guided import refills it for each
  // skinned mesh node, because the skins differ by level.
  std::vector<int> joint_part;                       // skin joint -> part (skinned)
  // Stays empty unless add_joint_parts fills it for a skinned import without a guide, so visit
  // checks its size before indexing.
  std::vector<int> node_part;                        // node -> the part of its joint, or -1 (skinned)
  // The blend flag is in the key because the shader tag chosen for a material depends on it. A
  // primitive without a material has the key -1.
  std::map<std::pair<int, bool>, uint32_t> material_of;  // (glTF material, blend) -> 3DI material
  // Serves two ends: an image used by several textures is written once, and the names in it are
  // the ones embedded_file_name treats as taken.
  std::map<int, std::string> image_files;            // glTF image -> the PNG written for it
  std::set<std::string> noted;
  // Most setters test that it is empty first, so the earliest limit is the one reported. visit
  // returns at once when it is set.
  std::string error;  // the limit that stopped the import
  CollisionImport collision;

  // Equal texts are reported once, so callers may note the same loss for each primitive or node
  // they meet.
  void note(const std::string& message) {
    if (noted.insert(message).second) out.notes.push_back(message);
  }
  // Creates every level up to l, so asking for level 2 of an empty model makes levels 0, 1 and 2.
  // Growing the list moves its elements, so a returned reference is good only until a call that
  // adds a level.
  ModelLod& level(int l) {
    while (out.model.lods.size() <= static_cast<size_t>(l)) {
      out.model.lods.emplace_back();
      // Level 0 has to hold its joint parts before a further level is made, since the parts are
      // copied at this moment.
      ModelLod& lod = out.model.lods.back();
      // A skinned model's levels share the joints.
      if (skinned && out.model.lods.size() > 1) lod.parts = out.model.lods[0].parts;
      lod.type = "gnrc";
      lod.vertex_flags = skinned ? kVertexSkinned : 0;
    }
    return out.model.lods[static_cast<size_t>(l)];
  }
};

// The name of an embedded image's PNG: the image's name, cut to fit a
// texture name (a note) and made unique among the images written.
std::string embedded_file_name(Builder& b, int source, const std::string& name) {
  // The name has to fit 16 characters with its extension, so 12 are left for the stem:
  // "metal_plate_dark" becomes "metal_plate_.png".
  std::string stem = name.empty() ? "image" + std::to_string(source) : name;
  for (char& c : stem)
    if (c == '/' || c == '\\' || c == ':' || c == '"' || static_cast<unsigned char>(c) < 0x20) c = '_';
  const size_t room = kMaxTextureName - 4;  // ".png"
  auto taken = [&](const std::string& file) {
    return std::any_of(b.image_files.begin(), b.image_files.end(), [&](const auto& f) { return f.second == file; });
  };
  std::string file = stem.substr(0, room) + ".png";
  // The counter takes its room from the stem, so the name keeps within the limit: if
  // "metal_plate_.png" is taken, the next try is "metal_plat_1.png", again 16 characters.
  for (int k = 1; taken(file); ++k) {
    std::string tail = "_";
    tail += std::to_string(k);
    file = stem.substr(0, room - tail.size()) + tail + ".png";
  }
  if (file != stem + ".png")
    b.note("image " + stem + " is written as " + file +
           (stem.size() > room ? " (a texture name holds 16 characters)" : " (another image takes its name)"));
  return file;
}

// Follows texture to image with a range check on both indices. An empty result means the material
// does without this texture; it is not an error by itself.
std::string image_file_name(Builder& b, int texture, const std::string& material) {
  if (texture < 0 || static_cast<size_t>(texture) >= b.gltf.textures.size()) return "";
  const int source = b.gltf.textures[static_cast<size_t>(texture)].source;
  if (source < 0 || static_cast<size_t>(source) >= b.gltf.images.size()) return "";
  const tinygltf::Image& image = b.gltf.images[static_cast<size_t>(source)];
  // Only the last path component of an external file is kept, so "textures/hull.png" becomes
  // "hull.png". A data: URI holds the image itself and is handled as embedded.
  if (!image.uri.empty() && image.uri.compare(0, 5, "data:") != 0) {
    // The file beside the input is what the texture name finds.
    const std::string file = std::filesystem::path(image.uri).filename().string();
    // An embedded image can be renamed as it is written, but a file on disk keeps its name. A cut
    // name would not find it, so this stops the import instead of leaving a note.
    if (file.size() > kMaxTextureName && b.error.empty())
      b.error = "material " + material + ": texture file " + file +
                " exceeds 16 characters (a texture name holds 16; rename the file)";
    return file;
  }
  // Embedded: written as a PNG beside the output, named after the image.
  const auto known = b.image_files.find(source);
  if (known != b.image_files.end()) return known->second;
  const std::string name = embedded_file_name(b, source, image.name);
  const std::string stem = image.name.empty() ? "image" + std::to_string(source) : image.name;
  std::vector<uint8_t> bytes;
  if (!image_bytes(b.gltf, source, bytes)) {
    b.note("image " + stem + " cannot be read (texture left out)");
    return "";
  }
  // Bytes that begin as a PNG are passed on unchanged; other formats are decoded and encoded again
  // below.
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  if (bytes.size() < 4 || !std::equal(kPng, kPng + 4, bytes.begin())) {
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the source has, which is why the encoder below can rely
    // on four channels and a row of w * 4 bytes. The pixels belong to stb and are freed once they
    // are encoded.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) {
      b.note("image " + stem + " cannot be decoded (texture left out)");
      return "";
    }
    std::vector<uint8_t> png;
    // The callback appends to the vector, so the output is whole however many pieces the encoder
    // hands over.
    const int written = stbi_write_png_to_func(
        [](void* context, void* data, int size) {
          auto* to = static_cast<std::vector<uint8_t>*>(context);
          to->insert(to->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, w, h, 4, pixels, w * 4);
    stbi_image_free(pixels);
    if (written == 0) return "";
    bytes = std::move(png);
  }
  // Recorded only after the bytes are ready, so an image that failed does not hold a name.
  b.image_files.emplace(source, name);
  b.out.images.push_back({name, std::move(bytes)});
  return name;
}

// Blending wins over a normal map: a blended material gets the plain skinned tag or FF_ST_AB even
// when it has one.
const char* material_tag_impl(bool skinned, bool blend, bool normal_map) {
  if (skinned) return normal_map && !blend ? "VS_SKBUMPDIFFOBJ" : "VS_SKBASIC";
  if (blend) return "FF_ST_AB";
  return normal_map ? "VS_DOT3DIFF" : "FF_ST_OP";
}

// Returns an index into the model's materials, adding a record the first time a pair of material
// and blend is met.
uint32_t material_for(Builder& b, int gltf_material, bool blend) {
  const auto key = std::make_pair(gltf_material, blend);
  const auto found = b.material_of.find(key);
  if (found != b.material_of.end()) return found->second;
  // The model already holds the guide's materials here, so the index in the extras points straight
  // at one. An absent or out-of-range index falls through and a new material is built.
  if (b.guided && gltf_material >= 0 && static_cast<size_t>(gltf_material) < b.gltf.materials.size()) {
    const json extras = t3di_extras_of(b.gltf.materials[static_cast<size_t>(gltf_material)].extras_json_string);
    const int64_t m = json_int(extras, "material", -1);
    if (m >= 0 && static_cast<uint64_t>(m) < b.out.model.materials.size()) {
      b.material_of.emplace(key, static_cast<uint32_t>(m));
      return static_cast<uint32_t>(m);
    }
  }
  Material m;
  // The record is pushed at the end further down, so its index is the present count. Nothing may
  // be added to the list in between.
  m.index = static_cast<int32_t>(b.out.model.materials.size());
  bool normal_map = false;
  if (gltf_material >= 0 && static_cast<size_t>(gltf_material) < b.gltf.materials.size()) {
    const tinygltf::Material& g = b.gltf.materials[static_cast<size_t>(gltf_material)];
    const json extras = t3di_extras_of(g.extras_json_string);
    const std::string base = image_file_name(b, g.pbrMetallicRoughness.baseColorTexture.index, g.name);
    const std::string normal = image_file_name(b, g.normalTexture.index, g.name);
    // Depends on the image having been found, not on the material naming one, so an unreadable
    // normal map gives the tag and layout of a material without it.
    normal_map = !normal.empty();
    const std::string tag = json_text(json_at(extras, "shader"));
    if (tag.size() > kMaxShaderTag && b.error.empty())
      b.error = "material " + g.name + ": shader tag " + tag + " exceeds 32 characters";
    // A shader named in the extras wins over the tag worked out from the material.
    m.shader = tag.empty() ? material_tag_impl(b.skinned, blend, normal_map) : tag;
    // Slots are filled without gaps: a material with only a normal map has it in slot 0 and a
    // count of 1.
    size_t slot = 0;
    if (!base.empty()) m.textures[slot++] = {base, static_cast<uint8_t>(normal_map ? 1 : 0), 0, 0, 0};
    if (normal_map) m.textures[slot++] = {normal, 2, 0, 0, 0};
    m.texture_count = static_cast<uint32_t>(slot);
    const auto& factor = g.pbrMetallicRoughness.baseColorFactor;
    if (factor.size() == 4)
      m.reflect = {float_from_double(factor[0]), float_from_double(factor[1]), float_from_double(factor[2]),
                   float_from_double(factor[3])};
    for (const auto& [name, texture] : {std::pair<const char*, int>{"emissive", g.emissiveTexture.index},
                                        {"occlusion", g.occlusionTexture.index},
                                        {"metallic-roughness", g.pbrMetallicRoughness.metallicRoughnessTexture.index}})
      if (texture >= 0) b.note("material " + g.name + ": the " + name + " texture is skipped");
  } else {
    m.shader = material_tag_impl(b.skinned, blend, false);
  }
  // add_mesh calls this function before add_strips, so the vertices of this primitive are already
  // stamped with the wider layout.
  if (normal_map) for (auto& lod : b.out.model.lods) lod.vertex_flags |= kVertexTangentFrame;
  b.out.model.materials.push_back(m);
  b.material_of.emplace(key, static_cast<uint32_t>(m.index));
  return static_cast<uint32_t>(m.index);
}

// A primitive's positions (x, y, z each) and its triangle-list indices (its
// own, or 0, 1, 2, ... when it has none), every index naming a position;
// false when they cannot be read.
bool read_positions_and_indices(const tinygltf::Model& gltf, const tinygltf::Primitive& p, std::vector<float>& pos,
                                std::vector<uint32_t>& indices) {
  const auto position = p.attributes.find("POSITION");
  if (position == p.attributes.end() || !read_float_accessor(gltf, position->second, 3, pos)) return false;
  // Three floats make one position, and n is the bound the indices are checked against.
  const size_t n = pos.size() / 3;
  if (p.indices >= 0) {
    if (!read_uint_accessor(gltf, p.indices, 1, indices)) return false;
  } else {
    // Without indices, positions are taken three by three and an incomplete last triangle is
    // dropped: 8 positions give 6 indices.
    indices.resize(n - n % 3);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i);
  }
  // add_strips, the computed normals and the collision triangles index by these values without a
  // check of their own, so one index out of range rejects the whole primitive.
  return std::all_of(indices.begin(), indices.end(), [n](uint32_t i) { return i < n; });
}

// One primitive's vertices in the model frame.
struct Vertices {
  // The three lists run in parallel, one entry per vertex. Joints and weights stay empty in a
  // model that is not skinned.
  std::vector<RenderVertex> v;
  std::vector<std::array<uint32_t, 4>> joints;  // glTF joints (skinned)
  std::vector<std::array<float, 4>> weights;
};

// Returns false when an attribute that is present cannot be read or has a different count from the
// positions; the caller then skips the primitive. A missing normal, texture coordinate or joint
// set is filled in instead.
bool read_vertices(Builder& b, const tinygltf::Primitive& p, const Matrix& world, const std::string& mesh_name,
                   Vertices& out, std::vector<uint32_t>& indices) {
  auto attribute = [&](const char* name) {
    const auto f = p.attributes.find(name);
    return f == p.attributes.end() ? -1 : f->second;
  };
  std::vector<float> pos, nrm, uv0, uv1, w;
  std::vector<uint32_t> j;
  if (!read_positions_and_indices(b.gltf, p, pos, indices)) return false;
  const size_t n = pos.size() / 3;
  const bool has_normals = attribute("NORMAL") >= 0;
  if (has_normals && (!read_float_accessor(b.gltf, attribute("NORMAL"), 3, nrm) || nrm.size() != n * 3)) return false;
  if (!has_normals) b.note("mesh " + mesh_name + " has no normals (computed)");
  if (attribute("TEXCOORD_0") < 0) b.note("mesh " + mesh_name + " has no texture coordinates (zero)");
  else if (!read_float_accessor(b.gltf, attribute("TEXCOORD_0"), 2, uv0) || uv0.size() != n * 2) return false;
  if (attribute("TEXCOORD_1") >= 0 && (!read_float_accessor(b.gltf, attribute("TEXCOORD_1"), 2, uv1) || uv1.size() != n * 2))
    return false;
  if (attribute("TEXCOORD_2") >= 0) b.note("mesh " + mesh_name + ": texture coordinate sets past the second are skipped");
  if (!p.targets.empty()) b.note("mesh " + mesh_name + ": morph targets are skipped");
  // Joints and weights are needed as a pair with four values per vertex each, so joints without
  // matching weights fail the primitive.
  if (b.skinned && attribute("JOINTS_0") >= 0) {
    if (!read_float_accessor(b.gltf, attribute("WEIGHTS_0"), 4, w) || w.size() != n * 4) return false;
    if (!read_uint_accessor(b.gltf, attribute("JOINTS_0"), 4, j) || j.size() != n * 4) return false;
  }
  // glTF ignores the transform of a node that carries a skinned mesh, as the joints place it.
  // Applying the node's matrix here would move the vertices twice.
  const Matrix& m = b.skinned ? kIdentity : world;
  out.v.resize(n);
  for (size_t i = 0; i < n; ++i) {
    RenderVertex& v = out.v[i];
    v.position = model_point(transform_point(m, &pos[i * 3]));
    // The normal takes the same mirrored x as the position, or the lighting would be reversed
    // along that axis.
    if (has_normals) v.normal = model_point(transform_normal(m, &nrm[i * 3]));
    if (!uv0.empty()) v.uv0 = {uv0[i * 2], uv0[i * 2 + 1]};
    // A mesh with one texture coordinate set has it in both, so a reader of the second set finds
    // usable values.
    v.uv1 = uv1.empty() ? v.uv0 : std::array<float, 2>{uv1[i * 2], uv1[i * 2 + 1]};
  }
  if (!has_normals) {
    // Area-weighted face normals, in the model frame (corners a c b face
    // outward there, as the axis change is a reflection).
    std::vector<std::array<double, 3>> sum(n, {0, 0, 0});
    // For glTF corners (0,0,0), (1,0,0), (0,1,0), the model corners are (0,0,0), (-1,0,0),
    // (0,1,0). Taking the third before the second gives edges (0,1,0) and (-1,0,0), whose cross
    // product is (0,0,1), the same side glTF calls outward.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
      const auto& a = out.v[indices[t]].position;
      const auto& bp = out.v[indices[t + 2]].position;
      const auto& c = out.v[indices[t + 1]].position;
      const double ux = bp[0] - a[0], uy = bp[1] - a[1], uz = bp[2] - a[2];
      const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
      const std::array<double, 3> f{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
      // The cross product is as long as twice the triangle's area, so adding it before normalising
      // is what weights large faces more.
      for (size_t k = 0; k < 3; ++k)
        for (size_t d = 0; d < 3; ++d) sum[indices[t + k]][d] += f[d];
    }
    for (size_t i = 0; i < n; ++i) {
      const double len = std::sqrt(sum[i][0] * sum[i][0] + sum[i][1] * sum[i][1] + sum[i][2] * sum[i][2]);
      // A vertex that no triangle uses, or whose faces cancel out, gets +Z so that nothing is
      // divided by zero.
      out.v[i].normal = len > 1e-20 ? std::array<float, 3>{static_cast<float>(sum[i][0] / len),
                                                           static_cast<float>(sum[i][1] / len),
                                                           static_cast<float>(sum[i][2] / len)}
                                    : std::array<float, 3>{0, 0, 1};
    }
  }
  // The defaults tie each vertex fully to joint 0, which is what a mesh without joint data inside
  // a skinned model gets.
  if (b.skinned) {
    out.joints.assign(n, {0, 0, 0, 0});
    out.weights.assign(n, {1, 0, 0, 0});
    for (size_t i = 0; i < n && !j.empty(); ++i) {
      for (size_t k = 0; k < 4; ++k) {
        out.joints[i][k] = j[i * 4 + k];
        out.weights[i][k] = w[i * 4 + k];
      }
    }
  }
  return true;
}

// Cuts a primitive's triangles into strips within the format's limits and
// adds them to the level, owned by `part`.
void add_strips(Builder& b, ModelLod& lod, std::vector<std::vector<Strip>>& part_strips, size_t part,
                uint32_t material, bool blend, const Vertices& vertices, const std::vector<uint32_t>& indices,
                bool& dropped_weights) {
  // The first corner of the next triangle. It carries over from strip to strip, so the next strip
  // goes on where the last one stopped.
  size_t t = 0;
  // Primitive vertex -> window vertex of the strip being filled; entries
  // of a finished strip are reset through `used`.
  std::vector<uint32_t> window(vertices.v.size(), UINT32_MAX);
  // Primitive vertices in the order the strip took them; its size is the next free index within
  // the strip.
  std::vector<uint32_t> used;
  while (t + 2 < indices.size()) {
    // Only entries the last strip touched are reset. Clearing the whole window for each strip
    // would cost the full vertex count every time.
    for (uint32_t i : used) window[i] = UINT32_MAX;
    used.clear();
    Strip strip;
    strip.material = material;
    // Both starts are taken before anything is appended. A strip's vertices and indices then lie
    // in one unbroken run of the level's lists.
    strip.vertex_start = static_cast<uint32_t>(lod.vertices.size());
    strip.index_start = static_cast<uint32_t>(lod.indices.size());
    std::vector<uint32_t> bones;
    for (; t + 2 < indices.size(); t += 3) {
      // This first pass only counts what the triangle would add and changes nothing, so a triangle
      // that does not fit can be left whole for the next strip.
      size_t new_vertices = 0;
      std::vector<uint32_t> new_bones;
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t i = indices[t + k];
        // A vertex the strip already has, or one repeated within the triangle, costs nothing more
        // and is not counted again.
        if (window[i] != UINT32_MAX || (k > 0 && indices[t] == i) || (k > 1 && indices[t + 1] == i)) continue;
        ++new_vertices;
        if (!b.skinned) continue;
        for (size_t s = 0; s < 4; ++s) {
          if (vertices.weights[i][s] <= 0) continue;
          // The value is still the skin's joint index; it becomes a part only when the strip is
          // closed.
          const uint32_t part_of_joint = vertices.joints[i][s];
          if (std::find(bones.begin(), bones.end(), part_of_joint) == bones.end() &&
              std::find(new_bones.begin(), new_bones.end(), part_of_joint) == new_bones.end())
            new_bones.push_back(part_of_joint);
        }
      }
      // Example: a strip with 15 bones and a triangle that brings two new ones would need 17, so
      // the strip ends here and the triangle opens the next.
      if (used.size() + new_vertices > kMaxStripVertices || size_t{strip.index_count} + 3 > kMaxStripIndices ||
          bones.size() + new_bones.size() > kMaxStripBones) {
        if (strip.index_count == 0) ++t;  // a triangle that alone breaks the limits
        break;
      }
      // Has to come before the corners are written, as they look up their slots in this list.
      // Bones are only appended, so slots given out earlier stay valid.
      bones.insert(bones.end(), new_bones.begin(), new_bones.end());
      uint32_t corner[3];
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t i = indices[t + k];
        if (window[i] == UINT32_MAX) {
          window[i] = static_cast<uint32_t>(used.size());
          used.push_back(i);
          RenderVertex v = vertices.v[i];
          if (b.skinned) {
            // The three largest weights, renormalised.
            std::array<size_t, 4> order{0, 1, 2, 3};
            // Example: weights 0.4, 0.3, 0.2 and 0.1 lose the 0.1. The rest sum to 0.9 and become
            // about 0.444, 0.333 and 0.222, so the vertex still has a full weight of 1.
            std::sort(order.begin(), order.end(),
                      [&](size_t x, size_t y) { return vertices.weights[i][x] > vertices.weights[i][y]; });
            if (vertices.weights[i][order[3]] > 0) dropped_weights = true;
            double sum = 0;
            for (size_t k2 = 0; k2 < 3; ++k2) sum += std::max(0.0f, vertices.weights[i][order[k2]]);
            for (size_t k2 = 0; k2 < 3; ++k2) {
              const float weight = std::max(0.0f, vertices.weights[i][order[k2]]);
              // When no weight is positive, the vertex goes fully to slot 0 instead of dividing by
              // zero.
              v.weights[k2] = sum > 0 ? static_cast<float>(weight / sum) : (k2 == 0 ? 1.0f : 0.0f);
              const auto slot = std::find(bones.begin(), bones.end(), vertices.joints[i][order[k2]]);
              v.bone_slots[k2] = weight > 0 && slot != bones.end() ? static_cast<uint8_t>(slot - bones.begin()) : 0;
            }
          }
          v.layout_flags = lod.vertex_flags;
          lod.vertices.push_back(v);
        }
        corner[k] = window[i];
      }
      // Reversed corners: the axis change is a reflection.
      for (uint32_t c : {corner[0], corner[2], corner[1]}) lod.indices.push_back(static_cast<uint16_t>(c));
      strip.index_count = static_cast<uint16_t>(strip.index_count + 3);
    }
    if (strip.index_count == 0) continue;
    strip.triangle_count = static_cast<uint16_t>(strip.index_count / 3);
    strip.vertex_count = static_cast<uint32_t>(used.size());
    if (b.skinned) {
      // A strip in which no vertex has a positive weight would have no bones, yet its vertices
      // point at slot 0, so joint 0 is put there.
      if (bones.empty()) bones.push_back(0);
      strip.bone_count = static_cast<uint32_t>(bones.size());
      // Here joints become parts. A joint index past the skin's list is taken as part 0.
      for (size_t k = 0; k < bones.size(); ++k)
        strip.bones[k] = static_cast<uint8_t>(bones[k] < b.joint_part.size() ? b.joint_part[bones[k]] : 0);
    }
    part_strips[part].push_back(strip);
    // Bit 31 of the strip's primitive field is borrowed as a mark. import_geometry sorts the
    // strips by it and sets the field back to 0, so the mark does not reach the finished model.
    if (blend) part_strips[part].back().primitive = 1u << 31;  // alpha run marker, cleared below
  }
}

// Our skins' joints are our part nodes: their extras name the part. Each
// level has a skin of its own.
void guided_joint_parts(Builder& b, const tinygltf::Skin& skin) {
  // Replaces the previous skin's list, so it has to run before the mesh that uses this skin is
  // added.
  b.joint_part.clear();
  for (int node : skin.joints) {
    const json e = node >= 0 && static_cast<size_t>(node) < b.gltf.nodes.size()
                       ? t3di_extras_of(b.gltf.nodes[static_cast<size_t>(node)].extras_json_string)
                       : json();
    // A joint without a readable part number still gets an entry, 0, because the list is indexed
    // by the joint's place in the skin.
    b.joint_part.push_back(static_cast<int>(std::clamp<int64_t>(json_int(e, "part", 0), 0, 255)));
  }
}

// The outer list is indexed like the level's parts, and import_geometry resizes it to their number
// before it reads it.
struct LevelParts {
  std::vector<std::vector<Strip>> strips;  // per part
};

// How a node's name makes it collision.
enum class CollisionRole { kNone, kMesh, kVolume };

// visit asks this before it looks at the mesh, so a node with either prefix gives collision and is
// not drawn.
CollisionRole collision_role(const std::string& name) {
  if (starts_with_ci(name, "COL_")) return CollisionRole::kMesh;
  if (starts_with_ci(name, "CVX_")) return CollisionRole::kVolume;
  return CollisionRole::kNone;
}

std::string format_excess(double excess) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", excess);
  return text;
}

// An unnamed node is named by its index, so that a message can still point at it.
std::string node_label(const tinygltf::Node& node, int index) {
  return node.name.empty() ? "node #" + std::to_string(index) : "node " + node.name;
}

// The triangles of a mesh in mission axes, the frame of collision data:
// glTF (x, y, z) is mission (z, x, y). The change is a rotation, so a
// triangle that winds counter-clockwise seen from outside keeps its corners
// and (P1 - P0) x (P2 - P0) points out.
void collision_triangles(Builder& b, const tinygltf::Mesh& mesh, const Matrix& world, std::vector<MissionPoint>& points,
                         std::vector<MissionTriangle>& triangles) {
  for (const auto& p : mesh.primitives) {
    // A mode of -1 is a primitive that names none, for which glTF's default is a triangle list.
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) {
      b.note("mesh " + mesh.name + ": primitives other than triangle lists are skipped");
      continue;
    }
    std::vector<float> pos;
    std::vector<uint32_t> indices;
    if (!read_positions_and_indices(b.gltf, p, pos, indices)) {
      b.note("mesh " + mesh.name + ": a primitive that cannot be read is skipped");
      continue;
    }
    const size_t n = pos.size() / 3;
    // Points of several primitives share one list, so each primitive's indices are shifted by the
    // number of points before it.
    const auto base = static_cast<uint32_t>(points.size());
    for (size_t i = 0; i < n; ++i) {
      const auto g = transform_point(world, &pos[i * 3]);
      // A glTF point (1, 2, 3) becomes (3, 1, 2). The node's transform is already applied, so
      // collision data is in the model's frame, not the node's.
      points.push_back({g[2], g[0], g[1]});
    }
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
      triangles.push_back({base + indices[t], base + indices[t + 1], base + indices[t + 2]});
  }
}

// Goes down the node tree depth first and hands each node to the step its name and content call
// for. Level, parent part and collision section travel as arguments, so a change made at one node
// reaches its subtree and not its siblings.
struct Walk {
  Builder& b;
  // Strips wait here because a level's strip list has to keep each part's strips together, while
  // the walk may meet them in another order.
  std::map<int, LevelParts> levels;
  bool baked_noted = false;
  // Counted over the whole model, across levels and nodes, as the limit is per model.
  size_t sitex_seats = 0;

  // The part of level 0 that lights, user points and collision under a
  // node follow: the part it hangs under in level 0, else part 0.
  static int32_t model_part(int level, int part) { return level == 0 && part > 0 ? part : 0; }

  // Returns the new part's index in its level. The part and its strip list are appended together,
  // which keeps the two lists in step.
  size_t add_part(int level, int parent_part, const Matrix& world, const std::string& label) {
    ModelLod& lod = b.level(level);
    if (lod.parts.size() >= kMaxLodParts && b.error.empty())
      b.error = label + " would be part 256 of lod " + std::to_string(level) + " (a level holds at most 255 parts)";
    MeshPart part;
    part.parent = parent_part;
    // Only the node's position is kept on the part. Rotation and scale are in the vertices, which
    // are stored in the model frame.
    part.abs_position = model_point({world[12], world[13], world[14]});
    lod.parts.push_back(part);
    levels[level].strips.emplace_back();
    return lod.parts.size() - 1;
  }

  // Puts every readable triangle primitive of the mesh on the one part. A primitive that cannot be
  // used is skipped with a note and the others still go in.
  void add_mesh(int level, size_t part, int mesh_index, const Matrix& world) {
    const tinygltf::Mesh& mesh = b.gltf.meshes[static_cast<size_t>(mesh_index)];
    ModelLod& lod = b.level(level);
    auto& part_strips = levels[level].strips;
    // Parts that come from the guide or from joints were not made by add_part, so their strip
    // lists may not exist yet.
    if (part_strips.size() <= part) part_strips.resize(part + 1);
    bool dropped_weights = false;
    for (const auto& p : mesh.primitives) {
      if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) {
        b.note("mesh " + mesh.name + ": primitives other than triangle lists are skipped");
        continue;
      }
      Vertices vertices;
      std::vector<uint32_t> indices;
      if (!read_vertices(b, p, world, mesh.name, vertices, indices)) {
        b.note("mesh " + mesh.name + ": a primitive that cannot be read is skipped");
        continue;
      }
      // Only BLEND counts; a masked material goes into the opaque run.
      bool blend = false;
      if (p.material >= 0 && static_cast<size_t>(p.material) < b.gltf.materials.size())
        blend = b.gltf.materials[static_cast<size_t>(p.material)].alphaMode == "BLEND";
      // Comes before add_strips because a normal map changes the level's vertex flags, which
      // add_strips copies into each vertex.
      const uint32_t material = material_for(b, p.material, blend);
      add_strips(b, lod, levels[level].strips, part, material, blend, vertices, indices, dropped_weights);
    }
    if (dropped_weights) b.note("mesh " + mesh.name + ": weights past the three largest are dropped (renormalised)");
    check_size("mesh " + mesh.name);
  }

  // The bytes the levels' vertices and indices take in the file: a part of
  // what it holds, so past the limit the model cannot be written.
  void check_size(const std::string& label) {
    // Counts in 64 bits so that large meshes cannot wrap the sum. Two bytes an index means that
    // 8388608 indices alone make 16777216, one past the limit.
    uint64_t bytes = 0;
    for (const ModelLod& lod : b.out.model.lods)
      bytes += lod.vertices.size() * uint64_t{vertex_size_for_layout(lod.vertex_flags)} + lod.indices.size() * 2;
    if (bytes > kMaxModelBytes && b.error.empty())
      b.error = label + ": the vertices and indices reach " + std::to_string(bytes) +
                " bytes (a 3DI file holds at most 16777215)";
  }

  // Does nothing for a node without a light or with an index that names none. The given part is
  // the one of level 0 that the light follows.
  void light(const tinygltf::Node& node, const Matrix& world, int part) {
    const auto ext = node.extensions.find("KHR_lights_punctual");
    if (ext == node.extensions.end() || !ext->second.Has("light")) return;
    const int index = ext->second.Get("light").IsInt() ? ext->second.Get("light").Get<int>() : -1;
    if (index < 0 || static_cast<size_t>(index) >= b.gltf.lights.size()) return;
    const tinygltf::Light& g = b.gltf.lights[static_cast<size_t>(index)];
    Light l;
    l.position = model_point({world[12], world[13], world[14]});
    l.part = static_cast<uint8_t>(part);
    // In glTF a light without a range reaches without limit; the record needs an end, so 10 is
    // used.
    l.atten_end = float_from_double(g.range > 0 ? g.range : 10.0);
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5, so 128. Values outside 0 to 1 are
    // clamped, and one that is not finite gives 255.
    auto byte = [](double c) -> uint8_t { return std::isfinite(c) ? static_cast<uint8_t>(std::clamp(c, 0.0, 1.0) * 255.0 + 0.5) : 255; };
    const double r = g.color.size() == 3 ? g.color[0] : 1, gr = g.color.size() == 3 ? g.color[1] : 1,
                 bl = g.color.size() == 3 ? g.color[2] : 1;
    // The bytes go in the order blue, green, red.
    l.colour_a = {byte(bl), byte(gr), byte(r), 0};
    l.colour_b = l.colour_a;
    l.cos_angle = 1.0f;
    l.direction = {0, -1, 0};  // a point light's, as build gives it: mission (0, 0, -1)
    if (g.type == "spot") {
      // A glTF spot shines along its node's -Z, so that axis is turned by the node and then
      // brought into the model frame.
      const float direction[3] = {0, 0, -1};
      Matrix rotation = world;
      rotation[12] = rotation[13] = rotation[14] = 0;
      l.direction = model_point(transform_normal(rotation, direction));
      const double cone = std::isfinite(g.spot.outerConeAngle) ? g.spot.outerConeAngle : 0.785398;
      // The cone angle is measured from the axis. Keeping it within 1 to 89 degrees leaves a
      // cosine above zero and a value that fits a byte.
      const double degrees = std::clamp(cone * 180.0 / 3.14159265358979323846, 1.0, 89.0);
      // Whole degrees only, cut down: 30.7 is stored as 30, while the cosine below keeps the
      // fraction.
      l.falloff = static_cast<uint8_t>(degrees);
      l.cos_angle = std::cos(static_cast<float>(degrees) * 0.017453289f);
    } else if (g.type != "point") {
      b.note("light " + g.name + ": " + g.type + " lights are taken as point lights");
    }
    b.out.model.lights.push_back(l);
  }

  void user_point(const tinygltf::Node& node, const std::string& label, const Matrix& world, int part) {
    // The two prefixes cannot be confused, as "UPS_" has an S where "UP_" has its underscore.
    const bool s_type = starts_with_ci(node.name, "UPS_");
    const std::string name = node.name.substr(s_type ? 4 : 3);
    UserPoint u;
    // Mission axes: x = glTF z, y = glTF x, z = glTF y, in 16.16.
    auto fixed = [](double v) { return static_cast<int32_t>(std::llround(std::clamp(v, -32767.0, 32767.0) * 65536.0)); };
    // Written as a negated comparison so that a NaN coordinate is refused as well.
    for (size_t k : {12, 13, 14})
      if (!(std::fabs(world[k]) < kMaxFixedCoordinate) && b.error.empty())
        b.error = label + ": a user point lies 32768 or more from the origin (16.16 position)";
    // Example: a node at glTF (1.5, 0, -2) lies at mission (-2, 1.5, 0), stored as -131072, 98304
    // and 0.
    u.position = {fixed(world[14]), fixed(world[12]), fixed(world[13])};
    u.direction = {fixed(world[10]), fixed(world[8]), fixed(world[9])};  // the node's +Z
    u.part = part;
    u.type = s_type ? kUserPointS : kUserPointG;
    u.name = name.substr(0, kMaxNameBytes);
    if (u.name.size() < name.size()) b.note("user point " + name + " is named " + u.name + " (15 characters at most)");
    // Tests the name after the cut, the one the model will carry.
    if (is_sitex_seat(u.name) && ++sitex_seats > kMaxSitexSeats && b.error.empty())
      b.error = label + ": a ninth sitex seat (a model holds at most 8)";
    b.out.model.user_points.push_back(u);
  }

  // A COL_ node's faces or a CVX_ node's volume, in `section` (the
  // section of the nearest COL_ ancestor, or -1). Returns the section the
  // node's children join.
  int collision(const tinygltf::Node& node, const std::string& label, CollisionRole role, const Matrix& world,
                int32_t part, int section) {
    // A COL_ node opens a section of its own even below another one, while a CVX_ node joins its
    // ancestor's section and opens one only when there is none.
    if (role == CollisionRole::kMesh || section < 0)
      section = static_cast<int>(collision_section(b.collision, part, role == CollisionRole::kMesh, label));
    // A COL_ node without a mesh is still useful: its section is returned for the CVX_ nodes below
    // it.
    if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= b.gltf.meshes.size()) {
      if (role == CollisionRole::kVolume) b.note(label + " has no mesh (no volume)");
      return section;
    }
    std::vector<MissionPoint> points;
    std::vector<MissionTriangle> triangles;
    collision_triangles(b, b.gltf.meshes[static_cast<size_t>(node.mesh)], world, points, triangles);
    std::string message;
    if (role == CollisionRole::kMesh) {
      int skipped = 0;
      if (!add_collision_faces(b.collision, static_cast<size_t>(section), label, points, triangles, skipped, message))
        b.error = message;
      if (skipped > 0) b.note(label + ": " + std::to_string(skipped) + " degenerate triangles are skipped");
    } else {
      // Being slightly out of convex is tolerated and more than that is only noted; the import
      // stops when the volume itself cannot be added.
      double excess = 0;
      if (!add_convex_volume(b.collision, static_cast<size_t>(section), label, points, triangles, excess, message))
        b.error = message;
      else if (excess > kConvexityTolerance)
        b.note(label + " is not convex: its vertices reach " + format_excess(excess) +
               " outside the solid its faces bound, which is all that collides");
    }
    return section;
  }

  // Shared by all the roots of a walk and sized at the first node, one flag per node.
  std::vector<bool> visited;

  // Each node once: a file may list a node as the child of several, or of
  // itself.
  // `section` is the collision section of the nearest COL_ ancestor, or -1.
  void visit(int node_index, const Matrix& parent_world, int level, int parent_part, int section, int depth) {
    if (node_index < 0 || static_cast<size_t>(node_index) >= b.gltf.nodes.size() || depth > kMaxDepth ||
        !b.error.empty())
      return;
    if (visited.empty()) visited.assign(b.gltf.nodes.size(), false);
    if (visited[static_cast<size_t>(node_index)]) return;
    visited[static_cast<size_t>(node_index)] = true;
    const tinygltf::Node& node = b.gltf.nodes[static_cast<size_t>(node_index)];
    const Matrix world = multiply(parent_world, local_matrix(node));
    // The level is inherited: below "Hull_LOD1" a node without a suffix goes to level 1 too, until
    // another suffix changes it.
    const int suffix = lod_suffix(node.name);
    if (suffix >= 0 && suffix != level) {
      level = suffix;
      parent_part = -1;  // parts hang on parts of their own level
    }
    // A node that makes no part hands its parent's part on, so empty grouping nodes leave no trace
    // in the part tree.
    int part = parent_part;
    if (b.guided) {
      // Our part meshes hold model-frame vertices; every other object's
      // records come from the extras.
      if (node.mesh >= 0 && static_cast<size_t>(node.mesh) < b.gltf.meshes.size()) {
        // Both numbers have to name a part the guide already has; a mesh without them adds
        // nothing, though its children are still visited.
        const json e = t3di_extras_of(b.gltf.meshes[static_cast<size_t>(node.mesh)].extras_json_string);
        const int64_t l = json_int(e, "lod", -1), p = json_int(e, "part", -1);
        if (node.skin >= 0 && static_cast<size_t>(node.skin) < b.gltf.skins.size())
          guided_joint_parts(b, b.gltf.skins[static_cast<size_t>(node.skin)]);
        if (l >= 0 && static_cast<uint64_t>(l) < b.out.model.lods.size() && p >= 0 &&
            static_cast<uint64_t>(p) < b.out.model.lods[static_cast<size_t>(l)].parts.size())
          add_mesh(static_cast<int>(l), static_cast<size_t>(p), node.mesh, kIdentity);
      }
      for (int child : node.children) visit(child, world, level, part, section, depth + 1);
      return;
    }
    const std::string label = node_label(node, node_index);
    // In a skinned model a joint's part is what hangs under it follows.
    if (static_cast<size_t>(node_index) < b.node_part.size() && b.node_part[static_cast<size_t>(node_index)] >= 0)
      part = b.node_part[static_cast<size_t>(node_index)];
    if (node.camera >= 0) b.note("camera " + node.name + " is skipped");
    const CollisionRole role = collision_role(node.name);
    if (role != CollisionRole::kNone) {
      // The children get the section returned here, which is how a volume finds the faces it
      // belongs with.
      section = collision(node, label, role, world, model_part(level, part), section);
    } else if (node.mesh >= 0 && static_cast<size_t>(node.mesh) < b.gltf.meshes.size()) {
      if (b.skinned) {
        if (node.skin < 0) b.note("mesh " + node.name + " outside the skin is taken as skinned to the root");
        // Strips of a skinned mesh are all owned by part 0; the bones listed in each strip tie the
        // vertices to the other parts.
        add_mesh(level, 0, node.mesh, world);
      } else {
        if (!is_translation_only(world) && !baked_noted) {
          b.note("node rotation and scale are baked into the vertices (parts carry positions only)");
          baked_noted = true;
        }
        // The new part also becomes the parent of the parts found below this node.
        part = static_cast<int>(add_part(level, parent_part, world, label));
        add_mesh(level, static_cast<size_t>(part), node.mesh, world);
      }
    } else if (starts_with_ci(node.name, "UP_") || starts_with_ci(node.name, "UPS_")) {
      user_point(node, label, world, model_part(level, part));
    }
    light(node, world, model_part(level, part));
    for (int child : node.children) visit(child, world, level, part, section, depth + 1);
  }
};

// Gives level 0 one part per joint of the skin. Runs before the walk, since later levels copy
// these parts and visit looks nodes up in node_part.
void add_joint_parts(Builder& b, const tinygltf::Skin& skin) {
  ModelLod& lod = b.level(0);
  std::vector<int> parent(b.gltf.nodes.size(), -1);
  for (size_t n = 0; n < b.gltf.nodes.size(); ++n)
    for (int c : b.gltf.nodes[n].children)
      if (c >= 0 && static_cast<size_t>(c) < parent.size() && parent[static_cast<size_t>(c)] < 0)
        parent[static_cast<size_t>(c)] = static_cast<int>(n);
  // Collects the ancestors from the node upward, then multiplies them from the top down, as a
  // parent's transform applies last to a point.
  auto world_of = [&](int n) {
    std::vector<int> chain;
    for (int k = n; k >= 0 && chain.size() < kMaxDepth; k = parent[static_cast<size_t>(k)]) chain.push_back(k);
    Matrix m = kIdentity;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) m = multiply(m, local_matrix(b.gltf.nodes[static_cast<size_t>(*it)]));
    return m;
  };
  if (b.guided) return guided_joint_parts(b, skin);
  if (skin.joints.size() > kMaxLodParts) {
    b.error = "skin " + skin.name + " has " + std::to_string(skin.joints.size()) +
              " joints (a level holds at most 255 parts)";
    return;
  }
  b.node_part.assign(b.gltf.nodes.size(), -1);
  for (size_t j = 0; j < skin.joints.size(); ++j) {
    const int node = skin.joints[j];
    if (node < 0 || static_cast<size_t>(node) >= b.gltf.nodes.size()) continue;
    b.node_part[static_cast<size_t>(node)] = static_cast<int>(lod.parts.size());
    b.joint_part.push_back(static_cast<int>(lod.parts.size()));
    MeshPart part;
    part.parent = -1;
    // The nearest ancestor that is a joint (a hostile file's parent links
    // may loop: the walk up is bounded).
    int steps = 0;
    for (int k = parent[static_cast<size_t>(node)]; k >= 0 && steps < kMaxDepth; k = parent[static_cast<size_t>(k)], ++steps) {
      if (b.node_part[static_cast<size_t>(k)] >= 0) {
        part.parent = b.node_part[static_cast<size_t>(k)];
        break;
      }
    }
    // The part's position comes from the node tree as it stands, not from the skin's inverse bind
    // matrices.
    const Matrix m = world_of(node);
    part.abs_position = model_point({m[12], m[13], m[14]});
    lod.parts.push_back(part);
  }
}

}  // namespace

const char* material_tag(bool skinned, bool blend, bool normal_map) {
  return material_tag_impl(skinned, blend, normal_map);
}

// Returns false with the reason in message when a limit was broken; out is then partly filled and
// not a usable model, though its notes remain. A null guide means that the levels, parts and
// materials are made from the glTF itself.
bool import_geometry(const GltfInput& input, GeometryImport& out, std::string& message, const Model* guide) {
  const tinygltf::Model& gltf = input.gltf;
  Builder b{gltf, out, false, guide != nullptr, {}, {}, {}, {}, {}, {}, {}};
  b.skinned = guide != nullptr ? guide->mesh_type == 2 : !gltf.skins.empty();
  Model& model = out.model;
  if (guide != nullptr) {
    // The guide's levels, parts and materials stay in place so that the numbers in the extras
    // still name them. Geometry and strip counts are cleared because the walk builds them anew.
    model = *guide;
    for (auto& lod : model.lods) {
      lod.vertices.clear();
      lod.indices.clear();
      lod.strips.clear();
      for (auto& part : lod.parts) part.opaque_strip_count = part.alpha_strip_count = 0;
    }
  }
  model.mesh_type = b.skinned ? 2 : 1;
  // Takes the file's default scene, else its first, else -1 when it has none.
  const int scene = gltf.defaultScene >= 0 && static_cast<size_t>(gltf.defaultScene) < gltf.scenes.size()
                        ? gltf.defaultScene
                        : (gltf.scenes.empty() ? -1 : 0);
  if (guide == nullptr) {
    // A model needs a name; a scene's name longer than a model name holds is cut.
    const std::string name = scene >= 0 ? gltf.scenes[static_cast<size_t>(scene)].name : "";
    model.name = name.empty() ? "model" : name.substr(0, kMaxNameBytes);
    if (model.name.size() < name.size()) b.note("scene " + name + " gives the model name " + model.name + " (15 characters at most)");
  }
  b.collision.skinned = b.skinned;
  if (b.skinned && !gltf.skins.empty()) {
    add_joint_parts(b, gltf.skins[0]);
    if (gltf.skins.size() > 1 && guide == nullptr) b.note("skins past the first are skipped");
  }
  // Makes sure that a model without any mesh still has level 0.
  b.level(0);
  Walk walk{b, {}, false, 0, {}};
  // Level 0 gets an entry with a list for each joint part, even if no mesh adds strips to it.
  if (b.skinned) walk.levels[0].strips.resize(out.model.lods[0].parts.size());
  if (guide != nullptr) {
    // Every scene: ours puts each level past the first in a scene of its own.
    for (const auto& s : gltf.scenes)
      for (int root : s.nodes) walk.visit(root, kIdentity, 0, -1, -1, 0);
  } else if (scene >= 0) {
    for (int root : gltf.scenes[static_cast<size_t>(scene)].nodes) walk.visit(root, kIdentity, 0, -1, -1, 0);
  } else {
    // Without a scene each node is offered as a root in index order, and the visited flags keep
    // one already reached through a parent from being taken again.
    for (size_t n = 0; n < gltf.nodes.size(); ++n) walk.visit(static_cast<int>(n), kIdentity, 0, -1, -1, 0);
  }
  // A normal map met late widens every vertex: the model as a whole.
  if (guide == nullptr) walk.check_size("the model");
  // Checked before the collision and strips are finished, so those steps run only on an import
  // that kept its limits.
  if (!b.error.empty()) {
    message = b.error;
    return false;
  }
  finish_collision(b.collision, model);
  // Each part's strips, opaque run first, then the alpha run.
  for (auto& [level, parts] : walk.levels) {
    ModelLod& lod = b.level(level);
    // Strips need an owner, so a level that ended up without parts gets a single root part.
    if (lod.parts.empty()) {
      MeshPart root;
      root.parent = -1;
      lod.parts.push_back(root);
    }
    parts.strips.resize(lod.parts.size());
    for (size_t p = 0; p < lod.parts.size(); ++p) {
      // Within each run the strips keep their order. An opaque A, a blended B and an opaque C
      // become A, C, B, with counts of 2 and 1, and those counts are what separates the runs.
      std::stable_partition(parts.strips[p].begin(), parts.strips[p].end(),
                            [](const Strip& s) { return s.primitive == 0; });
      for (Strip s : parts.strips[p]) {
        const bool alpha = s.primitive != 0;
        s.primitive = 0;
        (alpha ? lod.parts[p].alpha_strip_count : lod.parts[p].opaque_strip_count)++;
        lod.strips.push_back(s);
      }
    }
    // Offsets from the parent, as build derives them from the pivots, so the
    // scene text carries every part whole. (A guided import keeps the
    // records its guide gives.)
    for (MeshPart& part : lod.parts) {
      if (guide != nullptr) break;
      // A root's offset is its own position. For a parent at (1, 2, 0) and a child at (1, 5, 0),
      // the child's offset is (0, 3, 0).
      part.rel_offset = part.abs_position;
      if (part.parent < 0 || static_cast<size_t>(part.parent) >= lod.parts.size()) continue;
      const auto& base = lod.parts[static_cast<size_t>(part.parent)].abs_position;
      for (int a = 0; a < 3; ++a) part.rel_offset[a] = part.abs_position[a] - base[a];
    }
  }
  if (guide == nullptr) {
    // Set last, when no more parts or levels can be added; a guided import keeps the counts copied
    // from its guide.
    for (auto& lod : model.lods) lod.declared_part_count = static_cast<uint32_t>(lod.parts.size());
    model.declared_lod_count = static_cast<uint32_t>(model.lods.size());
  }
  if (!gltf.cameras.empty()) b.note("cameras are skipped");
  return true;
}

}  // namespace t3di
