// Occlusion records, collision sections and collision translations, each
// table walked in runs (table_runs.h).
//
// Values build derives are left out: occluder centres, radii and edge
// words, and the sphere and box of a section with vertices or volumes when
// build derives the stored ones back (section_bounds.h).
#include <algorithm>
#include <string>
#include <vector>

#include "sceneexport/scene_writer.h"
#include "sceneexport/section_bounds.h"
#include "sceneexport/table_runs.h"

namespace t3di {
namespace {

void append_fixed_values(SceneOutput& out, const int32_t* values, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    append_text(out, " ");
    append_fixed(out, values[k]);
  }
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

void write_section(const CollisionBlock& block, size_t s, const SectionBounds* derived, SectionCursors& cursors,
                   SceneOutput& out) {
  const CollisionSection& section = block.sections[s];
  append_text(out, "cobj ");
  append_int(out, section.parent);
  append_fixed_values(out, section.offset.data(), 3);
  append_text(out, "  # section " + std::to_string(s) + "\n");

  // build derives the sphere and box of a section with vertices or volumes,
  // and of one without them whose box is inverted (an empty box). Stored
  // bounds that it would not derive again are kept with an explicit csphere
  // (which takes no negative radius).
  const bool has_geometry = section.vertex_count != 0 || section.volume_count != 0;
  if (!has_geometry && section.box_max[0] >= section.box_min[0]) {
    write_csphere(section, out);
  } else if (has_geometry && derived && !has_bounds(section, *derived) && section.sphere_radius >= 0) {
    write_csphere(section, out);
  }

  const TableRun verts = take_run(cursors.verts, block.verts.size(), section.vertex_count);
  for (size_t k = verts.begin; k < verts.end; ++k) {
    append_text(out, "cv");
    append_floats(out, block.verts[k].data(), 3);
    append_text(out, "\n");
  }

  const TableRun faces = take_run(cursors.faces, block.bullet_faces.size(), section.face_count);
  for (size_t k = faces.begin; k < faces.end; ++k) {
    const BulletFace& face = block.bullet_faces[k];
    append_text(out, "cf");
    for (int16_t corner : face.corners) {
      append_text(out, " ");
      append_int(out, corner);
    }
    append_text(out, " ");
    append_int(out, face.poly_type);
    append_text(out, " ");
    append_int(out, face.flags);
    const int64_t normal = cursors.normal_base + face.normal_index;
    if (face.normal_index >= 0 && normal >= 0 && normal < static_cast<int64_t>(block.normals.size())) {
      append_floats(out, block.normals[static_cast<size_t>(normal)].normal.data(), 3);
    }
    append_text(out, "\n");
  }

  const TableRun volumes = take_run(cursors.volumes, block.volumes.size(), section.volume_count);
  for (size_t k = volumes.begin; k < volumes.end; ++k) {
    const CollisionVolume& volume = block.volumes[k];
    append_text(out, "cvolume ");
    append_int(out, volume.type);
    append_text(out, " ");
    append_int(out, volume.flags);
    append_fixed_values(out, volume.box.data(), 6);
    append_text(out, "\n");
    const TableRun planes = take_run(cursors.planes, block.volume_planes.size(), volume.plane_count);
    for (size_t p = planes.begin; p < planes.end; ++p) {
      const VolumePlane& plane = block.volume_planes[p];
      append_text(out, "cp");
      append_floats(out, plane.normal.data(), 3);
      append_floats(out, &plane.d, 1);
      append_text(out, " ");
      append_int(out, plane.flags);
      append_text(out, "\n");
    }
  }
}

}  // namespace

void write_occluders(const Model& model, SceneOutput& out) {
  size_t vert_cursor = 0, plane_cursor = 0, face_cursor = 0;
  for (size_t i = 0; i < model.occ_records.size(); ++i) {
    const OcclusionRecord& record = model.occ_records[i];
    append_text(out, "occ ");
    append_int(out, record.type);
    append_text(out, " ");
    append_int(out, record.section);
    append_text(out, " ");
    append_int(out, record.connecting);
    append_text(out, "  # record " + std::to_string(i) + "\n");
    if (!(record.slot_priority == 0.0f)) drop(out, "occ record " + std::to_string(i) + " slot_priority_scale");

    const TableRun verts = take_run(vert_cursor, model.occ_verts.size(), record.vert_count);
    for (size_t k = verts.begin; k < verts.end; ++k) {
      append_text(out, "ov ");
      append_mission_vector(out, model.occ_verts[k].position);
      append_text(out, "\n");
    }
    const TableRun planes = take_run(plane_cursor, model.occ_planes.size(), record.plane_count);
    for (size_t k = planes.begin; k < planes.end; ++k) {
      append_text(out, "op ");
      append_mission_vector(out, model.occ_planes[k].normal);
      append_text(out, " ");
      append_float(out, model.occ_planes[k].d);
      append_text(out, "\n");
    }
    const TableRun faces = take_run(face_cursor, model.occ_faces.size(), record.face_count);
    for (size_t k = faces.begin; k < faces.end; ++k) {
      const OccFace& face = model.occ_faces[k];
      append_text(out, "of");
      for (uint8_t value : {face.corners[0], face.corners[1], face.corners[2], face.plane}) {
        append_text(out, " ");
        append_int(out, value);
      }
      append_text(out, "\n");
    }
  }
}

void write_collision_sections(const Model& model, const std::vector<LodLayout>& layouts, SceneOutput& out) {
  if (!model.collision || model.collision->sections.empty()) return;
  const CollisionBlock& block = *model.collision;
  const bool any_geometry = std::any_of(block.sections.begin(), block.sections.end(), [](const CollisionSection& c) {
    return c.vertex_count != 0 || c.volume_count != 0;
  });
  std::vector<SectionBounds> derived;
  if (any_geometry) derived = derived_section_bounds(model, layouts);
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
