/*
 * Rebuilds a Model from a glTF document that carries the model's records in its extras. A first
 * pass sorts the extras of scenes, nodes, meshes and materials into an ExtrasIndex keyed by record
 * number, so the order of nodes in the file has no effect on the numbering. import_exported_model
 * then walks that index level by level, and add_strip takes vertices and triangles from the glTF
 * accessors and overlays the exact values stored beside them. A level's parts and flags must be
 * read before its strips, because add_strip copies the vertex flags from the level. Lights,
 * occlusion and collision are rebuilt last, from the extras alone.
 */
#include "gltf/model_import.h"

#include <algorithm>
#include <map>

#include "gltf/model_records_read.h"

namespace t3di {
namespace {

using nlohmann::json;

// The extras of every node and mesh, by what they show.
struct ExtrasIndex {
  // Stays null when no scene carries a model record, which is how the import recognises a document
  // it cannot rebuild.
  json model;
  std::map<int64_t, json> levels;                       // level -> lod extras
  // Pair keys sort by level first, so the entries of one level are neighbours and a lower_bound on
  // (level, INT64_MIN) finds where they begin.
  std::map<std::pair<int64_t, int64_t>, json> parts;    // (level, part) -> part record
  std::map<std::pair<int64_t, int64_t>, json> meshes;   // (level, part) -> mesh extras, with "mesh"
  std::map<int64_t, json> materials;                    // 3DI material -> record
  std::map<int64_t, json> lights, user_points, occluders, sections;
  std::map<std::pair<int64_t, int64_t>, json> volumes;  // (section, volume) -> extras
  json occlusion_group, collision_group;
};

// False for null and other non-objects too, so extras can be probed without checking their type
// first.
bool has(const json& j, const char* key) { return j.is_object() && j.contains(key); }

// Sorts one node's extras by which keys are present. The order of the tests matters: a node with a
// role must be skipped before the lod and part test, and a volume must be caught before the
// section test because it carries a section number and a record as well. When two nodes claim the
// same number, the later one wins.
void index_node(const json& e, ExtrasIndex& index) {
  if (!e.is_object()) return;
  if (has(e, "level") && has(e, "vertex_flags")) {
    index.levels[json_int(e, "level")] = e;
  } else if (has(e, "role")) {
    // Mesh nodes: the mesh extras say everything.
  } else if (has(e, "lod") && has(e, "part")) {
    index.parts[{json_int(e, "lod"), json_int(e, "part")}] = json_at(e, "record");
  } else if (has(e, "light")) {
    index.lights[json_int(e, "light")] = json_at(e, "record");
  } else if (has(e, "user_point")) {
    index.user_points[json_int(e, "user_point")] = json_at(e, "record");
  } else if (has(e, "occluder")) {
    index.occluders[json_int(e, "occluder")] = e;
  } else if (has(e, "volume")) {
    index.volumes[{json_int(e, "section"), json_int(e, "volume")}] = e;
  } else if (has(e, "section") && has(e, "record")) {
    index.sections[json_int(e, "section")] = e;
  } else if (has(e, "record_count")) {
    index.occlusion_group = e;
  } else if (has(e, "section_count")) {
    index.collision_group = e;
  }
}

ExtrasIndex index_extras(const tinygltf::Model& gltf) {
  ExtrasIndex index;
  // The first scene with a model record decides; later scenes are not looked at.
  for (const auto& scene : gltf.scenes) {
    const json e = t3di_extras_of(scene.extras_json_string);
    if (has(e, "model")) {
      index.model = json_at(e, "model");
      break;
    }
  }
  for (const auto& node : gltf.nodes) index_node(t3di_extras_of(node.extras_json_string), index);
  for (size_t m = 0; m < gltf.meshes.size(); ++m) {
    json e = t3di_extras_of(gltf.meshes[m].extras_json_string);
    if (!has(e, "strips")) continue;
    // The glTF mesh number is stored with the extras so that add_strip can get back to the mesh's
    // primitives.
    e["mesh"] = m;
    // The key is read before the move on the next line empties e.
    const std::pair<int64_t, int64_t> key{json_int(e, "lod"), json_int(e, "part")};
    index.meshes[key] = std::move(e);
  }
  for (const auto& material : gltf.materials) {
    const json e = t3di_extras_of(material.extras_json_string);
    if (!has(e, "material")) continue;
    // A twin's record is taken when nothing is there yet, and a record that is not a twin replaces
    // whatever is there, so the result does not depend on which of the two comes first.
    const int64_t m = json_int(e, "material");
    // The blended twin of a material carries the same record.
    if (!index.materials.count(m) || !json_bool(e, "alpha_variant")) index.materials[m] = e;
  }
  return index;
}

// The attributes of one primitive, read once.
struct PrimitiveData {
  std::vector<float> positions, normals, uv0, uv1, weights;
  std::vector<uint32_t> joints, indices;
  size_t vertex_count = 0;
  bool has_uv1 = false;
};

// Reads the attributes into flat arrays and checks each length against the number of positions,
// since add_strip later indexes them by vertex without further checks. For example, 10 vertices
// need 30 normal floats and 20 per UV set. A primitive without a second UV set is accepted and
// leaves has_uv1 false.
bool read_primitive(const tinygltf::Model& gltf, const tinygltf::Primitive& p, bool skinned, PrimitiveData& out) {
  auto attribute = [&](const char* name) {
    const auto found = p.attributes.find(name);
    return found == p.attributes.end() ? -1 : found->second;
  };
  if (!read_float_accessor(gltf, attribute("POSITION"), 3, out.positions)) return false;
  out.vertex_count = out.positions.size() / 3;
  // With a vertex count of 0 and no indices, a strip that names no vertices and no triangles still
  // passes the range checks in add_strip.
  if (p.mode == TINYGLTF_MODE_POINTS && out.vertex_count == 1 && attribute("NORMAL") < 0) {
    out.vertex_count = 0;  // the placeholder of an empty primitive
    return true;
  }
  auto sized = [&](const std::vector<float>& v, size_t n) { return v.size() == out.vertex_count * n; };
  if (!read_float_accessor(gltf, attribute("NORMAL"), 3, out.normals) || !sized(out.normals, 3)) return false;
  if (!read_float_accessor(gltf, attribute("TEXCOORD_0"), 2, out.uv0) || !sized(out.uv0, 2)) return false;
  if (attribute("TEXCOORD_1") >= 0) {
    if (!read_float_accessor(gltf, attribute("TEXCOORD_1"), 2, out.uv1) || !sized(out.uv1, 2)) return false;
    out.has_uv1 = true;
  }
  if (skinned) {
    if (!read_float_accessor(gltf, attribute("WEIGHTS_0"), 4, out.weights) || !sized(out.weights, 4)) return false;
    if (!read_uint_accessor(gltf, attribute("JOINTS_0"), 4, out.joints) || out.joints.size() != out.vertex_count * 4)
      return false;
  }
  // A primitive without an index accessor keeps an empty index list, so a strip that claims
  // triangles from it is rejected later.
  if (p.indices >= 0 && !read_uint_accessor(gltf, p.indices, 1, out.indices)) return false;
  return true;
}

// Negating x is its own inverse: (1, 2, 3) is exported as (-1, 2, 3) and comes back unchanged.
std::array<float, 3> model_from_gltf(const float* v) { return {-v[0], v[1], v[2]}; }

// The bone slot of a joint: the first entry of the strip's bone table that
// names it, else 0.
uint8_t slot_of_joint(const Strip& strip, uint32_t joint) {
  // At most 16 entries are searched, whatever bone_count says. With bones 7, 3, 7, joint 7 gives
  // slot 0, joint 3 gives slot 1 and joint 9 gives slot 0.
  for (uint32_t s = 0; s < strip.bone_count && s < 16; ++s)
    if (strip.bones[s] == joint) return static_cast<uint8_t>(s);
  return 0;
}

struct LevelBuild {
  // Refers to the last element of model.lods, so no level may be added while a LevelBuild is in
  // use.
  ModelLod& lod;
  bool skinned = false;
  // Strips can share a primitive as ranges of it; keeping the decoded data here means each one is
  // decoded once per level.
  std::map<int64_t, PrimitiveData> primitives;  // by mesh * 65536 + primitive
};

// Appends one strip's vertices and triangles to the level.
bool add_strip(const tinygltf::Model& gltf, const json& mesh_extras, const json& entry, LevelBuild& build,
               std::map<int64_t, Strip>& strips, std::string& message) {
  const int64_t mesh = json_int(mesh_extras, "mesh");
  const int64_t prim_index = json_int(entry, "primitive_index", -1);
  const auto& primitives = gltf.meshes[static_cast<size_t>(mesh)].primitives;
  if (prim_index < 0 || static_cast<size_t>(prim_index) >= primitives.size()) {
    message = "mesh " + std::to_string(mesh) + " has fewer primitives than its strips name";
    return false;
  }
  // Mesh 2, primitive 3 gives 2 * 65536 + 3 = 131075.
  const int64_t key = mesh * 65536 + prim_index;
  auto found = build.primitives.find(key);
  if (found == build.primitives.end()) {
    PrimitiveData data;
    if (!read_primitive(gltf, primitives[static_cast<size_t>(prim_index)], build.skinned, data)) {
      message = "mesh " + std::to_string(mesh) + " primitive " + std::to_string(prim_index) + " cannot be read";
      return false;
    }
    found = build.primitives.emplace(key, std::move(data)).first;
  }
  const PrimitiveData& data = found->second;
  const uint64_t first = static_cast<uint64_t>(json_int(entry, "first_vertex"));
  const uint64_t total = static_cast<uint64_t>(json_int(entry, "vertex_total"));
  const uint64_t first_index = static_cast<uint64_t>(json_int(entry, "first_index"));
  const uint64_t triangles = static_cast<uint64_t>(json_int(entry, "triangles"));
  // Each limit is tested by subtraction after its start is known to fit, so large values cannot
  // wrap: with 10 vertices and first 8, a total of 2 passes and 3 fails. A negative number from
  // the file becomes huge in the unsigned cast and fails as well. The last test keeps the index
  // count within 16 bits, at most 21845 triangles.
  if (first > data.vertex_count || total > data.vertex_count - first || first_index > data.indices.size() ||
      triangles > (data.indices.size() - first_index) / 3 || triangles * 3 > 0xFFFF) {
    message = "mesh " + std::to_string(mesh) + " no longer holds the vertices and triangles its strips name";
    return false;
  }
  // The record supplies the strip's other fields; its starts and counts are replaced below,
  // because they must describe the arrays being built here.
  Strip strip = read_strip(entry);
  ModelLod& lod = build.lod;
  strip.vertex_start = static_cast<uint32_t>(lod.vertices.size());
  strip.vertex_count = static_cast<uint32_t>(total);
  strip.index_start = static_cast<uint32_t>(lod.indices.size());
  strip.index_count = static_cast<uint16_t>(triangles * 3);
  strip.primitive = 0;

  // Stored values the accessors could not hold: rows of the vertex number
  // and its values.
  std::map<uint32_t, std::array<float, 3>> exact_position, exact_normal, exact_weights;
  std::map<uint32_t, std::array<float, 2>> exact_uv0, exact_uv1;
  auto exact3 = [&](const char* name, std::map<uint32_t, std::array<float, 3>>& to) {
    // Rows are keyed by the vertex number within the strip, not within the primitive. A row cut
    // off by the end of the data is dropped instead of being stored half read.
    PackedReader r = packed_reader(json_at(entry, name));
    while (r.more()) {
      const uint32_t vertex = r.u32();
      // Braces guarantee that the three reads happen left to right; as plain function arguments
      // their order would be unspecified.
      const std::array<float, 3> v{r.f32(), r.f32(), r.f32()};
      if (!r.short_read) to[vertex] = v;
    }
  };
  auto exact2 = [&](const char* name, std::map<uint32_t, std::array<float, 2>>& to) {
    PackedReader r = packed_reader(json_at(entry, name));
    while (r.more()) {
      const uint32_t vertex = r.u32();
      const std::array<float, 2> v{r.f32(), r.f32()};
      if (!r.short_read) to[vertex] = v;
    }
  };
  exact3("exact_positions", exact_position);
  exact3("exact_normals", exact_normal);
  exact3("exact_weights", exact_weights);
  exact2("exact_uv0", exact_uv0);
  exact2("exact_uv1", exact_uv1);
  const json& slots_hex = json_at(entry, "bone_slots");
  // Stored slots are preferred because a joint number cannot tell two slots naming the same bone
  // apart.
  const std::vector<uint8_t> slot_bytes =
      slots_hex.is_string() ? bytes_from_hex(slots_hex.get<std::string>()) : std::vector<uint8_t>{};
  for (uint64_t n = 0; n < total; ++n) {
    const size_t i = static_cast<size_t>(first + n);
    RenderVertex v;
    v.position = model_from_gltf(&data.positions[i * 3]);
    v.normal = model_from_gltf(&data.normals[i * 3]);
    v.uv0 = {data.uv0[i * 2], data.uv0[i * 2 + 1]};
    v.uv1 = data.has_uv1 ? std::array<float, 2>{data.uv1[i * 2], data.uv1[i * 2 + 1]} : v.uv0;
    if (build.skinned) {
      v.weights = {data.weights[i * 4], data.weights[i * 4 + 1], data.weights[i * 4 + 2]};
      // Four bytes per vertex, so vertex 2 needs at least 12. A table that is too short falls back
      // to the joint lookup for the vertices it does not cover.
      if (slot_bytes.size() >= (n + 1) * 4) {
        for (size_t k = 0; k < 4; ++k) v.bone_slots[k] = slot_bytes[static_cast<size_t>(n * 4 + k)];
      } else {
        for (size_t k = 0; k < 3; ++k) v.bone_slots[k] = slot_of_joint(strip, data.joints[i * 4 + k]);
      }
    }
    const auto vertex = static_cast<uint32_t>(n);
    auto fix = [vertex](const auto& table, auto& value) {
      const auto found = table.find(vertex);
      if (found != table.end()) value = found->second;
    };
    fix(exact_position, v.position);
    fix(exact_normal, v.normal);
    if (build.skinned) fix(exact_weights, v.weights);
    fix(exact_uv0, v.uv0);
    // Repeated after the uv0 correction, since the copy made earlier holds the uncorrected value.
    // An exact uv1 row is applied afterwards so that it still takes precedence.
    if (!data.has_uv1) v.uv1 = v.uv0;
    fix(exact_uv1, v.uv1);
    v.layout_flags = lod.vertex_flags;
    v.has_tangent_frame = lod.vertex_flags & kVertexTangentFrame;
    v.is_skinned = lod.vertex_flags & kVertexSkinned;
    lod.vertices.push_back(v);
  }
  for (uint64_t t = 0; t < triangles; ++t) {
    const size_t at = static_cast<size_t>(first_index + t * 3);
    uint32_t corner[3];
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t index = data.indices[at + k];
      // Testing index < first before subtracting avoids an unsigned wrap. With first 100 and total
      // 4, indices 100 to 103 are accepted and become 0 to 3, relative to the strip.
      if (index < first || index - first >= total) {
        message = "mesh " + std::to_string(mesh) + " has a triangle outside its strip";
        return false;
      }
      corner[k] = static_cast<uint32_t>(index - first);
    }
    // The export reversed the corners: the axis change is a reflection.
    for (uint32_t c : {corner[0], corner[2], corner[1]}) lod.indices.push_back(static_cast<uint16_t>(c));
  }
  // Keyed by the strip's own number, so the level's strip list follows that numbering even though
  // vertices are appended in mesh order.
  strips[json_int(entry, "strip")] = strip;
  return true;
}

// Reads records in ascending number and skips negative ones. Gaps close up: records 0, 2 and 5 end
// at positions 0, 1 and 2.
template <typename T, typename F>
std::vector<T> ordered(const std::map<int64_t, json>& by_index, F read) {
  std::vector<T> out;
  for (const auto& [index, record] : by_index)
    if (index >= 0) out.push_back(read(record));
  return out;
}

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& rows) {
  to.insert(to.end(), rows.begin(), rows.end());
}

