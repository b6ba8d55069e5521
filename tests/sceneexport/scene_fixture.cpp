/*
 * Writes a model back as scene text and lists, field by field, where two models differ, so that a
 * failing test names the exact field a round trip changed. The comparison walks from the model
 * down through levels, materials, lights, collision and occlusion, and one Differences object is
 * handed by reference through the whole walk. Leaf fields end in its scalar comparison, which
 * appends the field's path when the values differ, so the result follows the order of the walk.
 * Lists of unequal length are reported by their counts alone.
 */
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <type_traits>

#include "model3di/writer.h"
#include "scenebuild/assemble_model.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/scene.h"
#include "sceneexport/scene_writer.h"

namespace t3di::test {

// Returns a copy of the text; a caller that passes `out` finds the same text there, next to the
// drops and notes. With a null `out` the writer fills a local output, whose drops and notes are
// lost on return.
std::string scene_text(const Model& model, SceneOutput* out) {
  SceneOutput local;
  SceneOutput& target = out ? *out : local;
  write_scene(model, "model.3di", TextureFileIndex{}, target);
  return target.text;
}

namespace {

// Collects the paths of differing fields.
struct Differences {
  // Paths in the order the fields were compared; an empty list means that no compared field
  // differed.
  std::vector<std::string> paths;

  template <typename T>
  void scalar(const T& a, const T& b, const std::string& path) {
    // Float bits are compared because == would call 0.0 and -0.0 equal and a NaN different from
    // itself. As bits, 0x00000000 and 0x80000000 differ, and a NaN kept unchanged counts as the
    // same.
    bool same;
    if constexpr (std::is_same_v<T, float>) {
      same = std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    } else {
      same = a == b;
    }
    if (!same) paths.push_back(path);
  }

  // More specialised than the template above, so a std::array argument lands here. Comparing the
  // array whole with == would skip the bit comparison of float elements; going element by element
  // keeps it and adds a suffix such as [1] to the path. An array of arrays recurses once for each
  // level.
  template <typename T, size_t N>
  void scalar(const std::array<T, N>& a, const std::array<T, N>& b, const std::string& path) {
    for (size_t k = 0; k < N; ++k) scalar(a[k], b[k], path + "[" + std::to_string(k) + "]");
  }

  // Lists: the count, then each element pair with `each`.
  template <typename T, typename Each>
  void list(const std::vector<T>& a, const std::vector<T>& b, const std::string& path, Each each) {
    // The return keeps the loop below from reading past the shorter list. A list of 3 strips
    // against one of 2 gives the one entry "strips.size 3 vs 2", with nothing said of the
    // elements.
    if (a.size() != b.size()) {
      paths.push_back(path + ".size " + std::to_string(a.size()) + " vs " + std::to_string(b.size()));
      return;
    }
    for (size_t k = 0; k < a.size(); ++k) each(a[k], b[k], path + "[" + std::to_string(k) + "]");
  }

