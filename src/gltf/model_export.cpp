/*
 * Builds the glTF scenes of a model: materials first, then each level as a tree of part nodes with
 * meshes, then the groups for lights, user points, occlusion and collision. For a level, control
 * passes from export_level through add_part_mesh to add_strip, which collects vertices in a
 * PrimitiveData; these become accessors once all strips of the part are in. Everything is appended
 * to one document and linked by index, so an item is added before anything refers to it. Values
 * that the accessors cannot hold unchanged are replaced there, and many of the stored ones are
 * kept in extras.
 */
#include "gltf/model_export.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "gltf/model_records_json.h"

namespace t3di {
namespace {

using nlohmann::json;

// Vertex attributes of one primitive, already in glTF axes.
struct PrimitiveData {
  uint32_t material = 0;
  uint32_t alpha = 0;
  // The arrays run in step: a vertex adds three floats each to positions and normals and two to
  // uv0. Where the level has them it also adds two to uv1 and four each to tangents, weights and
  // joints. vertex_count counts vertices, not floats.
  std::vector<float> positions, normals, uv0, uv1, tangents, weights;
  std::vector<uint16_t> joints;
  std::vector<uint32_t> indices;
  uint32_t vertex_count = 0;
};

// What stays the same while one level is exported. It holds references, so the model must outlive
// it. has_uv1 is decided for the whole model, has_tangents for the level.
struct LevelContext {
  const Model& model;
  const ModelLod& lod;
  size_t level = 0;
  bool skinned = false;
  bool has_uv1 = false;
  bool has_tangents = false;
};

// Replaces the target's whole extras, so adding a key later means setting the complete object
// again.
void set_extras(tinygltf::Value& target, const json& value) { target = to_value(json{{"t3di", value}}); }

bool finite3(const std::array<float, 3>& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The strips of each part by position: opaque first, then alpha.
struct PartStrip {
  size_t strip = 0;
  uint32_t alpha = 0;
};

// Strips are stored part after part, so a running counter assigns them. Those beyond the parts'
// counts land in no list and form the tail of lod.strips, which export_level relies on.
std::vector<std::vector<PartStrip>> strips_by_part(const ModelLod& lod) {
  std::vector<std::vector<PartStrip>> out(lod.parts.size());
  size_t next = 0;
  for (size_t p = 0; p < lod.parts.size(); ++p) {
    const uint64_t opaque = lod.parts[p].opaque_strip_count;
    const uint64_t total = opaque + lod.parts[p].alpha_strip_count;
    for (uint64_t k = 0; k < total && next < lod.strips.size(); ++k, ++next)
      out[p].push_back({next, k < opaque ? 0u : 1u});
  }
  return out;
}

// Strips whose vertex windows overlap another's export only the vertices
// their triangles use; the others export their whole window.
std::vector<bool> overlapping_windows(const ModelLod& lod) {
  // Empty windows cannot overlap anything and are left out.
  std::vector<size_t> order;
  for (size_t s = 0; s < lod.strips.size(); ++s)
    if (lod.strips[s].vertex_count > 0) order.push_back(s);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return lod.strips[a].vertex_start < lod.strips[b].vertex_start; });
  std::vector<bool> marked(lod.strips.size(), false);
  // The furthest end seen so far and the strip that has it. For windows 0-10, 5-8 and 9-12 (end
  // excluded) the third overlaps the first, not the second; comparing neighbours alone would miss
  // that. Windows that merely touch, such as 0-10 and 10-15, are not marked.
  uint64_t reach = 0;
  size_t reach_owner = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const Strip& s = lod.strips[order[k]];
    const uint64_t end = static_cast<uint64_t>(s.vertex_start) + s.vertex_count;
    if (k > 0 && s.vertex_start < reach) {
      marked[order[k]] = true;
      marked[reach_owner] = true;
    }
    if (end > reach) reach = end, reach_owner = order[k];
  }
  return marked;
}

void push3(std::vector<float>& out, const std::array<float, 3>& v) { out.insert(out.end(), v.begin(), v.end()); }