// Serves both a single occluder and the group's leftover rows, which use the same three keys.
void append_occ(const json& e, Model& model) {
  for (const auto& v : unpack_vec3s(json_at(e, "verts"))) model.occ_verts.push_back(OccVertex{v});
  append(model.occ_planes, unpack_occ_planes(json_at(e, "planes")));
  append(model.occ_faces, unpack_occ_faces(json_at(e, "faces")));
}

void rebuild_occlusion(const ExtrasIndex& index, Model& model) {
  for (const auto& [r, e] : index.occluders) {
    if (r < 0) continue;
    model.occ_records.push_back(read_occlusion_record(json_at(e, "record")));
    append_occ(e, model);
  }
  // The leftovers go in after the occluders' rows, so they do not shift the positions of those
  // rows.
  append_occ(json_at(index.occlusion_group, "rest"), model);
}

// Joins the per-section pieces back into flat arrays: sections in ascending number, each one's
// volumes in ascending number within it, and the rows no section carried at the end. Changing this
// order would move rows away from the positions they are rebuilt at.
void rebuild_collision(const ExtrasIndex& index, Model& model) {
  CollisionBlock block;
  block.bounds = read_collision_bounds(json_at(index.collision_group, "bounds"));
  for (const auto& [s, e] : index.sections) {
    if (s < 0) continue;
    block.sections.push_back(read_collision_section(json_at(e, "record")));
    append(block.verts, unpack_vec3s(json_at(e, "verts")));
    append(block.normals, unpack_collision_normals(json_at(e, "normals")));
    append(block.bullet_faces, unpack_bullet_faces(json_at(e, "faces")));
    for (auto it = index.volumes.lower_bound({s, INT64_MIN}); it != index.volumes.end() && it->first.first == s; ++it) {
      block.volumes.push_back(read_collision_volume(json_at(it->second, "record")));
      append(block.volume_planes, unpack_volume_planes(json_at(it->second, "planes")));
    }
  }
  const json& rest = json_at(index.collision_group, "rest");
  append(block.verts, unpack_vec3s(json_at(rest, "verts")));
  append(block.normals, unpack_collision_normals(json_at(rest, "normals")));
  append(block.bullet_faces, unpack_bullet_faces(json_at(rest, "faces")));
  for (const auto& v : json_at(rest, "volumes")) block.volumes.push_back(read_collision_volume(v));
  append(block.volume_planes, unpack_volume_planes(json_at(rest, "volume_planes")));
  for (const auto& t : json_at(index.collision_group, "translations"))
    block.translations.push_back({static_cast<int32_t>(json_int_item(t, 0)), static_cast<int32_t>(json_int_item(t, 1)),
                                  static_cast<int32_t>(json_int_item(t, 2))});
  model.collision = std::move(block);
}

}  // namespace

