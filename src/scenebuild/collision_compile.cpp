#include "scenebuild/collision_compile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "scenebuild/fixed_point.h"

namespace t3di {
namespace {

// A normal component on the truncated 1/16384 grid, as its 16-bit integer.
int16_t normal_step(double x) { return truncate_low16(static_cast<float>(x) * 16384.0f); }

// A plane of a box volume or a `cp` record: normal on the 1/16384 grid, d on
// the 1/65536 grid, both rounded.
VolumePlane rounded_plane(const Vec3d& normal, double d, int16_t flags) {
  VolumePlane plane;
  plane.flags = flags;
  for (size_t k = 0; k < 3; ++k) plane.normal[k] = on_grid(normal[k], 16384.0);
  plane.d = on_grid(d, 65536.0);
  return plane;
}

CollisionVolume volume_record(int32_t type, uint32_t flags, const std::array<double, 6>& box, int32_t plane_count) {
  CollisionVolume volume;
  volume.type = type;
  volume.flags = flags;
  for (size_t k = 0; k < 6; ++k) volume.box[k] = fixed_16_16_rounded(box[k]);
  volume.plane_count = plane_count;
  return volume;
}

CollisionHull box_hull(const std::array<double, 6>& box) {
  CollisionHull hull;
  for (size_t k = 0; k < 6; ++k) hull.box[k] = static_cast<float>(box[k]);
  return hull;
}

// Plane matching tolerances and the index cells that cover them: two values
// within tolerance always fall in the same or neighbouring cells.
constexpr float kNormalTolerance = 0.005f;
constexpr float kDistanceTolerance = 0.03f;
constexpr double kNormalCell = 0.01;
constexpr double kDistanceCell = 0.06;
constexpr int64_t kNormalCellLimit = 120;             // fits 8 bits with a neighbour either side
constexpr int64_t kDistanceCellLimit = int64_t{1} << 38;  // fits 40 bits likewise
// Below this many planes a straight scan is as quick as the index.
constexpr size_t kScanLimit = 32;

int64_t cell_of(float value, double size, int64_t limit) {
  const double c = std::floor(static_cast<double>(value) / size);
  if (c >= static_cast<double>(limit)) return limit;
  if (c <= static_cast<double>(-limit)) return -limit;
  return static_cast<int64_t>(c);
}

uint64_t cell_key(int64_t x, int64_t y, int64_t z, int64_t d) {
  return (static_cast<uint64_t>(x + 128) << 56) | (static_cast<uint64_t>(y + 128) << 48) |
         (static_cast<uint64_t>(z + 128) << 40) | (static_cast<uint64_t>(d) & 0xFFFFFFFFFFull);
}

bool is_finite_plane(const std::array<float, 4>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
}

std::array<int64_t, 4> plane_cells(const std::array<float, 4>& p) {
  return {cell_of(p[0], kNormalCell, kNormalCellLimit), cell_of(p[1], kNormalCell, kNormalCellLimit),
          cell_of(p[2], kNormalCell, kNormalCellLimit), cell_of(p[3], kDistanceCell, kDistanceCellLimit)};
}

// A plane that holds a NaN or an infinity can match nothing (every
// difference with it fails the tolerance test), so it stays out of the index.
void index_plane(PlaneSet& set, int32_t index) {
  const std::array<float, 4>& p = set.planes[static_cast<size_t>(index)];
  if (!is_finite_plane(p)) return;
  const std::array<int64_t, 4> c = plane_cells(p);
  set.cells[cell_key(c[0], c[1], c[2], c[3])].push_back(index);
}

bool plane_matches(const std::array<float, 4>& p, const std::array<float, 4>& q) {
  return std::fabs(q[0] - p[0]) <= kNormalTolerance && std::fabs(q[1] - p[1]) <= kNormalTolerance &&
         std::fabs(q[2] - p[2]) <= kNormalTolerance && std::fabs(q[3] - p[3]) <= kDistanceTolerance;
}

// The last plane of the set that matches q within the tolerances, or -1.
int32_t find_matching_plane(const PlaneSet& set, const std::array<float, 4>& q) {
  if (set.planes.size() <= kScanLimit) {
    for (size_t i = set.planes.size(); i-- > 0;) {
      if (plane_matches(set.planes[i], q)) return static_cast<int32_t>(i);
    }
    return -1;
  }
  if (!is_finite_plane(q)) return -1;
  const std::array<int64_t, 4> c = plane_cells(q);
  int32_t best = -1;
  for (int64_t dx = -1; dx <= 1; ++dx) {
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dz = -1; dz <= 1; ++dz) {
        for (int64_t dd = -1; dd <= 1; ++dd) {
          auto it = set.cells.find(cell_key(c[0] + dx, c[1] + dy, c[2] + dz, c[3] + dd));
          if (it == set.cells.end()) continue;
          for (int32_t index : it->second) {
            if (index > best && plane_matches(set.planes[static_cast<size_t>(index)], q)) best = index;
          }
        }
      }
    }
  }
  return best;
}