// A unit vector for the accessor; `changed` when the stored one is not.
std::array<float, 3> unit_or_default(const std::array<float, 3>& v, const std::array<float, 3>& fallback,
                                     bool& changed) {
  // In doubles, because the square of a large float such as 1e30 would overflow a float.
  const double len = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                               static_cast<double>(v[2]) * v[2]);
  changed = false;
  if (!std::isfinite(len) || len < 1e-12) {
    changed = true;
    return fallback;
  }
  // A vector close enough to unit length is returned bit for bit and needs no exact copy. (0, 2,
  // 0) becomes (0, 1, 0) with changed set.
  if (std::fabs(len - 1.0) <= 1e-5) return v;
  changed = true;
  return {static_cast<float>(v[0] / len), static_cast<float>(v[1] / len), static_cast<float>(v[2] / len)};
}

// True when a reader gets the vertex's bone slots back from its joints: each
// slot as the first entry of the strip's bone table naming the joint, and
// a zero slot where the joint is 0 for want of weight.
bool slots_recoverable(const Strip& strip, const RenderVertex& v, const std::array<uint16_t, 4>& joints) {
  // add_strip gives the fourth joint no weight, so it is written as 0 and a nonzero fourth slot
  // could not be told from it.
  if (v.bone_slots[3] != 0) return false;
  for (size_t k = 0; k < 3; ++k) {
    const uint8_t slot = v.bone_slots[k];
    int first = -1;
    // With bones 4, 7, 4 a vertex in slot 2 has joint 4, whose first entry is slot 0: the slot
    // cannot be recovered.
    for (uint32_t s = 0; s < strip.bone_count && s < 16; ++s)
      if (strip.bones[s] == joints[k]) {
        first = static_cast<int>(s);
        break;
      }
    if (first != slot && !(slot == 0 && joints[k] == 0 && v.weights[k] == 0)) return false;
  }
  return true;
}

