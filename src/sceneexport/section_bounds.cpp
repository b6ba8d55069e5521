/*
 * Gathers, for each collision section, the points the written scene gives back, and passes them
 * with a box to derive_bounds, so that the result can be compared with the stored bounds. The
 * shared tables are first cut into one run per section; the mesh type then decides whether points
 * come from paired parts or from bone weights. The layouts must belong to the same model, since
 * their strip and vertex numbers index its levels directly.
 */
#include "sceneexport/section_bounds.h"

#include <algorithm>
#include <cmath>

#include "scenebuild/collision_points.h"
#include "scenebuild/fixed_point.h"
#include "sceneexport/table_runs.h"

namespace t3di {
namespace {

using Point = CollisionPoint;

float on_collision_grid(double x) { return truncated_low16_grid(x, 256.0f); }

// The runs of one section in the collision tables.
struct SectionRuns {
  TableRun verts;
  TableRun faces;
  TableRun volumes;
};

std::vector<SectionRuns> section_runs(const CollisionBlock& block) {
  std::vector<SectionRuns> runs;
  size_t verts = 0, faces = 0, volumes = 0;
  for (const CollisionSection& section : block.sections) {
    // The cursors carry over from section to section, so the sections must be walked in stored
    // order. With 8 vertices and counts of 5 and 6, the runs are 0 to 5 and 5 to 8, the second cut
    // short by the table's end.
    runs.push_back({take_run(verts, block.verts.size(), section.vertex_count),
                    take_run(faces, block.bullet_faces.size(), section.face_count),
                    take_run(volumes, block.volumes.size(), section.volume_count)});
  }
  return runs;
}

// Calls visit(vertex) for every vertex the text writes for the strips of
// `entries`.
template <typename Visit>
void for_written_vertices(const ModelLod& lod, const LodLayout& layout, const std::vector<StripEntry>& entries,
                          Visit visit) {
  for (const StripEntry& entry : entries) {
    const Strip& strip = lod.strips[entry.strip];
    for (uint32_t k : layout.strips[entry.strip].vertices) visit(lod.vertices[strip.vertex_start + k]);
  }
}

size_t written_triangles(const LodLayout& layout, const std::vector<StripEntry>& entries) {
  size_t triangles = 0;
  for (const StripEntry& entry : entries) {
    const StripView& view = layout.strips[entry.strip];
    // A strip without a triangle list adds nothing here, though for_written_vertices still visits
    // its vertices.
    if (view.has_triangles) triangles += view.triangles.size();
  }
  return triangles;
}

// Rigid: the first level whose parts pair one to one with the sections by
// triangle and face counts lends each section its part's vertices, when
// they lie exactly on the section's vertices; else a section's points are
// its own vertices.
void rigid_points(const Model& model, const std::vector<LodLayout>& layouts, const std::vector<SectionRuns>& runs,
                  std::vector<std::vector<Point>>& points) {
  const CollisionBlock& block = *model.collision;
  const size_t sections = block.sections.size();
  for (size_t level = 0; level < model.lods.size() && level < layouts.size(); ++level) {
    const LodLayout& layout = layouts[level];
    // Part i pairs with section i by position, so equal counts also keep layout.parts[i] in range
    // below.
    if (layout.parts.size() != sections) continue;
    bool pairs = true;
    for (size_t i = 0; i < sections && pairs; ++i) pairs = written_triangles(layout, layout.parts[i]) == runs[i].faces.size();
    if (!pairs) continue;
    for (size_t i = 0; i < sections; ++i) {
      std::vector<Point> positions;
      std::vector<GridKey> grid;
      for_written_vertices(model.lods[level], layout, layout.parts[i], [&](const RenderVertex& v) {
        // The exact position is what the section receives; the copy put on the grid serves only
        // for the comparison with the section's own vertices.
        const Point p = mission_point(v.position);
        positions.push_back(p);
        grid.push_back(grid_key({on_collision_grid(p[0]), on_collision_grid(p[1]), on_collision_grid(p[2])}));
      });
      std::vector<GridKey> own;
      for (size_t k = runs[i].verts.begin; k < runs[i].verts.end; ++k) {
        const auto& v = block.verts[k];
        own.push_back(grid_key(v));
      }
      // Compared as sets, so order and repeats do not count: corners a, b, c, c, b, d match own
      // vertices a, b, c, d. One vertex too many on either side leaves points[i] empty for the
      // fallback below.
      if (sorted_unique(std::move(grid)) == sorted_unique(std::move(own))) points[i] = std::move(positions);
    }
    // The first level that pairs settles the matter, even if some of its sections failed the
    // vertex test; those do not try a later level.
    break;
  }
  for (size_t i = 0; i < sections; ++i) {
    // Still empty when no level paired, when the vertices differed, or when the part wrote none.
    if (!points[i].empty()) continue;
    for (size_t k = runs[i].verts.begin; k < runs[i].verts.end; ++k) {
      const auto& v = block.verts[k];
      points[i].push_back({static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])});
    }
  }
}

