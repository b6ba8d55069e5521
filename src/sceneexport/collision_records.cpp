// Occlusion records, collision sections and collision translations, each
// table walked in runs (table_runs.h).
//
// Values build derives are left out: occluder centres, radii and edge
// words, and the sphere and box of a section with vertices or volumes when
// build derives the stored ones back (section_bounds.h).
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "scenebuild/collision_compile.h"
#include "scenebuild/occlusion_compile.h"
#include "sceneexport/scene_writer.h"
#include "sceneexport/section_bounds.h"
#include "sceneexport/table_runs.h"
#include "text/number_format.h"

namespace t3di {
namespace {

void append_fixed_values(SceneOutput& out, const int32_t* values, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    append_text(out, " ");
    append_fixed(out, values[k]);
  }
}

// A stated count that its run does not match (a negative count, or one
// past the end of the table) comes back as the number written.
void drop_cut_run(SceneOutput& out, const std::string& label, int64_t count, const TableRun& run, const char* what) {
  if (count == static_cast<int64_t>(run.size())) return;
  drop(out, label + " states " + std::to_string(count) + " " + what + " (" + std::to_string(run.size()) +
                " in its tables)");
}

void append_floats(SceneOutput& out, const float* values, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    append_text(out, " ");
    append_float(out, values[k]);
  }
}

// The cursors of the tables that sections and volumes own runs of.
struct SectionCursors {
  size_t verts = 0;
  size_t faces = 0;
  size_t volumes = 0;
  size_t planes = 0;
  int64_t normal_base = 0;  // first normal of the section; face normal indices are relative to it
};

void write_csphere(const CollisionSection& section, SceneOutput& out) {
  append_text(out, "csphere");
  append_fixed_values(out, section.sphere_center.data(), 3);
  append_fixed_values(out, &section.sphere_radius, 1);
  append_fixed_values(out, section.box_min.data(), 3);
  append_fixed_values(out, section.box_max.data(), 3);
  append_text(out, "\n");
}

// A coordinate `cv` takes: magnitude below 128 (the 8.8 range), not NaN.
float acceptable_cv_coordinate(float value) {
  constexpr float kLargest = 32767.0f / 256.0f;
  if (std::isnan(value)) return 0.0f;
  return std::clamp(value, -kLargest, kLargest);
}

std::string fixed_text(int32_t value) {
  std::string text;
  t3di::append_double(text, static_cast<double>(value) / 65536.0);
  return text;
}

std::string float_text(float value) {
  std::string text;
  t3di::append_float(text, value);
  return text;
}

// `built` receives each vertex as build compiles it.
void write_vertices(const CollisionBlock& block, const TableRun& run, const std::string& label, SceneSection& built,
                    SceneOutput& out) {
  const size_t written = std::min(run.size(), kMaxSectionVertices);
  for (size_t k = run.begin; k < run.begin + written; ++k) {
    std::array<float, 3> v = block.verts[k];
    std::vector<std::string> changed;
    for (float& c : v) {
      const float accepted = acceptable_cv_coordinate(c);
      if (std::bit_cast<uint32_t>(accepted) != std::bit_cast<uint32_t>(c)) {
        changed.push_back(label + " cv " + std::to_string(k - run.begin) + " coordinate " + float_text(c) +
                          " (written as " + float_text(accepted) + ")");
        c = accepted;
      }
    }
    append_text(out, "cv");
    append_floats(out, v.data(), 3);
    append_text(out, "\n");
    for (const std::string& message : changed) drop(out, message);
    add_collision_vertex(built, {v[0], v[1], v[2]});
  }
  if (written < run.size()) {
    drop(out, label + ": " + std::to_string(run.size() - written) + " vertices past " +
                  std::to_string(kMaxSectionVertices) + " (left out)");
  }
}