// Appends one strip's vertices and triangles to the primitive. Returns the
// strip's extras entry.
json add_strip(const LevelContext& ctx, size_t strip_index, uint32_t alpha, bool referenced_only,
               PrimitiveData& prim, size_t prim_index, size_t part_count) {
  const Strip& strip = ctx.lod.strips[strip_index];
  json entry = strip_json(strip);
  entry["strip"] = strip_index;
  entry["alpha"] = alpha;
  entry["primitive_index"] = prim_index;
  // Taken before anything is appended: the primitive may already hold other strips, and these two
  // numbers mark where this one begins.
  entry["first_vertex"] = prim.vertex_count;
  entry["first_index"] = prim.indices.size();

  std::vector<StripTriangle> triangles;
  // When the triangles cannot be built, the whole window is exported without any and triangles_ok
  // records it.
  const bool have_triangles = strip_triangles(ctx.lod, strip, &triangles) == 0;
  const uint64_t pool = ctx.lod.vertices.size();
  // The window is clipped to the vertices that exist; the sum is 64-bit so that start plus count
  // cannot wrap.
  const uint64_t window_end = std::min<uint64_t>(pool, static_cast<uint64_t>(strip.vertex_start) + strip.vertex_count);
  // Window-relative vertex numbers exported, in ascending order.
  std::vector<uint32_t> chosen;
  // Triangles (2, 5, 7) and (5, 7, 9) give the list 2, 5, 7, 9.
  if (referenced_only && have_triangles) {
    for (const auto& t : triangles) chosen.insert(chosen.end(), t.begin(), t.end());
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  } else if (strip.vertex_start < window_end) {
    chosen.resize(static_cast<size_t>(window_end - strip.vertex_start));
    for (size_t i = 0; i < chosen.size(); ++i) chosen[i] = static_cast<uint32_t>(i);
  }
  entry["vertices"] = referenced_only && have_triangles ? "referenced" : "window";
  // Maps a window-relative number to its vertex in the primitive; UINT32_MAX means not exported.
  // The list is ascending, so its last entry gives the size: for 2, 5, 7, 9 in a primitive that
  // already has 10 vertices, local has 10 entries and local[5] is 11.
  std::vector<uint32_t> local(chosen.empty() ? 0 : chosen.back() + 1, UINT32_MAX);
  // Stored values the accessors could not hold as they are.
  PackedRows exact_position, exact_normal, exact_uv0, exact_uv1, exact_weights;
  // A row is a vertex number and its raw floats. The number is the place in the strip's chosen
  // list, not the index in the primitive.
  auto keep = [](PackedRows& rows, uint32_t vertex, const float* values, size_t count) {
    rows.u32(vertex);
    for (size_t k = 0; k < count; ++k) rows.f32(values[k]);
  };
  bool slots_exact = true;
  std::vector<uint8_t> slot_bytes;
  for (size_t n = 0; n < chosen.size(); ++n) {
    const uint64_t pool_index = static_cast<uint64_t>(strip.vertex_start) + chosen[n];
    // The number keeps its UINT32_MAX in local, so triangles that use it are dropped below.
    if (pool_index >= pool) continue;
    local[chosen[n]] = prim.vertex_count;
    const RenderVertex& v = ctx.lod.vertices[static_cast<size_t>(pool_index)];
    const auto vertex = static_cast<uint32_t>(n);
    std::array<float, 3> position = v.position;
    // glTF allows no NaN or infinity in an accessor. One bad component sends the whole position to
    // the origin, with all three stored values kept.
    if (!finite3(position)) {
      keep(exact_position, vertex, v.position.data(), 3);
      position = {0, 0, 0};
    }
    // Only the accessors are in glTF axes; the exact rows keep the model's own.
    push3(prim.positions, gltf_from_model(position));
    bool changed = false;
    const std::array<float, 3> normal = unit_or_default(v.normal, {0, 1, 0}, changed);
    if (changed) keep(exact_normal, vertex, v.normal.data(), 3);
    push3(prim.normals, gltf_from_model(normal));
    auto uv = [&](const std::array<float, 2>& t, PackedRows& rows, std::vector<float>& out) {
      std::array<float, 2> value = t;
      if (!std::isfinite(t[0]) || !std::isfinite(t[1])) {
        keep(rows, vertex, t.data(), 2);
        value = {0, 0};
      }
      out.insert(out.end(), value.begin(), value.end());
    };
    uv(v.uv0, exact_uv0, prim.uv0);
    if (ctx.has_uv1) uv(v.uv1, exact_uv1, prim.uv1);
    if (ctx.has_tangents) {
      const std::array<float, 3> n = gltf_from_model(normal);
      std::array<float, 3> t = gltf_from_model(unit_or_default(v.tangent, {1, 0, 0}, changed));
      // A tangent along the normal cannot be one: take any perpendicular.
      const double along = static_cast<double>(t[0]) * n[0] + static_cast<double>(t[1]) * n[1] +
                           static_cast<double>(t[2]) * n[2];
      // The X axis is taken unless the normal itself leans to X by 0.9 or more, then Y: a normal
      // of (1, 0, 0) gets (0, 1, 0).
      if (std::fabs(along) > 0.999) t = std::fabs(n[0]) < 0.9 ? std::array<float, 3>{1, 0, 0}
                                                              : std::array<float, 3>{0, 1, 0};
      const std::array<float, 3> b = gltf_from_model(v.bitangent);
      const double cx = static_cast<double>(n[1]) * t[2] - static_cast<double>(n[2]) * t[1];
      const double cy = static_cast<double>(n[2]) * t[0] - static_cast<double>(n[0]) * t[2];
      const double cz = static_cast<double>(n[0]) * t[1] - static_cast<double>(n[1]) * t[0];
      // glTF rebuilds the bitangent as cross(normal, tangent) times the tangent's w, so w is the
      // side on which the stored one lies. Normal (0, 0, 1) and tangent (1, 0, 0) cross to (0, 1,
      // 0); a bitangent of (0, -1, 0) then gives -1. All three vectors must be in glTF axes, since
      // the mirroring would flip the sign.
      const double handed = cx * b[0] + cy * b[1] + cz * b[2];
      push3(prim.tangents, t);
      prim.tangents.push_back(handed < 0 ? -1.0f : 1.0f);
    }
    if (ctx.skinned) {
      std::array<float, 4> w{v.weights[0], v.weights[1], v.weights[2], 0};
      std::array<uint16_t, 4> j{0, 0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        const uint8_t slot = v.bone_slots[k];
        // The slot is looked up in the strip's bone table to get a part number. A slot outside the
        // table or a part that does not exist leaves joint 0.
        if (slot < strip.bone_count && slot < 16 && strip.bones[slot] < part_count) j[k] = strip.bones[slot];
      }
      bool weights_changed = false;
      float sum = 0;
      bool usable = true;
      for (float x : w) {
        if (!std::isfinite(x) || x < 0) usable = false;
        sum += x;
      }
      // Weights that cannot be used put the vertex wholly on its first joint. The negated test
      // also catches a NaN sum.
      if (!usable || !(sum > 0)) {
        w = {1, 0, 0, 0};
        weights_changed = true;
      } else if (sum != 1.0f) {
        // Weights 0.5, 0.5, 0.5 become a third each, while 0.5, 0.25, 0.25 sum to 1 and stay
        // untouched.
        for (float& x : w) x = static_cast<float>(static_cast<double>(x) / sum);
        weights_changed = true;
      }
      // glTF names a joint once a vertex: a repeated joint's weight joins
      // its first slot.
      bool merged = false;
      for (size_t k = 1; k < 4; ++k)
        for (size_t m = 0; m < k; ++m)
          if (w[k] != 0 && w[m] != 0 && j[k] == j[m]) {
            // Weights 0.5, 0.3, 0.2 on joints 4, 7, 4 become 0.7, 0.3, 0.
            w[m] += w[k];
            w[k] = 0;
            merged = true;
          }
      if (merged) weights_changed = true;
      // A joint without weight is written as 0, as glTF asks.
      for (int k = 0; k < 4; ++k)
        if (w[static_cast<size_t>(k)] == 0) j[static_cast<size_t>(k)] = 0;
      // Stores the weights as the model has them, before scaling and merging.
      if (weights_changed) keep(exact_weights, vertex, v.weights.data(), 3);
      // Tested on the final joints, after merging and zeroing, because those are what a reader
      // gets.
      if (!slots_recoverable(strip, v, j)) slots_exact = false;
      // Collected for each vertex, as it is known only after the last one whether the strip needs
      // them.
      slot_bytes.insert(slot_bytes.end(), v.bone_slots.begin(), v.bone_slots.end());
      prim.weights.insert(prim.weights.end(), w.begin(), w.end());
      prim.joints.insert(prim.joints.end(), j.begin(), j.end());
    }
    ++prim.vertex_count;
  }
  entry["vertex_total"] = prim.vertex_count - entry["first_vertex"].get<uint32_t>();
  uint32_t written = 0;
  if (have_triangles) {
    for (const auto& t : triangles) {
      // A number past the end of local was not exported either. A triangle that lacks one corner
      // is left out whole, so the count below is of triangles written.
      if (t[0] >= local.size() || t[1] >= local.size() || t[2] >= local.size()) continue;
      const uint32_t a = local[t[0]], b = local[t[1]], c = local[t[2]];
      if (a == UINT32_MAX || b == UINT32_MAX || c == UINT32_MAX) continue;
      // Reversed corners: the axis change is a reflection.
      prim.indices.insert(prim.indices.end(), {a, c, b});
      ++written;
    }
  }
  // Bone slots that the joints do not give back travel as the strip's
  // slot bytes, four a vertex in hex.
  if (!slots_exact) entry["bone_slots"] = hex_bytes(slot_bytes.data(), slot_bytes.size());
  entry["triangles"] = written;
  entry["triangles_ok"] = have_triangles;
  const std::pair<const char*, const PackedRows*> exact[] = {
      {"exact_positions", &exact_position}, {"exact_normals", &exact_normal}, {"exact_uv0", &exact_uv0},
      {"exact_uv1", &exact_uv1},           {"exact_weights", &exact_weights}};
  for (const auto& [name, rows] : exact)
    if (!rows->bytes.empty()) entry[name] = packed_json(*rows);
  return entry;
}

