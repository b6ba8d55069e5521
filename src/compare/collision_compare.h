// The collision blocks of two models: overall bounds (CMDL), translation rows
// (CXLT), and section by section the bullet faces, the section's placement
// and bounds, and its volumes. Collision data is in the mission frame and in
// metres; most limits are a few quanta of its fixed-point formats.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "compare/compare_report.h"
#include "compare/counterpart_matching.h"
#include "model3di/model.h"

namespace t3di {

// True when the block's sections, faces and volumes stay inside its tables:
// the sections take consecutive runs of vertices, faces, normals and volumes
// and use up every vertex, normal and face; face corners and normal indices
// are local to their section; every volume has planes, and the volumes
// together use no more planes than there are.
bool collision_indices_valid(const CollisionBlock& block);

struct VolumeView {
  int32_t type = 0;
  int32_t flags = 0;
  std::array<double, 6> box{};  // metres: min x y z, max x y z
  Vec3 plane0_normal{};         // the normal of the volume's first plane
  std::vector<Vec3> corners;    // corners of the solid its planes bound
  bool solid_measured = true;   // false when the corner search ran out of work allowed
  std::vector<VolumePlane> planes;
  int32_t seam_planes = 0;      // planes with non-zero flags
};

// The work one comparison may spend on volume solids, counted in point and
// plane tests. The corner search grows with the cube of a volume's plane
// count (and more), and a hostile file can hold volumes of thousands of
// planes; real volumes have a few dozen. Once the allowance is spent, solids
// are no longer measured: their volumes match by type, flags and box alone,
// and the comparison says so.
inline constexpr uint64_t kSolidWorkAllowed = 60'000'000;

struct SolidBudget {
  uint64_t steps_left = kSolidWorkAllowed;
  uint64_t unmeasured = 0;  // volume pairs compared without their solids
};

// Face groups are keyed by (surface, flags), both compared as signed 32-bit.
using SurfaceFlags = std::pair<int32_t, int32_t>;

struct CollisionSectionView {
  std::map<SurfaceFlags, std::vector<ComparisonFace>> face_groups;
  int32_t parent = 0;
  Vec3 offset{};
  bool has_hit_sphere = false;  // no vertices, no volumes and box_min x <= box_max x
  std::array<double, 6> box{};  // box_min then box_max
  Vec3 midpoint{};
  double radius = 0;
  int32_t face_count = 0;       // as stored
  std::map<int32_t, int32_t> surface_counts;  // bullet faces per surface
  double face_area = 0;
  int32_t wound_count = 0;      // faces wound counter-clockwise about their stored normal
  std::vector<VolumeView> volumes;
};

// One view per section, in order. Runs that reach past a table are cut.
// Volume corners are searched within `budget` when one is given.
std::vector<CollisionSectionView> collision_sections(const Model& model, SolidBudget* budget = nullptr);

// The corners of the convex solid bounded by `planes` (n . p + d <= 0 inside).
std::vector<Vec3> solid_corners(const std::vector<VolumePlane>& planes);

// The same search within a budget (none when null): false, with no corners
// and the budget spent, when the search needs more than is left.
bool search_solid_corners(const std::vector<VolumePlane>& planes, SolidBudget* budget, std::vector<Vec3>* corners);

// How far A's corners reach outside B's planes beyond their reach outside A's
// own: the largest over A's corners, at least 0.
double solid_excess(const std::vector<Vec3>& corners_a, const std::vector<VolumePlane>& planes_a,
                    const std::vector<VolumePlane>& planes_b);

// The solid distance of two volumes, the larger of the two excesses, within
// the budget: false (distance 0) when either solid is unmeasured or the
// budget cannot pay for it.
bool measure_solid_distance(const VolumeView& a, const VolumeView& b, SolidBudget* budget, double* distance);

// Both blocks; called only when neither model is malformed.
void compare_collision(CompareReport* report, const Model& expected, const Model& actual);

}  // namespace t3di