int32_t append_plane(PlaneSet& set, const std::array<float, 4>& plane) {
  set.planes.push_back(plane);
  const int32_t index = static_cast<int32_t>(set.planes.size() - 1);
  index_plane(set, index);
  return index;
}

// n.v + d in doubles, the value the convexity excess takes the largest of.
double plane_excess(const std::array<float, 4>& p, const Vec3f& v) {
  return static_cast<double>(p[0]) * v[0] + static_cast<double>(p[1]) * v[1] + static_cast<double>(p[2]) * v[2] +
         p[3];
}

// Keeps the larger; a NaN never replaces the running maximum.
void raise_to(double& excess, double e) {
  if (e > excess) excess = e;
}

// The points of a cvmesh volume in a tree of boxes, so that the convexity
// excess need not test every vertex against every plane: a box wholly
// inside a plane (by a margin that covers rounding) holds no vertex that
// could raise the excess. Points with a NaN coordinate are kept apart and
// always tested.
struct PointTree {
  struct Node {
    Vec3f lo{};
    Vec3f hi{};
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t left = 0;  // 0 for a leaf (node 0 is the root, never a child)
    uint32_t right = 0;
  };
  std::vector<Vec3f> points;
  std::vector<Vec3f> loose;
  std::vector<Node> nodes;
};

constexpr uint32_t kLeafPoints = 16;

// Splits points [begin, end) at the median of the box's longest axis. The
// depth is at most log2 of the point count.
uint32_t build_node(PointTree& tree, uint32_t begin, uint32_t end) {
  const uint32_t index = static_cast<uint32_t>(tree.nodes.size());
  tree.nodes.emplace_back();
  PointTree::Node node;
  node.begin = begin;
  node.end = end;
  node.lo = node.hi = tree.points[begin];
  for (uint32_t i = begin; i < end; ++i) {
    for (size_t k = 0; k < 3; ++k) {
      node.lo[k] = std::min(node.lo[k], tree.points[i][k]);
      node.hi[k] = std::max(node.hi[k], tree.points[i][k]);
    }
  }
  if (end - begin > kLeafPoints) {
    size_t axis = 0;
    for (size_t k = 1; k < 3; ++k) {
      if (static_cast<double>(node.hi[k]) - node.lo[k] > static_cast<double>(node.hi[axis]) - node.lo[axis]) axis = k;
    }
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(tree.points.begin() + begin, tree.points.begin() + middle, tree.points.begin() + end,
                     [axis](const Vec3f& a, const Vec3f& b) { return a[axis] < b[axis]; });
    node.left = build_node(tree, begin, middle);
    node.right = build_node(tree, middle, end);
  }
  tree.nodes[index] = node;
  return index;
}

PointTree build_point_tree(const std::vector<Vec3f>& points) {
  PointTree tree;
  for (const Vec3f& v : points) {
    if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) {
      tree.loose.push_back(v);
    } else {
      tree.points.push_back(v);
    }
  }
  if (!tree.points.empty()) build_node(tree, 0, static_cast<uint32_t>(tree.points.size()));
  return tree;
}

// True when no point in the node's box can give plane p an excess above
// `excess`: the box's highest n.v + d, widened by far more than the rounding
// of either sum, stays below it. Any NaN or infinity in the bound keeps the
// node.
bool node_cannot_exceed(const PointTree::Node& node, const std::array<float, 4>& p, double excess) {
  double bound = p[3];
  double scale = std::fabs(static_cast<double>(p[3]));
  for (size_t k = 0; k < 3; ++k) {
    const double n = p[k];
    bound += std::max(n * node.lo[k], n * node.hi[k]);
    scale += std::fabs(n) * std::max(std::fabs(static_cast<double>(node.lo[k])), std::fabs(static_cast<double>(node.hi[k])));
  }
  return bound + 1e-12 * scale < excess;
}

}  // namespace

size_t NormalKeyHash::operator()(const NormalKey& key) const {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t word : key.bits) h = (h ^ word) * 1099511628211ull;
  h = (h ^ key.code) * 1099511628211ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

float cv_coordinate(double x) { return saturated_eight_eight(x); }

void add_collision_vertex(SceneSection& section, const Vec3d& xyz) {
  Vec3f stored{cv_coordinate(xyz[0]), cv_coordinate(xyz[1]), cv_coordinate(xyz[2])};
  section.vertices.push_back(stored);
  section.vertex_values.push_back({stored[0], stored[1], stored[2]});
}