// The mesh of one part's strips, or -1 when the part has none.
int add_part_mesh(const LevelContext& ctx, const std::vector<PartStrip>& strips, const std::vector<bool>& marked,
                  const MaterialMap& materials, GltfDocument& doc, size_t part) {
  if (strips.empty()) return -1;
  std::vector<PrimitiveData> prims;
  // Finds the primitive for a material and alpha flag. Strips with materials 3, 5, 3 make two
  // primitives, and the third strip is appended to the first.
  std::map<std::pair<uint32_t, uint32_t>, size_t> by_key;
  json entries = json::array();
  for (const auto& ps : strips) {
    const auto key = std::make_pair(ctx.lod.strips[ps.strip].material, ps.alpha);
    auto it = by_key.find(key);
    if (it == by_key.end()) {
      it = by_key.emplace(key, prims.size()).first;
      prims.emplace_back();
      prims.back().material = key.first;
      prims.back().alpha = key.second;
    }
    // The reference into prims holds during the call, because the vector grows only in the branch
    // above.
    entries.push_back(add_strip(ctx, ps.strip, ps.alpha, marked[ps.strip], prims[it->second], it->second,
                                ctx.lod.parts.size()));
  }
  tinygltf::Mesh mesh;
  mesh.name = "lod" + std::to_string(ctx.level) + "_part" + std::to_string(part);
  for (const auto& prim : prims) {
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    const int buffer_target = TINYGLTF_TARGET_ARRAY_BUFFER;
    if (prim.vertex_count == 0) {
      // A primitive needs attributes: one vertex at the origin, no triangle.
      PrimitiveData empty = prim;
      empty.positions = {0, 0, 0};
      empty.normals = {0, 1, 0};
      p.attributes["POSITION"] = add_float_accessor(doc, empty.positions, TINYGLTF_TYPE_VEC3, true, buffer_target);
      p.mode = TINYGLTF_MODE_POINTS;
    } else {
      p.attributes["POSITION"] = add_float_accessor(doc, prim.positions, TINYGLTF_TYPE_VEC3, true, buffer_target);
      p.attributes["NORMAL"] = add_float_accessor(doc, prim.normals, TINYGLTF_TYPE_VEC3, false, buffer_target);
      p.attributes["TEXCOORD_0"] = add_float_accessor(doc, prim.uv0, TINYGLTF_TYPE_VEC2, false, buffer_target);
      if (ctx.has_uv1) p.attributes["TEXCOORD_1"] = add_float_accessor(doc, prim.uv1, TINYGLTF_TYPE_VEC2, false, buffer_target);
      if (ctx.has_tangents) p.attributes["TANGENT"] = add_float_accessor(doc, prim.tangents, TINYGLTF_TYPE_VEC4, false, buffer_target);
      if (ctx.skinned) {
        p.attributes["JOINTS_0"] = add_joint_accessor(doc, prim.joints, static_cast<uint32_t>(ctx.lod.parts.size()));
        p.attributes["WEIGHTS_0"] = add_float_accessor(doc, prim.weights, TINYGLTF_TYPE_VEC4, false, buffer_target);
      }
      // In triangle mode without indices a viewer would join the vertices in threes; points show
      // them without inventing faces.
      if (prim.indices.empty()) {
        p.mode = TINYGLTF_MODE_POINTS;
      } else {
        p.indices = add_index_accessor(doc, prim.indices, prim.vertex_count);
      }
    }
    // A material number outside the list leaves the primitive with glTF's default material.
    if (prim.material < ctx.model.materials.size()) {
      p.material = prim.alpha ? materials.alpha[prim.material] : materials.opaque[prim.material];
    }
    mesh.primitives.push_back(p);
  }
  // The strip entries sit on the mesh, not on the primitives; primitive_index in an entry tells
  // which one holds its data.
  set_extras(mesh.extras, json{{"lod", ctx.level}, {"part", part}, {"strips", entries}});
  doc.gltf.meshes.push_back(mesh);
  return static_cast<int>(doc.gltf.meshes.size() - 1);
}