// Takes back the face compile_face just added, with its new normal.
void undo_face(SceneSection& section) {
  const CollisionNormal& normal = section.normals.back();
  NormalKey key;
  for (size_t k = 0; k < 3; ++k) key.bits[k] = std::bit_cast<uint32_t>(normal.normal[k]);
  key.code = normal.extra;
  const auto found = section.normal_lookup.find(key);
  if (found != section.normal_lookup.end() && found->second == static_cast<int32_t>(section.normals.size() - 1)) {
    section.normal_lookup.erase(found);
  }
  section.normals.pop_back();
  section.faces.pop_back();
}

// `section` holds the section's vertices as build compiles them, and
// receives each face written.
void write_faces(const CollisionBlock& block, const TableRun& run, int64_t normal_base, const std::string& label,
                 SceneSection& section, SceneOutput& out) {
  const int64_t vertices = static_cast<int64_t>(section.vertices.size());
  for (size_t k = run.begin; k < run.end; ++k) {
    const BulletFace& face = block.bullet_faces[k];
    const std::string name = label + " face " + std::to_string(k - run.begin);
    const auto missing = std::find_if(face.corners.begin(), face.corners.end(),
                                      [&](int16_t corner) { return corner < 0 || corner >= vertices; });
    if (missing != face.corners.end()) {
      drop(out, name + " names vertex " + std::to_string(*missing) + " the section lacks (left out)");
      continue;
    }
    std::optional<Vec3d> normal;
    const int64_t n = normal_base + face.normal_index;
    if (face.normal_index >= 0 && n >= 0 && n < static_cast<int64_t>(block.normals.size())) {
      const auto& stored = block.normals[static_cast<size_t>(n)].normal;
      normal = Vec3d{stored[0], stored[1], stored[2]};
    }
    const size_t normals_before = section.normals.size();
    const bool kept = compile_face(section, face.corners[0], face.corners[1], face.corners[2], face.poly_type,
                                   face.flags, normal);
    if (kept && section.normals.size() > kMaxSectionVertices && section.normals.size() > normals_before) {
      undo_face(section);
      drop(out, name + " needs a normal past the section's " + std::to_string(kMaxSectionVertices) + " (left out)");
      continue;
    }
    append_text(out, "cf");
    for (int16_t corner : face.corners) {
      append_text(out, " ");
      append_int(out, corner);
    }
    append_text(out, " ");
    append_int(out, face.poly_type);
    append_text(out, " ");
    append_int(out, face.flags);
    if (normal) append_floats(out, block.normals[static_cast<size_t>(n)].normal.data(), 3);
    append_text(out, "\n");
    if (!kept) drop(out, name + " has collinear corners and no normal (build skips it)");
  }
}

void write_volumes(const CollisionBlock& block, const TableRun& run, size_t& plane_cursor, const std::string& label,
                   SceneOutput& out) {
  for (size_t k = run.begin; k < run.end; ++k) {
    const CollisionVolume& volume = block.volumes[k];
    const TableRun planes = take_run(plane_cursor, block.volume_planes.size(), volume.plane_count);
    const std::string name = label + " volume " + std::to_string(k - run.begin);
    if (planes.size() < 4) {
      drop(out, name + " has " + std::to_string(planes.size()) + " planes (left out; build takes 4 or more)");
      continue;
    }
    append_text(out, "cvolume ");
    append_int(out, volume.type);
    append_text(out, " ");
    append_int(out, static_cast<int32_t>(volume.flags));
    append_fixed_values(out, volume.box.data(), 6);
    append_text(out, "\n");
    for (size_t p = planes.begin; p < planes.end; ++p) {
      const VolumePlane& plane = block.volume_planes[p];
      append_text(out, "cp");
      append_floats(out, plane.normal.data(), 3);
      append_floats(out, &plane.d, 1);
      append_text(out, " ");
      append_int(out, plane.flags);
      append_text(out, "\n");
    }
    drop_cut_run(out, name, volume.plane_count, planes, "planes");
  }
}