uint16_t normal_axis_code(const std::array<int16_t, 3>& q) {
  const int32_t ax = std::abs(static_cast<int32_t>(q[0]));
  const int32_t ay = std::abs(static_cast<int32_t>(q[1]));
  const int32_t az = std::abs(static_cast<int32_t>(q[2]));
  if (ax < az && ay < az) return kAxisZ;
  if (ax < ay && az < ay) return kAxisY;
  return kAxisX;
}

bool compile_face(SceneSection& section, int32_t i0, int32_t i1, int32_t i2, uint8_t poly_type, uint32_t flags,
                  const std::optional<Vec3d>& normal) {
  const Vec3f& v0 = section.vertices[static_cast<size_t>(i0)];
  const Vec3f& v1 = section.vertices[static_cast<size_t>(i1)];
  const Vec3f& v2 = section.vertices[static_cast<size_t>(i2)];

  Vec3d n{};
  if (normal) {
    n = *normal;
  } else {
    const Vec3d& p0 = section.vertex_values[static_cast<size_t>(i0)];
    const Vec3d& p1 = section.vertex_values[static_cast<size_t>(i1)];
    const Vec3d& p2 = section.vertex_values[static_cast<size_t>(i2)];
    const Vec3d a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const Vec3d b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0)) return false;
    for (double& c : n) c /= length;
  }

  const std::array<int16_t, 3> steps{normal_step(n[0]), normal_step(n[1]), normal_step(n[2])};
  CollisionNormal quantised;
  for (size_t k = 0; k < 3; ++k) quantised.normal[k] = static_cast<float>(steps[k]) / 16384.0f;
  quantised.extra = normal_axis_code(steps);

  // The first identical entry, when it can still be addressed by a signed
  // 16-bit index; otherwise a new entry.
  NormalKey key;
  for (size_t k = 0; k < 3; ++k) key.bits[k] = std::bit_cast<uint32_t>(quantised.normal[k]);
  key.code = quantised.extra;
  int32_t normal_index = -1;
  auto found = section.normal_lookup.find(key);
  if (found != section.normal_lookup.end() && found->second < static_cast<int32_t>(kMaxSectionVertices)) {
    normal_index = found->second;
  } else {
    normal_index = static_cast<int32_t>(section.normals.size());
    section.normals.push_back(quantised);
    section.normal_lookup.emplace(key, normal_index);  // keeps the first index of the key
  }

  const Vec3f& q = quantised.normal;
  const double dot = static_cast<double>(v0[0]) * q[0] + static_cast<double>(v0[1]) * q[1] +
                     static_cast<double>(v0[2]) * q[2];
  BulletFace face;
  face.corners = {static_cast<int16_t>(i0), static_cast<int16_t>(i1), static_cast<int16_t>(i2)};
  face.normal_index = static_cast<int16_t>(normal_index);
  face.face_words[0] = truncate_to_i32(-65536.0 * dot);
  for (size_t k = 0; k < 3; ++k) {
    const float lo = std::min({v0[k], v1[k], v2[k]});
    const float hi = std::max({v0[k], v1[k], v2[k]});
    face.face_words[1 + k] = fixed_16_16(lo);
    face.face_words[4 + k] = fixed_16_16(hi);
  }
  face.flags = flags;
  face.poly_type = poly_type;
  section.faces.push_back(face);
  return true;
}

void add_box_volume(SceneSection& section, int32_t type, uint32_t flags, const std::array<double, 6>& box) {
  section.volumes.push_back(volume_record(type, flags, box, 6));
  section.hulls.push_back(box_hull(box));
  section.planes.push_back(rounded_plane({1, 0, 0}, -box[3], 0));
  section.planes.push_back(rounded_plane({-1, 0, 0}, box[0], 0));
  section.planes.push_back(rounded_plane({0, 1, 0}, -box[4], 0));
  section.planes.push_back(rounded_plane({0, -1, 0}, box[1], 0));
  section.planes.push_back(rounded_plane({0, 0, 1}, -box[5], 0));
  section.planes.push_back(rounded_plane({0, 0, -1}, box[2], 0));
}

void open_plane_volume(SceneSection& section, int32_t type, uint32_t flags, const std::array<double, 6>& box) {
  section.volumes.push_back(volume_record(type, flags, box, 0));
  section.hulls.push_back(box_hull(box));
}

void add_volume_plane(SceneSection& section, const Vec3d& normal, double d, int16_t flags) {
  section.planes.push_back(rounded_plane(normal, d, flags));
  if (!section.volumes.empty()) section.volumes.back().plane_count += 1;
}