std::vector<double> vec(const std::array<double, 3>& v) { return {v[0], v[1], v[2]}; }

// One level: the part tree, the meshes and, for a skinned model, the skin.
// Returns the level's root node; skinned mesh nodes are added to `roots`.
int export_level(const LevelContext& ctx, const MaterialMap& materials, GltfDocument& doc,
                 std::vector<int>& roots) {
  const ModelLod& lod = ctx.lod;
  const std::string prefix = "lod" + std::to_string(ctx.level);
  const int root = add_node(doc, prefix, -1);
  json level = lod_json(lod);
  level["level"] = ctx.level;
  set_extras(doc.gltf.nodes[static_cast<size_t>(root)].extras, level);

  // Part nodes, each hung on its parent when that comes earlier, and the
  // world position the node tree gives each part.
  std::vector<int> part_nodes(lod.parts.size(), -1);
  std::vector<std::array<double, 3>> world(lod.parts.size(), {0, 0, 0});
  for (size_t p = 0; p < lod.parts.size(); ++p) {
    const MeshPart& part = lod.parts[p];
    // A parent must have a smaller number, as its node and world position have to exist already. A
    // part that names itself or a later one hangs on the level's root, which also rules out
    // cycles.
    const bool hung = part.parent >= 0 && static_cast<size_t>(part.parent) < p;
    const int parent_node = hung ? part_nodes[static_cast<size_t>(part.parent)] : root;
    const int node = add_node(doc, prefix + "_part" + std::to_string(p), parent_node);
    part_nodes[p] = node;
    std::array<double, 3> offset{0, 0, 0};
    // An offset that is not finite counts as zero, for the node and for the world position alike.
    if (finite3(part.rel_offset)) {
      const auto g = gltf_from_model(part.rel_offset);
      offset = {g[0], g[1], g[2]};
      // The node carries the float offset; world positions add the same.
      doc.gltf.nodes[static_cast<size_t>(node)].translation = {static_cast<double>(g[0]), static_cast<double>(g[1]),
                                                               static_cast<double>(g[2])};
    }
    const std::array<double, 3> base = hung ? world[static_cast<size_t>(part.parent)] : std::array<double, 3>{0, 0, 0};
    // Part 0 at (1, 0, 0) with part 1 hung on it at (0, 2, 0) puts part 1 at (1, 2, 0).
    world[p] = {base[0] + offset[0], base[1] + offset[1], base[2] + offset[2]};
    json record = part_json(part);
    set_extras(doc.gltf.nodes[static_cast<size_t>(node)].extras, json{{"lod", ctx.level}, {"part", p}, {"record", record}});
  }

  const auto by_part = strips_by_part(lod);
  const auto marked = overlapping_windows(lod);
  int skin = -1;
  // A glTF skin needs at least one joint, hence the test for parts.
  if (ctx.skinned && !lod.parts.empty() && !lod.strips.empty()) {
    tinygltf::Skin s;
    s.name = prefix + "_skin";
    s.skeleton = root;
    std::vector<float> inverse;
    for (size_t p = 0; p < lod.parts.size(); ++p) {
      // Joint number p is part p, so the part numbers that add_strip writes as joints need no
      // translation.
      s.joints.push_back(part_nodes[p]);
      // Column by column, as glTF stores matrices, so the translation sits in entries 12 to 14.
      // The part nodes only translate, and the inverse is the negated world position.
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(-world[p][0]),
                           static_cast<float>(-world[p][1]), static_cast<float>(-world[p][2]), 1};
      inverse.insert(inverse.end(), m, m + 16);
    }
    s.inverseBindMatrices = add_float_accessor(doc, inverse, TINYGLTF_TYPE_MAT4, false);
    doc.gltf.skins.push_back(s);
    skin = static_cast<int>(doc.gltf.skins.size() - 1);
  }
  for (size_t p = 0; p < lod.parts.size(); ++p) {
    const int mesh = add_part_mesh(ctx, by_part[p], marked, materials, doc, p);
    if (mesh < 0) continue;
    const std::string name = prefix + "_part" + std::to_string(p) + "_mesh";
    const json extras{{"lod", ctx.level}, {"part", p}, {"role", "part_mesh"}};
    if (skin >= 0) {
      // glTF ignores the transform of a node with a skinned mesh, so it is placed at the top of
      // the scene instead of under its part.
      const int node = add_node(doc, name, -1);
      doc.gltf.nodes[static_cast<size_t>(node)].mesh = mesh;
      doc.gltf.nodes[static_cast<size_t>(node)].skin = skin;
      set_extras(doc.gltf.nodes[static_cast<size_t>(node)].extras, extras);
      roots.push_back(node);
    } else {
      const int node = add_node(doc, name, part_nodes[p]);
      auto& n = doc.gltf.nodes[static_cast<size_t>(node)];
      n.mesh = mesh;
      // The vertices are in the model frame: undo the part's position.
      if (world[p] != std::array<double, 3>{0, 0, 0})
        n.translation = {static_cast<double>(static_cast<float>(-world[p][0])),
                         static_cast<double>(static_cast<float>(-world[p][1])),
                         static_cast<double>(static_cast<float>(-world[p][2]))};
      set_extras(n.extras, extras);
    }
  }
  // Strips that no part owns still travel, on the level node.
  size_t owned = 0;
  // The lists take strips from the front without gaps, so their total is also the index of the
  // first strip without an owner.
  for (const auto& list : by_part) owned += list.size();
  if (owned < lod.strips.size()) {
    json rest = json::array();
    for (size_t s = owned; s < lod.strips.size(); ++s) rest.push_back(strip_json(lod.strips[s]));
    level["unowned_strips"] = rest;
    // The root's extras were set before this key existed, so the complete level object is written
    // again.
    set_extras(doc.gltf.nodes[static_cast<size_t>(root)].extras, level);
    doc.notes.push_back(prefix + ": " + std::to_string(lod.strips.size() - owned) +
                        " strips no part owns are kept in extras only");
  }
  return root;
}