  template <typename T>
  void scalars(const std::vector<T>& a, const std::vector<T>& b, const std::string& path) {
    list(a, b, path, [&](const T& x, const T& y, const std::string& p) { scalar(x, y, p); });
  }
};

// Needs d, a, b and path in scope under just these names. The field's spelling serves as both
// member access and path suffix, so SAME(bounds.bbox_min) compares the nested member and reports
// it with that full suffix. A field added to a model type stays uncompared until it gets an entry
// in the matching function.
#define SAME(field) d.scalar(a.field, b.field, path + "." #field)

void compare_vertex(Differences& d, const RenderVertex& a, const RenderVertex& b, const std::string& path) {
  SAME(position); SAME(weights); SAME(bone_slots); SAME(normal); SAME(uv0); SAME(uv1);
  // Tangent values are compared although the scene does not keep them: build derives them again,
  // and the second derivation has to give the same result.
  SAME(tangent); SAME(bitangent); SAME(layout_flags); SAME(has_tangent_frame); SAME(is_skinned);
}

// Start and count fields are compared as well as the strip's own data, so a strip whose vertices
// moved elsewhere in the level's lists shows up even if its shape is unchanged.
void compare_strip(Differences& d, const Strip& a, const Strip& b, const std::string& path) {
  SAME(material); SAME(index_start); SAME(index_count); SAME(triangle_count); SAME(primitive);
  SAME(vertex_start); SAME(vertex_count); SAME(bounds); SAME(bones); SAME(bone_count);
}

void compare_part(Differences& d, const MeshPart& a, const MeshPart& b, const std::string& path) {
  SAME(opaque_strip_count); SAME(alpha_strip_count); SAME(parent); SAME(rel_offset); SAME(abs_position);
  SAME(sphere_center); SAME(sphere_radius);
}

// Serves both a level's own rows and the model-level rows; the caller's path tells them apart, as
// in lods[0].panm[1].tracks[2].rate against model_panm[1].tracks[2].rate.
void compare_panm(Differences& d, const PanmRow& a, const PanmRow& b, const std::string& path) {
  SAME(flags); SAME(parent); SAME(part); SAME(matrix); SAME(matrix_offset); SAME(bind_matrix_index);
  for (size_t k = 0; k < kPanmTrackCount; ++k) {
    const std::string track = path + ".tracks[" + std::to_string(k) + "]";
    const PanmTrack& x = a.tracks[k];
    const PanmTrack& y = b.tracks[k];
    d.scalar(x.style, y.style, track + ".style");
    d.scalar(x.param, y.param, track + ".param");
    d.scalar(x.rate, y.rate, track + ".rate");
    d.scalar(x.start, y.start, track + ".start");
    d.scalar(x.end, y.end, track + ".end");
  }
}

void compare_lod(Differences& d, const ModelLod& a, const ModelLod& b, const std::string& path) {
  SAME(type); SAME(threshold); SAME(declared_part_count); SAME(vertex_stride); SAME(vertex_flags);
  SAME(strip_stride); SAME(panm_stride); SAME(has_panm);
  d.list(a.vertices, b.vertices, path + ".vertices",
         [&](auto& x, auto& y, const std::string& p) { compare_vertex(d, x, y, p); });
  d.scalars(a.indices, b.indices, path + ".indices");
  d.list(a.strips, b.strips, path + ".strips", [&](auto& x, auto& y, const std::string& p) { compare_strip(d, x, y, p); });
  d.list(a.parts, b.parts, path + ".parts", [&](auto& x, auto& y, const std::string& p) { compare_part(d, x, y, p); });
  d.list(a.panm, b.panm, path + ".panm", [&](auto& x, auto& y, const std::string& p) { compare_panm(d, x, y, p); });
}

void compare_generator(Differences& d, const Generator& a, const Generator& b, const std::string& path) {
  SAME(style); SAME(phase); SAME(reg); SAME(rate); SAME(start); SAME(end); SAME(colour_one); SAME(colour_two);
}

void compare_material(Differences& d, const Material& a, const Material& b, const std::string& path) {
  SAME(index); SAME(shader); SAME(texture_count); SAME(matflags); SAME(reflect); SAME(reflect2);
  SAME(emissive); SAME(emissive2); SAME(glass); SAME(glass2); SAME(alphatest); SAME(extra_a); SAME(extra_b);
  SAME(texanim_frames); SAME(texanim_type); SAME(texanim_time);
  // Runs over the full slot array and not just texture_count entries, so a value left in a slot
  // past the count is reported too.
  for (size_t k = 0; k < kMaxMaterialTextures; ++k) {
    const std::string slot = path + ".textures[" + std::to_string(k) + "]";
    const TextureSlot& x = a.textures[k];
    const TextureSlot& y = b.textures[k];
    d.scalar(x.name, y.name, slot + ".name");
    d.scalar(x.slot, y.slot, slot + ".slot");
    d.scalar(x.type, y.type, slot + ".type");
    d.scalar(x.flags, y.flags, slot + ".flags");
    d.scalar(x.frame, y.frame, slot + ".frame");
  }
  compare_generator(d, a.alphagen, b.alphagen, path + ".alphagen");
  compare_generator(d, a.rgbgen, b.rgbgen, path + ".rgbgen");
  compare_generator(d, a.rgbgen2, b.rgbgen2, path + ".rgbgen2");
  compare_generator(d, a.ugen, b.ugen, path + ".ugen");
  compare_generator(d, a.vgen, b.vgen, path + ".vgen");
}

void compare_light(Differences& d, const Light& a, const Light& b, const std::string& path) {
  SAME(position); SAME(atten_start); SAME(atten_end); SAME(style); SAME(phase); SAME(rate); SAME(colour_a);
  SAME(colour_b); SAME(part); SAME(flags); SAME(unknown); SAME(falloff); SAME(direction); SAME(cos_angle);
  SAME(view_proj);
}

void compare_user_point(Differences& d, const UserPoint& a, const UserPoint& b, const std::string& path) {
  SAME(position); SAME(direction); SAME(part); SAME(type); SAME(name);
}

// Vertices, normals, faces, volumes and planes stand in lists shared by the whole block, while
// sections and volumes hold counts. Both are compared, so records that moved from one section to
// its neighbour show up in the counts even when the shared lists are equal.
void compare_collision(Differences& d, const CollisionBlock& a, const CollisionBlock& b, const std::string& path) {
  SAME(bounds.bbox_min); SAME(bounds.bbox_max); SAME(bounds.radii); SAME(bounds.tail);
  d.scalars(a.verts, b.verts, path + ".verts");
  d.list(a.normals, b.normals, path + ".normals", [&](auto& x, auto& y, const std::string& p) {
    d.scalar(x.normal, y.normal, p + ".normal");
    d.scalar(x.extra, y.extra, p + ".extra");
  });
  d.list(a.bullet_faces, b.bullet_faces, path + ".bullet_faces", [&](auto& x, auto& y, const std::string& p) {
    d.scalar(x.corners, y.corners, p + ".corners");
    d.scalar(x.normal_index, y.normal_index, p + ".normal_index");
    d.scalar(x.face_words, y.face_words, p + ".face_words");
    d.scalar(x.flags, y.flags, p + ".flags");
    d.scalar(x.poly_type, y.poly_type, p + ".poly_type");
    d.scalar(x.extra, y.extra, p + ".extra");
  });
  d.list(a.volume_planes, b.volume_planes, path + ".volume_planes", [&](auto& x, auto& y, const std::string& p) {
    d.scalar(x.flags, y.flags, p + ".flags");
    d.scalar(x.normal, y.normal, p + ".normal");
    d.scalar(x.d, y.d, p + ".d");
  });
  d.list(a.volumes, b.volumes, path + ".volumes", [&](auto& x, auto& y, const std::string& p) {
    d.scalar(x.type, y.type, p + ".type");
    d.scalar(x.flags, y.flags, p + ".flags");
    d.scalar(x.box, y.box, p + ".box");
    d.scalar(x.plane_count, y.plane_count, p + ".plane_count");
  });
  d.list(a.sections, b.sections, path + ".sections", [&](auto& x, auto& y, const std::string& p) {
    d.scalar(x.section_word, y.section_word, p + ".section_word");
    d.scalar(x.vertex_count, y.vertex_count, p + ".vertex_count");
    d.scalar(x.face_count, y.face_count, p + ".face_count");
    d.scalar(x.normal_count, y.normal_count, p + ".normal_count");
    d.scalar(x.volume_count, y.volume_count, p + ".volume_count");
    d.scalar(x.parent, y.parent, p + ".parent");
    d.scalar(x.aux_words, y.aux_words, p + ".aux_words");
    d.scalar(x.offset, y.offset, p + ".offset");
    d.scalar(x.box_min, y.box_min, p + ".box_min");
    d.scalar(x.box_max, y.box_max, p + ".box_max");
    d.scalar(x.sphere_center, y.sphere_center, p + ".sphere_center");
    d.scalar(x.sphere_radius, y.sphere_radius, p + ".sphere_radius");
  });
  d.scalars(a.translations, b.translations, path + ".translations");
}

// Takes whole models because the four occlusion lists are direct members of Model; their paths
// start with the list's name and carry no prefix.
void compare_occlusion(Differences& d, const Model& a, const Model& b) {
  d.list(a.occ_records, b.occ_records, "occ_records", [&](auto& x, auto& y, const std::string& p) {
    d.scalar(x.type, y.type, p + ".type");
    d.scalar(x.section, y.section, p + ".section");
    d.scalar(x.connecting, y.connecting, p + ".connecting");
    d.scalar(x.extra, y.extra, p + ".extra");
    d.scalar(x.center, y.center, p + ".center");
    d.scalar(x.radius, y.radius, p + ".radius");
    d.scalar(x.slot_priority, y.slot_priority, p + ".slot_priority");
    d.scalar(x.vert_count, y.vert_count, p + ".vert_count");
    d.scalar(x.plane_count, y.plane_count, p + ".plane_count");
    d.scalar(x.face_count, y.face_count, p + ".face_count");
  });
  d.list(a.occ_verts, b.occ_verts, "occ_verts",
         [&](auto& x, auto& y, const std::string& p) { d.scalar(x.position, y.position, p); });
  d.list(a.occ_planes, b.occ_planes, "occ_planes", [&](auto& x, auto& y, const std::string& p) {
    d.scalar(x.normal, y.normal, p + ".normal");
    d.scalar(x.d, y.d, p + ".d");
  });
  d.list(a.occ_faces, b.occ_faces, "occ_faces", [&](auto& x, auto& y, const std::string& p) {
    d.scalar(x.corners, y.corners, p + ".corners");
    d.scalar(x.plane, y.plane, p + ".plane");
    d.scalar(x.edges_a, y.edges_a, p + ".edges_a");
    d.scalar(x.edges_b, y.edges_b, p + ".edges_b");
  });
}

}  // namespace

std::vector<std::string> model_differences(const Model& a, const Model& b) {
  Differences d;
  // The variable exists for SAME: header fields come out as model.version, while the lists below
  // pass their own root and come out as lods[0] and so on, without the prefix.
  const std::string path = "model";
  SAME(version); SAME(has_header); SAME(name); SAME(mesh_type); SAME(declared_lod_count); SAME(max_radius);
  SAME(material_stride); SAME(register_stride); SAME(matrix_stride); SAME(occ_vert_stride); SAME(occ_face_stride);
  SAME(occ_record_stride); SAME(occ_plane_stride); SAME(model_panm_stride);
  d.scalars(a.info_bytes, b.info_bytes, "info_bytes");
  d.scalars(a.registers, b.registers, "registers");
  d.scalars(a.matrices, b.matrices, "matrices");
  d.list(a.lods, b.lods, "lods", [&](auto& x, auto& y, const std::string& p) { compare_lod(d, x, y, p); });
  d.list(a.materials, b.materials, "materials",
         [&](auto& x, auto& y, const std::string& p) { compare_material(d, x, y, p); });
  d.list(a.lights, b.lights, "lights", [&](auto& x, auto& y, const std::string& p) { compare_light(d, x, y, p); });
  d.list(a.user_points, b.user_points, "user_points",
         [&](auto& x, auto& y, const std::string& p) { compare_user_point(d, x, y, p); });
  d.list(a.model_panm, b.model_panm, "model_panm",
         [&](auto& x, auto& y, const std::string& p) { compare_panm(d, x, y, p); });
  // Presence is settled before the block is dereferenced: one model with a block and one without
  // gives a single entry, two without give none, and only two present blocks are compared.
  if (a.collision.has_value() != b.collision.has_value()) {
    d.paths.push_back("collision presence");
  } else if (a.collision) {
    compare_collision(d, *a.collision, *b.collision, "collision");
  }
  compare_occlusion(d, a, b);
  return d.paths;
}

#undef SAME

}  // namespace t3di::test
