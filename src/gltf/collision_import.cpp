/*
 * Turns the meshes of collision nodes into scene sections and compiles them into a model's
 * collision block. CollisionImport carries the state between calls: collision_section picks or
 * opens a section and returns its index, add_collision_faces or add_convex_volume fills that
 * section, and finish_collision runs last, since it moves the sections out. The two fillers return
 * false with a message naming the node when the mesh breaks a limit.
 */
#include "gltf/collision_import.h"

#include <cmath>
#include <set>

#include "scenebuild/collision_block.h"
#include "scenebuild/collision_compile.h"

namespace t3di {
namespace {

// Coordinates below these magnitudes fit their fixed-point fields: 8.8 in
// an int16 for section vertices, 16.16 in an int32 for volume boxes.
constexpr double kMaxVertexCoordinate = 128.0;
constexpr double kMaxVolumeCoordinate = 32768.0;

// A coordinate a hair from the 8.8 grid (the round-off of a baked rotation)
// is taken on the grid, since storing truncates and would drop a step.
double on_grid(double v) {
  // For example, 0.999999999 gives 255.999999744 steps, within 1e-6 of 256, so 1.0 is returned;
  // truncation alone would store 255 steps.
  const double steps = std::round(v * 256.0);
  return std::fabs(v * 256.0 - steps) < 1e-6 ? steps / 256.0 : v;
}

bool within(const MissionPoint& p, double limit) {
  // The comparison is strict because 128 * 256 = 32768 is already past an int16. NaN fails it too,
  // so it is rejected like an infinity.
  return std::fabs(p[0]) < limit && std::fabs(p[1]) < limit && std::fabs(p[2]) < limit;
}

// The 8.8 point a vertex is stored as, packed: equal keys, equal vertices.
uint64_t grid_key(const std::array<float, 3>& stored) {
  uint64_t key = 0;
  // The uint16_t cast keeps a negative coordinate to its own 16 bits: -1/256 becomes 0xFFFF and
  // does not sign-extend over the coordinates already packed.
  for (float c : stored) key = (key << 16) | static_cast<uint16_t>(static_cast<int32_t>(c * 256.0f));
  return key;
}

}  // namespace

size_t collision_section(CollisionImport& collision, int32_t part, bool own, const std::string& node) {
  // Sections, owners and welded are parallel vectors, so a section is opened only here, where all
  // three grow together.
  auto open = [&](int32_t parent) {
    collision.sections.emplace_back();
    collision.sections.back().parent = parent;
    collision.owners.push_back(node);
    collision.welded.emplace_back();
    return collision.sections.size() - 1;
  };
  const int32_t parent = part < 0 ? 0 : part;
  // The section index must equal the joint number, so gaps are filled: with one section present,
  // part 3 opens 1, 2 and 3, each with its own index as parent. `own` has no effect here.
  if (collision.skinned) {
    while (collision.sections.size() <= static_cast<size_t>(parent)) open(static_cast<int32_t>(collision.sections.size()));
    if (collision.owners[static_cast<size_t>(parent)].empty()) collision.owners[static_cast<size_t>(parent)] = node;
    return static_cast<size_t>(parent);
  }
  if (own) return open(parent);
  const auto found = collision.free_sections.find(parent);
  if (found != collision.free_sections.end()) return found->second;
  const size_t section = open(parent);
  // An index is kept, not a pointer, because opening later sections may reallocate the vector.
  collision.free_sections.emplace(parent, section);
  return section;
}

bool add_collision_faces(CollisionImport& collision, size_t s, const std::string& node,
                         const std::vector<MissionPoint>& points, const std::vector<MissionTriangle>& triangles,
                         int& skipped, std::string& message) {
  SceneSection& section = collision.sections[s];
  auto& welded = collision.welded[s];
  std::vector<int32_t> vertex(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    if (!within(points[i], kMaxVertexCoordinate)) {
      message = node + ": a collision vertex lies 128 or more from the origin (8.8 in an int16)";
      return false;
    }
    const MissionPoint p{on_grid(points[i][0]), on_grid(points[i][1]), on_grid(points[i][2])};
    const std::array<float, 3> stored{cv_coordinate(p[0]), cv_coordinate(p[1]), cv_coordinate(p[2])};
    // The value offered is the index the next vertex will take; when the key is already present,
    // emplace keeps the earlier index and the point shares that vertex.
    const auto [at, added] = welded.emplace(grid_key(stored), static_cast<int32_t>(section.vertices.size()));
    if (added) {
      if (section.vertices.size() >= kMaxSectionVertices) {
        message = node + ": collision section " + std::to_string(s) +
                  " exceeds 32768 vertices (signed int16 face indices)";
        return false;
      }
      add_collision_vertex(section, p);
    }
    vertex[i] = at->second;
  }
  for (const MissionTriangle& t : triangles) {
    const int32_t a = vertex[t[0]], b = vertex[t[1]], c = vertex[t[2]];
    // Welding can collapse a small triangle: corners differing only by x = 0.001 and 0.002 both
    // truncate to step 0 and share an index. Such triangles are counted here without reaching
    // compile_face.
    if (a == b || b == c || a == c || !compile_face(section, a, b, c, 1, 0, std::nullopt)) ++skipped;
  }
  if (section.normals.size() > kMaxSectionVertices) {
    message = node + ": collision section " + std::to_string(s) +
              " exceeds 32768 collision normals (signed int16 indices)";
    return false;
  }
  return true;
}

bool add_convex_volume(CollisionImport& collision, size_t s, const std::string& node,
                       const std::vector<MissionPoint>& points, const std::vector<MissionTriangle>& triangles,
                       double& excess, std::string& message) {
  if (points.size() < 4 || triangles.empty()) {
    message = node + ": a convex volume needs at least 4 vertices and a triangle";
    return false;
  }
  for (const MissionPoint& p : points)
    if (!within(p, kMaxVolumeCoordinate)) {
      message = node + ": a convex volume reaches 32768 or more from the origin (16.16 box)";
      return false;
    }
  std::vector<std::array<int32_t, 3>> faces;
  faces.reserve(triangles.size());
  for (const MissionTriangle& t : triangles)
    faces.push_back({static_cast<int32_t>(t[0]), static_cast<int32_t>(t[1]), static_cast<int32_t>(t[2])});
  SceneSection& section = collision.sections[s];
  // Remembered so that a rejected volume's planes can be cut off again.
  const size_t plane_start = section.planes.size();
  excess = compile_cvmesh(section, 1, 0, points, faces);
  // The box's planes always close the solid; the faces must bound it on
  // four planes at least, or the mesh is flat (or a lone triangle).
  const std::set<int32_t> face_planes(section.hulls.back().face_planes.begin(), section.hulls.back().face_planes.end());
  if (face_planes.size() < 4) {
    message = node + ": a convex volume needs faces on 4 or more planes (its faces lie on " +
              std::to_string(face_planes.size()) + ")";
    // Volume, hull and planes are undone together, leaving earlier volumes of the section in
    // place. `excess` has already been written by then.
    section.volumes.pop_back();
    section.hulls.pop_back();
    section.planes.resize(plane_start);
    return false;
  }
  return true;
}

void finish_collision(CollisionImport& collision, Model& model) {
  if (collision.sections.empty()) return;
  Scene scene;
  scene.skinned = collision.skinned;
  for (size_t s = 0; s < collision.sections.size(); ++s) {
    SceneSection& section = collision.sections[s];
    // An empty skinned section must stay, since dropping it would renumber the joints after it.
    // Rigid sections can close up because each carries its part in `parent`.
    if (!collision.skinned && section.vertices.empty() && section.volumes.empty()) continue;
    scene.sections.push_back(std::move(section));
  }
  if (scene.sections.empty()) return;
  compile_collision_block(scene, model);
}

}  // namespace t3di