// A rotation taking glTF's -Z (where a spot light points) to `to`.
std::vector<double> rotation_from_minus_z(const std::array<double, 3>& to) {
  const double len = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
  // An empty list leaves the node without a rotation; a zero or non-finite direction has none to
  // give.
  if (!(len > 1e-12) || !std::isfinite(len)) return {};
  const double x = to[0] / len, y = to[1] / len, z = to[2] / len;
  // from = (0, 0, -1): axis = from x to, w = 1 + from . to.
  double qx = y, qy = -x, qz = 0, qw = 1 - z;
  // Here the axis has no length and w is nearly 0, so the division below would break down.
  if (qw < 1e-9) return {1, 0, 0, 0};  // opposite: half a turn about X
  // For a direction of (0, -1, 0) the unscaled values are (-1, 0, 0, 1) and the result about
  // (-0.707, 0, 0, 0.707), a quarter turn about X that takes -Z to -Y.
  const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  return {qx / n, qy / n, qz / n, qw / n};
}

int export_lights(const Model& model, GltfDocument& doc) {
  if (model.lights.empty()) return -1;
  const int group = add_node(doc, "lights", -1);
  for (size_t i = 0; i < model.lights.size(); ++i) {
    const Light& l = model.lights[i];
    tinygltf::Light light;
    light.name = "light" + std::to_string(i);
    // The stored bytes run blue, green, red, so index 2 goes first; 255 becomes 1.0.
    light.color = {l.colour_a[2] / 255.0, l.colour_a[1] / 255.0, l.colour_a[0] / 255.0};
    light.intensity = 1.0;
    // glTF wants a range above zero; left unset, the light reaches without limit.
    if (std::isfinite(l.atten_end) && l.atten_end > 0) light.range = l.atten_end;
    // Written as a negated equality so that a NaN cosine also makes a spot light.
    const bool spot = l.falloff != 0 || !(l.cos_angle == 1.0f);
    const int node = add_node(doc, light.name, group);
    // The reference holds only until the next node is added, which may move the list; add_node
    // comes first for that reason.
    auto& n = doc.gltf.nodes[static_cast<size_t>(node)];
    if (finite3(l.position)) {
      const auto p = gltf_from_model(l.position);
      n.translation = {p[0], p[1], p[2]};
    }
    if (spot) {
      light.type = "spot";
      double angle = l.falloff * 3.14159265358979323846 / 180.0;
      // A cosine strictly between 0 and 1 takes precedence over the angle from falloff: 0.5 gives
      // 60 degrees, about 1.047 radians.
      if (std::isfinite(l.cos_angle) && l.cos_angle > 0 && l.cos_angle < 1) angle = std::acos(l.cos_angle);
      // KHR_lights_punctual wants the outer angle above the inner one, which is 0 here, and at
      // most a quarter turn.
      angle = std::clamp(angle, 1e-3, 3.14159265358979323846 / 2);
      light.spot.innerConeAngle = 0;
      light.spot.outerConeAngle = angle;
      if (finite3(l.direction)) {
        const auto d = gltf_from_model(l.direction);
        n.rotation = rotation_from_minus_z({d[0], d[1], d[2]});
      }
    } else {
      light.type = "point";
    }
    doc.gltf.lights.push_back(light);
    tinygltf::Value::Object ext;
    ext["light"] = tinygltf::Value(static_cast<int>(doc.gltf.lights.size() - 1));
    n.extensions["KHR_lights_punctual"] = tinygltf::Value(std::move(ext));
    set_extras(n.extras, json{{"light", i}, {"record", light_json(l)}});
  }
  return group;
}