// Returns kNotOurs before touching the model when there is no model record. On kMismatch, message
// says why and the model is left partly filled, so the caller should discard it. Without
// with_geometry the meshes are skipped, and the levels get their fields, parts and unowned strips
// but no vertices or triangles.
ModelImportKind import_exported_model(const GltfInput& input, Model& model, std::string& message,
                                      bool with_geometry) {
  const tinygltf::Model& gltf = input.gltf;
  const ExtrasIndex index = index_extras(gltf);
  if (!index.model.is_object()) return ModelImportKind::kNotOurs;
  read_model_header(index.model, model);

  // Counts come from the file: each list stops after the last record the
  // file carries, so memory stays bounded by the file's size.
  const int64_t material_count = std::min<int64_t>(
      json_int(index.model, "material_count"), static_cast<int64_t>(index.materials.size()));
  for (int64_t m = 0; m < material_count; ++m) {
    const auto found = index.materials.find(m);
    // A missing number gets a default Material, so the materials after it keep their positions.
    model.materials.push_back(found == index.materials.end() ? Material{} : read_material(found->second));
  }
  const int64_t lod_count = std::min<int64_t>(json_int(index.model, "lod_count"),
                                             static_cast<int64_t>(index.levels.size()));
  const bool skinned = model.mesh_type == 2;
  for (int64_t level = 0; level < lod_count; ++level) {
    model.lods.emplace_back();
    ModelLod& lod = model.lods.back();
    const auto found = index.levels.find(level);
    const json& lod_extras = found == index.levels.end() ? json() : found->second;
    read_lod_fields(lod_extras, lod);
    int64_t parts_present = 0;
    // Counts the part records of this level to cap the declared number: a file that declares 1000
    // parts but carries 4 yields 4.
    for (auto it = index.parts.lower_bound({level, INT64_MIN}); it != index.parts.end() && it->first.first == level; ++it)
      ++parts_present;
    const int64_t part_count = std::min<int64_t>(json_int(lod_extras, "part_count"), parts_present);
    for (int64_t p = 0; p < part_count; ++p) {
      const auto part = index.parts.find({level, p});
      lod.parts.push_back(part == index.parts.end() ? MeshPart{} : read_part(part->second));
    }
    LevelBuild build{lod, skinned, {}};
    std::map<int64_t, Strip> strips;
    for (auto it = index.meshes.lower_bound({level, INT64_MIN});
         with_geometry && it != index.meshes.end() && it->first.first == level; ++it)
      for (const auto& entry : json_at(it->second, "strips"))
        if (!add_strip(gltf, it->second, entry, build, strips, message)) return ModelImportKind::kMismatch;
    // Strips no part owns are not drawn; their records travel all the same.
    const json& unowned = json_at(lod_extras, "unowned_strips");
    // Unowned strips are numbered after the highest one read from the meshes: after strips 0 to 4
    // they become 5, 6 and so on. They are given empty ranges at the current end of the arrays.
    int64_t next = strips.empty() ? 0 : strips.rbegin()->first + 1;
    for (const auto& record : unowned) {
      Strip s = read_strip(record);
      s.vertex_start = static_cast<uint32_t>(lod.vertices.size());
      s.vertex_count = 0;
      s.index_start = static_cast<uint32_t>(lod.indices.size());
      s.index_count = 0;
      strips[next++] = s;
    }
    for (auto& [number, strip] : strips) lod.strips.push_back(strip);
  }
  model.lights = ordered<Light>(index.lights, read_light);
  model.user_points = ordered<UserPoint>(index.user_points, read_user_point);
  rebuild_occlusion(index, model);
  // Without the flag, model.collision is not assigned, which keeps a model without collision
  // distinct from one with an empty block.
  if (json_bool(index.model, "has_collision")) rebuild_collision(index, model);
  return ModelImportKind::kOurs;
}

}  // namespace t3di
