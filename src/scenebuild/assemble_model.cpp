/*
 * Turns a Scene into a Model ready for writing. For each level, the parts get their positions
 * first, then the strips are laid into shared vertex and index pools, then the vertices are
 * stamped with the layout, and tangents and part spheres are derived from the result. StripLayout
 * carries the level being filled and the links between strips and parts through those steps. The
 * model's radius is taken once the levels exist, and collision and occlusion data are built last.
 */
#include "scenebuild/assemble_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "scenebuild/collision_block.h"
#include "scenebuild/fixed_point.h"
#include "scenebuild/geometry_derivation.h"

namespace t3di {
namespace {

// Vertex layout word of the levels this program writes: bit 0 always, the
// tangent-frame bits with tangents, the skinned bit for a skinned model.
uint32_t layout_word(const Scene& scene) {
  return 1u | (scene.tangents ? kVertexTangentFrame : 0u) | (scene.skinned ? kVertexSkinned : 0u);
}

// Position, normal and two texture coordinate pairs take 40 bytes; three weights and four bone
// slots add 16, tangent and bitangent 24. The results are 40, 56, 64 or 80 and must agree with
// layout_word, or the writer refuses the model.
uint32_t layout_stride(const Scene& scene) { return (scene.skinned ? 56u : 40u) + (scene.tangents ? 24u : 0u); }

std::array<float, 3> pivot_in_model_axes(const std::array<double, 3>& pivot) {
  // Reorders the axes and flips one: a pivot of (1, 2, 3) becomes (-2, 3, 1).
  return {static_cast<float>(-pivot[1]), static_cast<float>(pivot[2]), static_cast<float>(pivot[0])};
}

// Parts before their strips: pivots, offsets from the parent, no strips yet.
void start_parts(const SceneLod& scene_lod, ModelLod& lod) {
  // Two passes, because a parent may come after its child in the list and its position must be
  // known before the offset is taken.
  const size_t count = scene_lod.parts.size();
  lod.parts.resize(count);
  for (size_t p = 0; p < count; ++p) {
    lod.parts[p].parent = scene_lod.parts[p].parent;
    lod.parts[p].abs_position = pivot_in_model_axes(scene_lod.parts[p].pivot);
  }
  for (size_t p = 0; p < count; ++p) {
    MeshPart& part = lod.parts[p];
    part.rel_offset = part.abs_position;
    // A part without a valid parent keeps its absolute position as its offset. With a parent at
    // (1, 0, 2), a part at (5, 0, 2) gets (4, 0, 0).
    if (part.parent >= 0 && static_cast<size_t>(part.parent) < count) {
      const auto& parent = lod.parts[static_cast<size_t>(part.parent)].abs_position;
      for (int a = 0; a < 3; ++a) part.rel_offset[a] = part.abs_position[a] - parent[a];
    }
  }
}

// Lays strips into one level: the strip records, the vertex pool and the
// index list, with the part each strip came from.
struct StripLayout {
  const Scene& scene;
  ModelLod& lod;
  std::vector<uint32_t> strip_parts;               // per laid-out strip: its scene part
  // Must already hold one entry for each scene part, since take indexes it directly.
  std::vector<std::vector<uint32_t>> part_strips;  // per scene part: its laid-out strips

  void take(uint32_t part_index, const SceneStrip& source) {
    Strip strip;
    strip.material = static_cast<uint32_t>(source.material);
    // Both start values are pool sizes before this strip is appended, so they must be read ahead
    // of the inserts below. The indices themselves are copied without adding vertex_start.
    strip.index_start = static_cast<uint32_t>(lod.indices.size());
    strip.index_count = static_cast<uint16_t>(source.indices.size());
    strip.triangle_count = static_cast<uint16_t>(source.indices.size() / 3);
    strip.primitive = 0;
    strip.vertex_start = static_cast<uint32_t>(lod.vertices.size());
    strip.vertex_count = static_cast<uint32_t>(source.vertices.size());
    if (scene.skinned) {
      // Limited to the slots a strip record has; further source bones are left out.
      strip.bone_count = static_cast<uint32_t>(std::min<size_t>(source.bones.size(), strip.bones.size()));
      std::memcpy(strip.bones.data(), source.bones.data(), strip.bone_count);
    } else {
      strip.bounds = vertex_box(source.vertices);
    }
    lod.vertices.insert(lod.vertices.end(), source.vertices.begin(), source.vertices.end());
    lod.indices.insert(lod.indices.end(), source.indices.begin(), source.indices.end());

    // A skinned level counts all its strips on part 0, while part_strips and strip_parts still
    // record the part each strip came from.
    MeshPart& counted = lod.parts[scene.skinned ? 0 : part_index];
    if (source.alpha) {
      ++counted.alpha_strip_count;
    } else {
      ++counted.opaque_strip_count;
    }
    part_strips[part_index].push_back(static_cast<uint32_t>(lod.strips.size()));
    strip_parts.push_back(part_index);
    lod.strips.push_back(strip);
  }