int export_user_points(const Model& model, GltfDocument& doc) {
  if (model.user_points.empty()) return -1;
  const int group = add_node(doc, "user_points", -1);
  for (size_t i = 0; i < model.user_points.size(); ++i) {
    const UserPoint& u = model.user_points[i];
    const std::string name = u.name.empty() ? "user_point" + std::to_string(i) : u.name;
    const int node = add_node(doc, name, group);
    auto& n = doc.gltf.nodes[static_cast<size_t>(node)];
    // Positions are integers in steps of 1/65536, so 98304 means 1.5.
    n.translation = vec(gltf_from_mission(u.position[0] / 65536.0, u.position[1] / 65536.0, u.position[2] / 65536.0));
    set_extras(n.extras, json{{"user_point", i}, {"record", user_point_json(u)}});
  }
  return group;
}

// One differing vertex in any level gives every level a second set of coordinates. With none, that
// set would just repeat uv0 and is left out. The negated equality makes NaN count as different.
bool model_has_uv1(const Model& model) {
  for (const auto& lod : model.lods)
    for (const auto& v : lod.vertices)
      if (!(v.uv1[0] == v.uv0[0]) || !(v.uv1[1] == v.uv0[1])) return true;
  return false;
}

}  // namespace

// Mirrors X: (1, 2, 3) becomes (-1, 2, 3). A reflection turns triangles inside out, which is why
// add_strip reverses the corners; applied twice, it gives the input back.
std::array<float, 3> gltf_from_model(const std::array<float, 3>& v) { return {-v[0], v[1], v[2]}; }