// True when the text gives the section vertices or volumes: a vertex of
// its run, or a volume of four planes or more.
bool written_geometry(const CollisionBlock& block, const CollisionSection& section, SectionCursors cursors) {
  if (take_run(cursors.verts, block.verts.size(), section.vertex_count).size() > 0) return true;
  const TableRun volumes = take_run(cursors.volumes, block.volumes.size(), section.volume_count);
  for (size_t k = volumes.begin; k < volumes.end; ++k) {
    if (take_run(cursors.planes, block.volume_planes.size(), block.volumes[k].plane_count).size() >= 4) return true;
  }
  return false;
}

void write_section(const CollisionBlock& block, size_t s, const SectionBounds* derived, SectionCursors& cursors,
                   SceneOutput& out) {
  const CollisionSection& section = block.sections[s];
  const std::string label = "cobj " + std::to_string(s);
  append_text(out, "cobj ");
  append_int(out, section.parent);
  append_fixed_values(out, section.offset.data(), 3);
  append_text(out, "  # section " + std::to_string(s) + "\n");

  // build derives the sphere and box of a section with vertices or volumes,
  // and of one without them whose box is inverted (an empty box). Stored
  // bounds that it would not derive again are kept with an explicit csphere
  // (which takes no negative radius), except an inverted box without
  // geometry, which a csphere does not carry over: that one is dropped.
  const bool has_geometry = written_geometry(block, section, cursors);
  const bool inverted = section.box_max[0] < section.box_min[0];
  const bool derived_again = derived && has_bounds(section, *derived);
  if ((!has_geometry && !inverted) || (has_geometry && !derived_again)) {
    CollisionSection written = section;
    written.sphere_radius = std::max(section.sphere_radius, 0);
    write_csphere(written, out);
    if (written.sphere_radius != section.sphere_radius) {
      drop(out, label + " csphere radius " + fixed_text(section.sphere_radius) + " (written as 0)");
    }
  } else if (!has_geometry && !derived_again) {
    drop(out, label + " sphere and inverted box (build derives them again)");
  }

  // What build makes of the vertices and faces as they are written: the
  // writer learns which face build skips as collinear and when the normal
  // table would outgrow its signed 16-bit indices.
  SceneSection built;
  const TableRun verts = take_run(cursors.verts, block.verts.size(), section.vertex_count);
  const TableRun faces = take_run(cursors.faces, block.bullet_faces.size(), section.face_count);
  const TableRun volumes = take_run(cursors.volumes, block.volumes.size(), section.volume_count);
  drop_cut_run(out, label, section.vertex_count, verts, "vertices");
  drop_cut_run(out, label, section.face_count, faces, "faces");
  drop_cut_run(out, label, section.volume_count, volumes, "volumes");
  write_vertices(block, verts, label, built, out);
  write_faces(block, faces, cursors.normal_base, label, built, out);
  write_volumes(block, volumes, cursors.planes, label, out);
}

}  // namespace