  // Minimum x y z, maximum x y z of the positions; 1e9 and -1e9 when empty.
  static std::array<float, 6> vertex_box(const std::vector<RenderVertex>& vertices) {
    // Starts inverted, so the first vertex with ordinary coordinates replaces both ends.
    std::array<float, 6> box = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (const RenderVertex& vertex : vertices) {
      for (int a = 0; a < 3; ++a) {
        if (vertex.position[a] < box[a]) box[a] = vertex.position[a];
        if (vertex.position[a] > box[3 + a]) box[3 + a] = vertex.position[a];
      }
    }
    return box;
  }
};

void lay_out_strips(const Scene& scene, const SceneLod& scene_lod, StripLayout& layout) {
  const size_t part_count = scene_lod.parts.size();
  size_t vertex_total = 0, index_total = 0, strip_total = 0;
  for (const ScenePart& part : scene_lod.parts) {
    for (const SceneStrip& strip : part.strips) {
      vertex_total += strip.vertices.size();
      index_total += strip.indices.size();
      ++strip_total;
    }
  }
  layout.lod.vertices.reserve(vertex_total);
  layout.lod.indices.reserve(index_total);
  layout.lod.strips.reserve(strip_total);
  layout.strip_parts.reserve(strip_total);

  if (scene.skinned) {
    // With the counts all on part 0, opaque strips of all parts must come before the alpha ones.
    // If part A has a1 opaque and a2 alpha and part B has b1 opaque, the order is a1, b1, a2; the
    // unskinned loop below gives a1, a2, b1.
    for (bool alpha : {false, true}) {
      for (size_t p = 0; p < part_count; ++p) {
        for (const SceneStrip& strip : scene_lod.parts[p].strips) {
          if (strip.alpha == alpha) layout.take(static_cast<uint32_t>(p), strip);
        }
      }
    }
    return;
  }
  for (size_t p = 0; p < part_count; ++p) {
    for (bool alpha : {false, true}) {
      for (const SceneStrip& strip : scene_lod.parts[p].strips) {
        if (strip.alpha == alpha) layout.take(static_cast<uint32_t>(p), strip);
      }
    }
  }
}

void stamp_vertex_layout(const Scene& scene, ModelLod& lod) {
  for (RenderVertex& vertex : lod.vertices) {
    vertex.layout_flags = lod.vertex_flags;
    vertex.has_tangent_frame = scene.tangents ? 1 : 0;
    vertex.is_skinned = scene.skinned ? 1 : 0;
    // Clears skinning values that the source vertices may carry.
    if (!scene.skinned) {
      vertex.weights = {};
      vertex.bone_slots = {};
    }
  }
}

std::array<float, 16> identity_matrix() {
  std::array<float, 16> m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

}  // namespace

ModelLod assemble_lod(const Scene& scene, const SceneLod& scene_lod) {
  ModelLod lod;
  lod.type = scene_lod.type.substr(0, 4);
  lod.threshold = scene_lod.threshold;
  lod.declared_part_count = static_cast<uint32_t>(scene_lod.parts.size());
  lod.vertex_flags = layout_word(scene);
  lod.vertex_stride = layout_stride(scene);
  lod.strip_stride = scene.skinned ? 68 : 48;

  start_parts(scene_lod, lod);
  // start_parts has to run before this, because take adds to the counters in lod.parts.
  StripLayout layout{scene, lod, {}, std::vector<std::vector<uint32_t>>(scene_lod.parts.size())};
  lay_out_strips(scene, scene_lod, layout);
  stamp_vertex_layout(scene, lod);
  if (scene.tangents) derive_tangents(lod, layout.strip_parts);
  for (size_t p = 0; p < lod.parts.size(); ++p) {
    part_sphere(lod, layout.part_strips[p], scene_lod.parts[p], lod.parts[p]);
  }

  lod.panm = scene_lod.panm_rows;
  lod.panm_stride = 68;
  // Set even when there are no rows, so the writer does not fall back to the model's own.
  lod.has_panm = 1;
  return lod;
}

void assemble_model(const Scene& scene, Model& model) {
  model.version = 0;
  model.has_header = 1;
  // 15 characters leave at least one zero byte in the 16-byte name field.
  model.name = scene.name.substr(0, 15);
  model.mesh_type = scene.skinned ? 2 : 1;
  model.declared_lod_count = static_cast<uint32_t>(scene.lods.size());

  model.lods.reserve(scene.lods.size());
  // Levels, registers and matrices are appended, so the model should arrive without any.
  for (const SceneLod& scene_lod : scene.lods) model.lods.push_back(assemble_lod(scene, scene_lod));
  model.max_radius = fixed_16_16(model_radius(model.lods));

  model.materials = scene.materials;
  model.material_stride = 584;

  model.lights = scene.lights;
  // Stops at the shorter list; lights without a falloff entry keep their projection as given.
  for (size_t i = 0; i < model.lights.size() && i < scene.light_falloffs.size(); ++i) {
    light_projection(model.lights[i], scene.light_falloffs[i]);
  }

  model.user_points = scene.user_points;
  for (const std::string& name : scene.registers) model.registers.push_back(name.substr(0, 24));
  model.register_stride = 24;

  model.matrices.reserve(scene.matrices.size() + 1);
  // The identity takes index 0, so scene matrix i ends up at i + 1.
  model.matrices.push_back(identity_matrix());
  model.matrices.insert(model.matrices.end(), scene.matrices.begin(), scene.matrices.end());
  model.matrix_stride = 64;

  compile_collision_block(scene, model);
  lay_out_occluders(scene, model);
}

void assemble_model(Scene&& scene, Model& model) {
  // The materials are the one list of large records; they move into the
  // model rather than being copied.
  std::vector<Material> materials = std::move(scene.materials);
  scene.materials.clear();
  // The material list is empty during this call, so a step in the const overload that read
  // materials would find none on this path.
  assemble_model(static_cast<const Scene&>(scene), model);
  model.materials = std::move(materials);
}

}  // namespace t3di