// Cycles the axes: (1, 2, 3) becomes (2, 3, 1). This is a rotation, so handedness stays the same.
std::array<double, 3> gltf_from_mission(double x, double y, double z) { return {y, z, x}; }

void export_model(const Model& model, const std::string& model_path, GltfDocument& doc) {
  start_document(doc);
  // Comes before the levels, whose primitives take their material indices from this map.
  const MaterialMap materials = export_materials(model, model_path, doc);
  const bool has_uv1 = model_has_uv1(model);
  std::vector<int> scene0;
  std::vector<tinygltf::Scene> level_scenes;
  for (size_t level = 0; level < model.lods.size(); ++level) {
    const ModelLod& lod = model.lods[level];
    const LevelContext ctx{model, lod, level, model.mesh_type == 2, has_uv1, (lod.vertex_flags & kVertexTangentFrame) != 0};
    std::vector<int> roots;
    const int root = export_level(ctx, materials, doc, roots);
    // The level's root goes first, ahead of its skinned mesh nodes.
    roots.insert(roots.begin(), root);
    if (level == 0) {
      // The first level shares the main scene with the groups below; each further level gets a
      // scene of its own, so a viewer does not draw all levels on top of each other.
      scene0.insert(scene0.end(), roots.begin(), roots.end());
    } else {
      tinygltf::Scene scene;
      scene.name = "lod" + std::to_string(level);
      scene.nodes = roots;
      level_scenes.push_back(scene);
    }
  }
  // A braced list is evaluated from left to right, so the groups are added in this order; -1
  // stands for a group with nothing in it.
  for (int group : {export_lights(model, doc), export_user_points(model, doc), export_occlusion(model, doc),
                    export_collision(model, doc)})
    if (group >= 0) scene0.push_back(group);

  // A scene lists at least one node.
  if (scene0.empty()) scene0.push_back(add_node(doc, "model", -1));
  tinygltf::Scene main;
  main.name = model.name.empty() ? "model" : clean_name(model.name);
  main.nodes = scene0;
  set_extras(main.extras, json{{"model", model_header_json(model)}});
  // Added before the level scenes, so it has index 0, the default scene, and level k becomes scene
  // k.
  doc.gltf.scenes.push_back(main);
  for (auto& scene : level_scenes) doc.gltf.scenes.push_back(scene);
  doc.gltf.defaultScene = 0;
}

}  // namespace t3di