void write_occluders(const Model& model, SceneOutput& out) {
  size_t vert_cursor = 0, plane_cursor = 0, face_cursor = 0;
  for (size_t i = 0; i < model.occ_records.size(); ++i) {
    const OcclusionRecord& record = model.occ_records[i];
    const std::string label = "occ record " + std::to_string(i);
    append_text(out, "occ ");
    append_int(out, record.type);
    append_text(out, " ");
    append_int(out, record.section);
    append_text(out, " ");
    append_int(out, record.connecting);
    append_text(out, "  # record " + std::to_string(i) + "\n");
    if (!(record.slot_priority == 0.0f)) drop(out, label + " slot_priority_scale");

    // build takes at most 128 vertices and 32 planes, and faces that name
    // one of each; the rest is left out.
    const TableRun verts = take_run(vert_cursor, model.occ_verts.size(), record.vert_count);
    const size_t vert_count = std::min(verts.size(), kMaxOccluderVertices);
    for (size_t k = verts.begin; k < verts.begin + vert_count; ++k) {
      append_text(out, "ov ");
      append_mission_vector(out, model.occ_verts[k].position);
      append_text(out, "\n");
    }
    if (vert_count < verts.size()) {
      drop(out, label + ": " + std::to_string(verts.size() - vert_count) + " vertices past " +
                    std::to_string(kMaxOccluderVertices) + " (left out)");
    }
    const TableRun planes = take_run(plane_cursor, model.occ_planes.size(), record.plane_count);
    const size_t plane_count = std::min(planes.size(), kMaxOccluderPlanes);
    for (size_t k = planes.begin; k < planes.begin + plane_count; ++k) {
      append_text(out, "op ");
      append_mission_vector(out, model.occ_planes[k].normal);
      append_text(out, " ");
      append_float(out, model.occ_planes[k].d);
      append_text(out, "\n");
    }
    if (plane_count < planes.size()) {
      drop(out, label + ": " + std::to_string(planes.size() - plane_count) + " planes past " +
                    std::to_string(kMaxOccluderPlanes) + " (left out)");
    }
    if (plane_count == 0 && vert_count > 0) {
      drop(out, label + " has no planes (build gives it the planes of its vertices)");
    }
    const TableRun faces = take_run(face_cursor, model.occ_faces.size(), record.face_count);
    drop_cut_run(out, label, record.vert_count, verts, "vertices");
    drop_cut_run(out, label, record.plane_count, planes, "planes");
    drop_cut_run(out, label, record.face_count, faces, "faces");
    size_t planeless = 0;
    for (size_t k = faces.begin; k < faces.end; ++k) {
      const OccFace& face = model.occ_faces[k];
      const std::string name = label + " face " + std::to_string(k - faces.begin);
      if (plane_count == 0) {
        ++planeless;
        continue;
      }
      const auto missing = std::find_if(face.corners.begin(), face.corners.end(),
                                        [&](uint8_t corner) { return corner >= vert_count; });
      if (missing != face.corners.end()) {
        drop(out, name + " names vertex " + std::to_string(*missing) + " the record lacks (left out)");
        continue;
      }
      if (face.plane >= plane_count) {
        drop(out, name + " names plane " + std::to_string(face.plane) + " the record lacks (left out)");
        continue;
      }
      append_text(out, "of");
      for (uint8_t value : {face.corners[0], face.corners[1], face.corners[2], face.plane}) {
        append_text(out, " ");
        append_int(out, value);
      }
      append_text(out, "\n");
    }
    if (planeless > 0) drop(out, label + ": " + std::to_string(planeless) + " faces without planes (left out)");
  }
}

void write_collision_sections(const Model& model, const std::vector<LodLayout>& layouts, SceneOutput& out) {
  if (!model.collision || model.collision->sections.empty()) return;
  const CollisionBlock& block = *model.collision;
  const std::vector<SectionBounds> derived = derived_section_bounds(model, layouts);
  SectionCursors cursors;
  for (size_t s = 0; s < block.sections.size(); ++s) {
    write_section(block, s, derived.empty() ? nullptr : &derived[s], cursors, out);
    cursors.normal_base += block.sections[s].normal_count;
  }
}

void write_translations(const Model& model, SceneOutput& out) {
  if (!model.collision) return;
  const CollisionBlock& block = *model.collision;
  for (const std::array<int32_t, 3>& row : block.translations) {
    append_text(out, "cxlt");
    append_fixed_values(out, row.data(), 3);
    append_text(out, "\n");
  }
  if (!block.translations.empty()) return;
  // Without a cxlt record build derives one row per section after the
  // first (per section in a skinned model); keep the table empty.
  const size_t sections = block.sections.size();
  const size_t derived = model.mesh_type == 2 ? sections : (sections > 0 ? sections - 1 : 0);
  if (derived > 0) append_text(out, "cxlt  # an empty table\n");
}

}  // namespace t3di
