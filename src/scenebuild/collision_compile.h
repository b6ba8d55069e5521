// Collision records compiled into the forms of the collision tables as they
// are parsed: 8.8 vertices, de-duplicated face normals with an axis code,
// faces with their own plane distance and box, and convex volumes bounded by
// planes. Everything is in mission axes; nothing is axis-converted here.
//
// Planes are n.p + d = 0 with n pointing out of the volume: a point is
// inside when n.p + d <= 0 for every plane.
//
// The plane-set routine (make_plane_set, plane_for_triangle) is shared with
// the occlusion compilation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "scenebuild/scene.h"

namespace t3di {

using Vec3f = std::array<float, 3>;
using Vec3d = std::array<double, 3>;

// A collision section holds at most this many vertices (signed 16-bit face
// corners).
inline constexpr size_t kMaxSectionVertices = 32768;

// Collision normal axis codes: the component of largest magnitude.
inline constexpr uint16_t kAxisX = 4;
inline constexpr uint16_t kAxisY = 2;
inline constexpr uint16_t kAxisZ = 1;

// One coordinate in 8.8 precision, as `cv` stores it: via float, times 256,
// truncated, kept within the signed 16-bit range, over 256.
float cv_coordinate(double x);

// Appends a `cv` vertex to the section: the 8.8 floats to `vertices` and
// their exact doubles to `vertex_values`. The caller checks the range and
// the vertex limit.
void add_collision_vertex(SceneSection& section, const Vec3d& xyz);

// The axis code of a quantised normal from its 16-bit integer components:
// z when |z| beats both others, else y when |y| beats both, else x.
uint16_t normal_axis_code(const std::array<int16_t, 3>& q);

// `cf`: compiles the face over vertices i0, i1, i2 (existing indices of the
// section) and appends it. Without a normal, the normal is the normalised
// cross product of the corners' exact values; collinear corners skip the
// face and return false. The normal is quantised (1/16384, truncated) and
// shared with an earlier identical one.
bool compile_face(SceneSection& section, int32_t i0, int32_t i1, int32_t i2, uint8_t poly_type, uint32_t flags,
                  const std::optional<Vec3d>& normal);

// `cvol`: a box volume with its six planes (+x, -x, +y, -y, +z, -z).
// box = min x y z, max x y z.
void add_box_volume(SceneSection& section, int32_t type, uint32_t flags, const std::array<double, 6>& box);

// `cvolume`: a volume with this box and no planes yet; `cp` records add them.
void open_plane_volume(SceneSection& section, int32_t type, uint32_t flags, const std::array<double, 6>& box);

// `cp`: appends a plane (normal on the 1/16384 grid, d on the 1/65536 grid)
// and counts it in the section's last volume.
void add_volume_plane(SceneSection& section, const Vec3d& normal, double d, int16_t flags);

// The planes of a convex point set under construction: its box, then one
// plane per distinct triangle orientation.
struct PlaneSet {
  Vec3f min{};
  Vec3f max{};
  std::vector<std::array<float, 4>> planes;  // nx ny nz d
  int32_t last_plane = 0;                    // the plane most recently matched or added
  // Index of the planes by tolerance cell, so that matching a triangle does
  // not scan the whole set (see plane_for_triangle).
  std::unordered_map<uint64_t, std::vector<int32_t>> cells;
};

// No limit on the planes of a set.
inline constexpr size_t kNoPlaneLimit = std::numeric_limits<size_t>::max();

// The box of the points (all zero for none) and its six planes:
// (1,0,0,-max x), (-1,0,0,min x), (0,1,0,-max y), (0,-1,0,min y),
// (0,0,1,-max z), (0,0,-1,min z).
PlaneSet make_plane_set(const std::vector<Vec3f>& points);

// The plane of triangle P0 P1 P2 (float arithmetic): its index in the set,
// matched within 0.005 per normal component and 0.03 in d (the last of
// several matches), or appended. A triangle whose cross product is not
// longer than 0.0001 gets plane 0. Returns -1 when a new plane is needed and
// the set already holds `limit` planes.
int32_t plane_for_triangle(PlaneSet& set, const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, size_t limit);

// Closes a cvmesh volume (at least 4 vertices and a face, checked by the
// caller): derives its planes from the faces, appends the volume, its hull
// record and its planes to the section, and returns the convexity excess,
// the largest n.v + d over every vertex and plane (0 or more).
double compile_cvmesh(SceneSection& section, int32_t type, uint32_t flags, const std::vector<Vec3d>& vertices,
                      const std::vector<std::array<int32_t, 3>>& faces);

// The largest n.v + d (in doubles, from the float values) over every point
// and plane, starting from 0: how far the points reach outside the solid
// that the planes bound.
double convexity_excess(const std::vector<Vec3f>& points, const std::vector<std::array<float, 4>>& planes);

// Above this excess a cvmesh volume draws the convexity note.
inline constexpr double kConvexityTolerance = 0.01;

}  // namespace t3di