PlaneSet make_plane_set(const std::vector<Vec3f>& points) {
  PlaneSet set;
  if (!points.empty()) {
    set.min = points[0];
    set.max = points[0];
    for (const Vec3f& p : points) {
      for (size_t k = 0; k < 3; ++k) {
        if (p[k] < set.min[k]) set.min[k] = p[k];
        if (p[k] > set.max[k]) set.max[k] = p[k];
      }
    }
  }
  append_plane(set, {1, 0, 0, -set.max[0]});
  append_plane(set, {-1, 0, 0, set.min[0]});
  append_plane(set, {0, 1, 0, -set.max[1]});
  append_plane(set, {0, -1, 0, set.min[1]});
  append_plane(set, {0, 0, 1, -set.max[2]});
  append_plane(set, {0, 0, -1, set.min[2]});
  return set;
}

int32_t plane_for_triangle(PlaneSet& set, const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, size_t limit) {
  const Vec3f a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const Vec3f b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  Vec3f n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0.0001f)) return 0;
  const float inverse = 1.0f / length;
  for (float& c : n) c *= inverse;
  const float d = -(p0[0] * n[0] + p0[1] * n[1] + p0[2] * n[2]);
  const std::array<float, 4> plane{n[0], n[1], n[2], d};

  const int32_t match = find_matching_plane(set, plane);
  if (match >= 0) {
    set.last_plane = match;
    return match;
  }
  if (set.planes.size() >= limit) return -1;
  set.last_plane = append_plane(set, plane);
  return set.last_plane;
}

double compile_cvmesh(SceneSection& section, int32_t type, uint32_t flags, const std::vector<Vec3d>& vertices,
                      const std::vector<std::array<int32_t, 3>>& faces) {
  std::vector<Vec3f> points;
  points.reserve(vertices.size());
  for (const Vec3d& v : vertices) {
    points.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
  }
  PlaneSet set = make_plane_set(points);

  CollisionHull hull;
  hull.is_mesh = 1;
  hull.face_planes.reserve(faces.size());
  hull.face_boxes.reserve(faces.size());
  for (const std::array<int32_t, 3>& f : faces) {
    const Vec3f& a = points[static_cast<size_t>(f[0])];
    const Vec3f& b = points[static_cast<size_t>(f[1])];
    const Vec3f& c = points[static_cast<size_t>(f[2])];
    hull.face_planes.push_back(plane_for_triangle(set, a, b, c, kNoPlaneLimit));
    std::array<float, 6> box{};
    for (size_t k = 0; k < 3; ++k) {
      box[k] = std::min({a[k], b[k], c[k]});
      box[3 + k] = std::max({a[k], b[k], c[k]});
    }
    hull.face_boxes.push_back(box);
  }
  // A type-4 volume names its last matched plane first.
  if (type == 4) std::swap(set.planes[0], set.planes[static_cast<size_t>(set.last_plane)]);

  CollisionVolume volume;
  volume.type = type;
  volume.flags = flags;
  for (size_t k = 0; k < 3; ++k) {
    volume.box[k] = fixed_16_16(set.min[k]);
    volume.box[3 + k] = fixed_16_16(set.max[k]);
  }
  volume.plane_count = static_cast<int32_t>(set.planes.size());
  section.volumes.push_back(volume);

  hull.box = {set.min[0], set.min[1], set.min[2], set.max[0], set.max[1], set.max[2]};
  section.hulls.push_back(std::move(hull));

  for (const std::array<float, 4>& p : set.planes) {
    VolumePlane plane;
    for (size_t k = 0; k < 3; ++k) plane.normal[k] = static_cast<float>(normal_step(p[k])) / 16384.0f;
    plane.d = static_cast<float>(std::trunc(65536.0 * static_cast<double>(p[3])) / 65536.0);
    section.planes.push_back(plane);
  }

  return convexity_excess(points, set.planes);
}

double convexity_excess(const std::vector<Vec3f>& points, const std::vector<std::array<float, 4>>& planes) {
  const PointTree tree = build_point_tree(points);
  double excess = 0;
  std::vector<uint32_t> stack;
  for (const std::array<float, 4>& p : planes) {
    for (const Vec3f& v : tree.loose) raise_to(excess, plane_excess(p, v));
    if (tree.nodes.empty()) continue;
    stack.assign(1, 0);
    while (!stack.empty()) {
      const PointTree::Node& node = tree.nodes[stack.back()];
      stack.pop_back();
      if (node_cannot_exceed(node, p, excess)) continue;
      if (node.left == 0) {
        for (uint32_t i = node.begin; i < node.end; ++i) {
          raise_to(excess, plane_excess(p, tree.points[i]));
        }
      } else {
        stack.push_back(node.left);
        stack.push_back(node.right);
      }
    }
  }
  return excess;
}

}  // namespace t3di