// Skinned: level 0's vertices join the section of each bone they weigh on.
void skinned_points(const Model& model, const std::vector<LodLayout>& layouts, const std::vector<SectionRuns>& runs,
                    std::vector<std::vector<Point>>& points) {
  if (!model.lods.empty() && !layouts.empty()) {
    const ModelLod& lod = model.lods[0];
    for (const std::vector<StripEntry>& entries : layouts[0].parts) {
      for (const StripEntry& entry : entries) {
        const Strip& strip = lod.strips[entry.strip];
        // The stored count is capped at the size of the bone array, so a larger count cannot lead
        // to a read past its end.
        const size_t bone_count = std::min<size_t>(strip.bone_count, strip.bones.size());
        for (uint32_t k : layouts[0].strips[entry.strip].vertices) {
          const RenderVertex& v = lod.vertices[strip.vertex_start + k];
          for (int j = 0; j < 3; ++j) {
            // Written as a negated test so that a NaN weight is skipped too. Weights of 0.5, 0.5
            // and 0 add the vertex to the sections of two bones; two slots naming the same bone
            // add it twice.
            if (!(v.weights[j] > 0.0f) || v.bone_slots[j] >= bone_count) continue;
            const uint8_t bone = strip.bones[v.bone_slots[j]];
            if (bone < points.size()) points[bone].push_back(mission_point(v.position));
          }
        }
      }
    }
  }
  // A section with neither vertices nor faces of its own ends up without points, even when level 0
  // has vertices weighted to its bone.
  for (size_t i = 0; i < points.size(); ++i) {
    if (runs[i].verts.size() == 0 && runs[i].faces.size() == 0) points[i].clear();
  }
}

using Box = CollisionBox;

}  // namespace

std::vector<SectionBounds> derived_section_bounds(const Model& model, const std::vector<LodLayout>& layouts) {
  const CollisionBlock& block = *model.collision;
  const bool skinned = model.mesh_type == 2;
  const std::vector<SectionRuns> runs = section_runs(block);
  std::vector<std::vector<Point>> points(block.sections.size());
  if (skinned) {
    skinned_points(model, layouts, runs, points);
  } else {
    rigid_points(model, layouts, runs, points);
  }

  // Occluder vertices, by the section byte of their record.
  std::vector<std::vector<Point>> occluder_points(block.sections.size());
  size_t cursor = 0;
  for (const OcclusionRecord& record : model.occ_records) {
    // The run is taken before the section byte is tested, because a record that names no existing
    // section still owns its vertices. Skipping it first would shift the runs of the records after
    // it.
    const TableRun verts = take_run(cursor, model.occ_verts.size(), record.vert_count);
    if (record.section >= occluder_points.size()) continue;
    for (size_t k = verts.begin; k < verts.end; ++k) {
      occluder_points[record.section].push_back(mission_point(model.occ_verts[k].position));
    }
  }

  std::vector<SectionBounds> result(block.sections.size());
  for (size_t s = 0; s < block.sections.size(); ++s) {
    Box box;
    for (const Point& p : points[s]) box.take(p);
    if (!skinned) {
      for (size_t k = runs[s].volumes.begin; k < runs[s].volumes.end; ++k) {
        const auto& b = block.volumes[k].box;
        // The six values are two corners in 16.16, so 98304 enters as 1.5. Taking both corners
        // stretches the box over the whole volume.
        box.take({b[0] / 65536.0, b[1] / 65536.0, b[2] / 65536.0});
        box.take({b[3] / 65536.0, b[4] / 65536.0, b[5] / 65536.0});
      }
      for (const Point& p : occluder_points[s]) box.take(p);
    }
    // Volume corners and occluder vertices have widened the box by now, but they are not among the
    // points handed over with it.
    result[s] = derive_bounds(box, points[s]);
  }
  return result;
}

// The comparison is exact, with no tolerance: a difference of one unit in one value is enough to
// make it false.
bool has_bounds(const CollisionSection& section, const SectionBounds& bounds) {
  return section.box_min == bounds.box_min && section.box_max == bounds.box_max &&
         section.sphere_center == bounds.sphere_center && section.sphere_radius == bounds.sphere_radius;
}

}  // namespace t3di
