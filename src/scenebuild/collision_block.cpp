/*
 * Turns the scene's compiled sections into the model's collision block. The model-wide bounds come
 * first and read the strips already laid out in the model. Then each section adds one record and
 * appends its vertices, normals, faces, volumes and planes to shared tables in the same order, so
 * the start of a run is the sum of the counts before it. Seam flags follow, because they index the
 * finished volume and plane tables, and the table sizes are stored last. Render positions pass
 * through mission_point before they meet section data, which is in mission axes already.
 */
#include "scenebuild/collision_block.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "scenebuild/collision_compile.h"
#include "scenebuild/collision_points.h"
#include "scenebuild/fixed_point.h"

namespace t3di {
namespace {

using Point = CollisionPoint;
constexpr double kBoxStart = kCollisionBoxStart;

using Box = CollisionBox;

// trunc(65536 * value) / 65536 as a float: the 16.16 grid of the block bounds.
float on_truncated_16_16(double value) {
  // Truncation moves a value towards zero, so a negative minimum moves inwards: -1.00001 becomes
  // -65536.655, then -65536, then -1.0.
  return static_cast<float>(static_cast<double>(truncate_to_i64(value * 65536.0)) / 65536.0);
}

size_t triangle_count(const ScenePart& part) {
  size_t triangles = 0;
  for (const SceneStrip& strip : part.strips) triangles += strip.indices.size() / 3;
  return triangles;
}

// The first level whose parts pair one to one with the sections: as many
// parts as sections, and part i draws exactly as many triangles as section
// i has faces.
const SceneLod* matching_lod(const Scene& scene) {
  for (const SceneLod& lod : scene.lods) {
    // Order counts as well as totals: sections with 12 and 8 faces match parts drawing 12 and 8
    // triangles, not 8 and 12. A collinear face that compile_face dropped is missing from the
    // section's count, so a part that still draws it no longer pairs.
    if (lod.parts.size() != scene.sections.size()) continue;
    bool pairs = true;
    for (size_t i = 0; i < lod.parts.size() && pairs; ++i) {
      pairs = triangle_count(lod.parts[i]) == scene.sections[i].faces.size();
    }
    if (pairs) return &lod;
  }
  return nullptr;
}

void rigid_section_points(const Scene& scene, std::vector<std::vector<Point>>& points) {
  if (const SceneLod* lod = matching_lod(scene)) {
    for (size_t i = 0; i < scene.sections.size(); ++i) {
      std::vector<Point> positions;
      std::vector<GridKey> grid;
      for (const SceneStrip& strip : lod->parts[i].strips) {
        for (const RenderVertex& vertex : strip.vertices) {
          const Point p = mission_point(vertex.position);
          positions.push_back(p);
          // The grid key uses the same 8.8 conversion as the section's vertices, while the
          // position keeps its full precision. A mission x of 1.001 compares equal to a stored
          // 1.0, yet the bounds are later taken from 1.001.
          grid.push_back(grid_key({cv_coordinate(p[0]), cv_coordinate(p[1]), cv_coordinate(p[2])}));
        }
      }
      std::vector<GridKey> own;
      own.reserve(scene.sections[i].vertices.size());
      for (const auto& v : scene.sections[i].vertices) own.push_back(grid_key(v));
      // Both sides are compared as sets, so vertex order and repeated render vertices do not
      // matter, but one extra or missing grid point rejects the part. Each section is decided
      // separately, so some may use render vertices while others fall back.
      if (sorted_unique(std::move(grid)) == sorted_unique(std::move(own))) points[i] = std::move(positions);
    }
  }
  // A list is still empty here when no level matched, the grid points differed or the part had no
  // vertices.
  for (size_t i = 0; i < scene.sections.size(); ++i) {
    if (points[i].empty()) points[i] = scene.sections[i].vertex_values;
  }
}

void skinned_section_points(const Scene& scene, std::vector<std::vector<Point>>& points) {
  if (!scene.lods.empty()) {
    for (const ScenePart& part : scene.lods[0].parts) {
      for (const SceneStrip& strip : part.strips) {
        for (const RenderVertex& vertex : strip.vertices) {
          for (int j = 0; j < 3; ++j) {
            // Written as a negated comparison so that a NaN weight is skipped along with zero and
            // negative ones.
            if (!(vertex.weights[j] > 0.0f)) continue;
            const uint8_t slot = vertex.bone_slots[j];
            if (slot >= strip.bones.size()) continue;
            // The slot indexes the strip's own bone table, and the entry found there is the part
            // number. With a table of {4, 7}, slot 1 means bone 7, and the vertex goes to section
            // 7 if there is one. A vertex weighted to several bones is added to each of their
            // sections.
            const uint8_t bone = strip.bones[slot];
            if (bone < points.size()) points[bone].push_back(mission_point(vertex.position));
          }
        }
      }
    }
  }
  // A section without geometry of its own gets no points, even if vertices are weighted to its
  // bone. Unlike the rigid case, a section that received no vertices does not fall back to its
  // own.
  for (size_t i = 0; i < scene.sections.size(); ++i) {
    if (scene.sections[i].vertices.empty() && scene.sections[i].faces.empty()) points[i].clear();
  }
}

// Box and sphere of a section without `csphere`: the box of its points (in
// a rigid model also of its volumes and of the occluders that name it), the
// sphere centred on the box and reaching the farthest point.
void bound_by_points(const Scene& scene, size_t index, const std::vector<Point>& points, CollisionSection& record) {
  const SceneSection& section = scene.sections[index];
  Box box;
  for (const Point& p : points) box.take(p);
  if (!scene.skinned) {
    // Volume boxes are stored in 16.16 fixed point, minima first, so 98304 becomes 1.5. Two
    // opposite corners are enough to take in the whole box.
    for (const CollisionVolume& volume : section.volumes) {
      box.take({volume.box[0] / 65536.0, volume.box[1] / 65536.0, volume.box[2] / 65536.0});
      box.take({volume.box[3] / 65536.0, volume.box[4] / 65536.0, volume.box[5] / 65536.0});
    }
    for (const SceneOccluder& occluder : scene.occluders) {
      if (occluder.record.section != index) continue;
      for (const OccVertex& vertex : occluder.vertices) box.take(mission_point(vertex.position));
    }
  }
  // Volume corners and occluder vertices reach derive_bounds only through the box; the point list
  // does not hold them.
  const DerivedBounds bounds = derive_bounds(box, points);
  record.box_min = bounds.box_min;
  record.box_max = bounds.box_max;
  record.sphere_center = bounds.sphere_center;
  record.sphere_radius = bounds.sphere_radius;
}

void bound_by_csphere(const SceneSection& section, CollisionSection& record) {
  for (int a = 0; a < 3; ++a) {
    // Explicit bounds hold three minima, then three maxima. Without them the box is the cube
    // around the sphere: centre 2 and radius 3 give -1 to 5.
    const double lo = section.has_bounds ? section.bounds[a] : section.centre[a] - section.radius;
    const double hi = section.has_bounds ? section.bounds[3 + a] : section.centre[a] + section.radius;
    record.box_min[a] = fixed_16_16(lo);
    record.box_max[a] = fixed_16_16(hi);
    // The centre uses a different 16.16 conversion from the box and the radius, so the two calls
    // are not interchangeable.
    record.sphere_center[a] = fixed_16_16_rounded(section.centre[a]);
  }
  record.sphere_radius = fixed_16_16(section.radius);
}

// Box of every face corner and every vertex that level 0's strips address;
// radii from the face corners only.
void compile_bounds(const Scene& scene, const Model& model, CollisionBounds& bounds) {
  Box box;
  double longest = 0.0, longest_flat = 0.0;
  double z_lo = kBoxStart, z_hi = -kBoxStart;
  for (const SceneSection& section : scene.sections) {
    for (const BulletFace& face : section.faces) {
      for (int16_t corner : face.corners) {
        // Corners outside the section's vertex list are skipped, and vertices that no face uses do
        // not count. Positions are taken as stored, without the section's offset.
        if (corner < 0 || static_cast<size_t>(corner) >= section.vertices.size()) continue;
        const auto& v = section.vertices[static_cast<size_t>(corner)];
        const Point p = {v[0], v[1], v[2]};
        box.take(p);
        // Both lengths are measured from the origin, not from the box centre: a corner at (3, 4,
        // 12) gives 13 here and 5 for the flat one.
        longest = std::max(longest, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
        longest_flat = std::max(longest_flat, std::sqrt(p[0] * p[0] + p[1] * p[1]));
        if (p[2] < z_lo) z_lo = p[2];
        if (p[2] > z_hi) z_hi = p[2];
      }
    }
  }
  if (!model.lods.empty()) {
    const ModelLod& lod = model.lods[0];
    for (const Strip& strip : lod.strips) {
      // The sum is done in 64 bits so that start plus count cannot wrap, then cut to the index
      // list's length.
      const uint64_t end = std::min<uint64_t>(uint64_t{strip.index_start} + strip.index_count, lod.indices.size());
      for (uint64_t i = strip.index_start; i < end; ++i) {
        const uint64_t v = uint64_t{strip.vertex_start} + lod.indices[i];
        if (v < lod.vertices.size()) box.take(mission_point(lod.vertices[v].position));
      }
    }
  }
  for (int a = 0; a < 3; ++a) {
    bounds.bbox_min[a] = on_truncated_16_16(box.lo[a]);
    bounds.bbox_max[a] = on_truncated_16_16(box.hi[a]);
  }
  // The third value is the height between the lowest and highest face corner; render vertices
  // widen the box but not this.
  bounds.radii = {on_truncated_16_16(longest), on_truncated_16_16(longest_flat), on_truncated_16_16(z_hi - z_lo)};
}

// Brantwick's rule: a face of a mesh volume lies on a seam when a box
// volume (type 1) other than its own holds the face's box shrunk by 0.01.
// The flags of the face's plane become 1 on a seam and 0 elsewhere.
void mark_seams(const Scene& scene, CollisionBlock& block) {
  // Both lists run parallel to block.volumes, so they must visit sections and volumes in the order
  // in which the block was filled.
  std::vector<const CollisionHull*> hulls;
  std::vector<size_t> plane_start;  // per volume: its first plane in the whole table
  size_t section_base = 0;
  for (const SceneSection& section : scene.sections) {
    size_t run = section_base;
    for (size_t k = 0; k < section.volumes.size(); ++k) {
      hulls.push_back(k < section.hulls.size() ? &section.hulls[k] : nullptr);
      plane_start.push_back(run);
      run += static_cast<size_t>(std::max(section.volumes[k].plane_count, 0));
    }
    // The next section starts from the real number of planes, not from the summed counts, so a
    // mismatch in one section does not shift the others. Volumes of 6 and 8 planes followed by a
    // section with one more volume start at 0, 6 and 14.
    section_base += section.planes.size();
  }
  std::vector<size_t> boxes;  // the type-1 volumes
  for (size_t u = 0; u < block.volumes.size() && u < hulls.size(); ++u) {
    // The type alone decides, so a type-1 volume compiled from a mesh also counts, by its bounding
    // box.
    if (block.volumes[u].type == 1 && hulls[u] != nullptr) boxes.push_back(u);
  }
  for (size_t v = 0; v < block.volumes.size() && v < hulls.size(); ++v) {
    const CollisionHull* hull = hulls[v];
    if (hull == nullptr || !hull->is_mesh) continue;
    const size_t faces = std::min(hull->face_boxes.size(), hull->face_planes.size());
    for (size_t k = 0; k < faces; ++k) {
      std::array<float, 6> shrunk = hull->face_boxes[k];
      for (int a = 0; a < 3; ++a) {
        // A face lying flat across an axis has no thickness there, so shrinking turns its range
        // inside out: at x = 5 it becomes 5.01 to 4.99. Boxes spanning 2 to 5 or 5 to 8 then both
        // hold it on that axis, which lets a box that merely touches the face form a seam.
        shrunk[a] += 0.01f;
        shrunk[3 + a] -= 0.01f;
      }
      bool seam = false;
      for (size_t u : boxes) {
        if (u == v) continue;
        const std::array<float, 6>& outer = hulls[u]->box;
        bool holds = true;
        for (int a = 0; a < 3 && holds; ++a) holds = outer[a] <= shrunk[a] && shrunk[3 + a] <= outer[3 + a];
        if (holds) {
          seam = true;
          break;
        }
      }
      const int32_t p = hull->face_planes[k];
      if (p < 0 || p >= block.volumes[v].plane_count) continue;
      const size_t plane = plane_start[v] + static_cast<size_t>(p);
      // Faces can share a plane, and each writes 0 or 1 outright, so the last one in face order
      // decides. Planes that no face names keep their flags.
      if (plane < block.volume_planes.size()) block.volume_planes[plane].flags = seam ? 1 : 0;
    }
  }
}

}  // namespace

std::vector<std::vector<Point>> section_points(const Scene& scene) {
  std::vector<std::vector<Point>> points(scene.sections.size());
  if (scene.skinned) {
    skinned_section_points(scene, points);
  } else {
    rigid_section_points(scene, points);
  }
  return points;
}

void compile_collision_block(const Scene& scene, Model& model) {
  CollisionBlock& block = model.collision.emplace();
  compile_bounds(scene, model, block.bounds);

  const std::vector<std::vector<Point>> points = section_points(scene);
  for (size_t s = 0; s < scene.sections.size(); ++s) {
    const SceneSection& section = scene.sections[s];
    CollisionSection record;
    record.vertex_count = static_cast<int32_t>(section.vertices.size());
    record.face_count = static_cast<int32_t>(section.faces.size());
    record.normal_count = static_cast<int32_t>(section.normals.size());
    record.volume_count = static_cast<int32_t>(section.volumes.size());
    record.parent = section.parent;
    for (int a = 0; a < 3; ++a) record.offset[a] = fixed_16_16(section.offset[a]);
    // With a `csphere`, the section's points, volumes and occluders have no say in its bounds.
    if (section.has_sphere) {
      bound_by_csphere(section, record);
    } else {
      bound_by_points(scene, s, points[s], record);
    }
    block.sections.push_back(record);

    block.verts.insert(block.verts.end(), section.vertices.begin(), section.vertices.end());
    block.normals.insert(block.normals.end(), section.normals.begin(), section.normals.end());
    block.bullet_faces.insert(block.bullet_faces.end(), section.faces.begin(), section.faces.end());
    block.volumes.insert(block.volumes.end(), section.volumes.begin(), section.volumes.end());
    block.volume_planes.insert(block.volume_planes.end(), section.planes.begin(), section.planes.end());

    // The first section of a rigid model rides on the model itself.
    if (!scene.has_cxlt && (s > 0 || scene.skinned)) block.translations.push_back(record.offset);
  }
  // A `cxlt` table replaces the per-section offsets entirely. Without one, three sections yield
  // two translations in a rigid model and three in a skinned one.
  if (scene.has_cxlt) {
    for (const auto& entry : scene.cxlt) {
      block.translations.push_back({fixed_16_16(entry[0]), fixed_16_16(entry[1]), fixed_16_16(entry[2])});
    }
  }

  mark_seams(scene, block);

  // The order of these counts is fixed by position, with planes ahead of volumes, although the
  // loop fills volumes first.
  block.bounds.tail = {static_cast<uint32_t>(block.verts.size()),         static_cast<uint32_t>(block.normals.size()),
                       static_cast<uint32_t>(block.bullet_faces.size()),  static_cast<uint32_t>(block.sections.size()),
                       static_cast<uint32_t>(block.translations.size()),  static_cast<uint32_t>(block.volume_planes.size()),
                       static_cast<uint32_t>(block.volumes.size())};
}

}  // namespace t3di
