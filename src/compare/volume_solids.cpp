// The solid a volume's planes bound: its corners, and how far one solid
// reaches outside another's planes.
//
// A corner is the common point of three planes i < j < k whose normals have a
// determinant of at least 1e-9 in magnitude, kept when every plane of the
// volume has n . p + d <= 0.001 at it and no corner kept before lies within
// 1e-4 of it on every axis. The search below visits the triples in that order
// and keeps exactly those corners, but cheaply: corners found are indexed in
// cells so the "kept before" test looks at 27 cells rather than every corner,
// and the planes that rejected points lately are tried first.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "compare/collision_compare.h"

namespace t3di {
namespace {

Vec3 to_vec(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

constexpr double kMinDeterminant = 1e-9;
constexpr double kInsideSlack = 0.001;
constexpr double kSameCorner = 1e-4;

// Cells twice the same-corner distance wide: two points within that distance
// on every axis lie in the same or neighbouring cells, rounding included.
constexpr double kCellWidth = 2 * kSameCorner;
constexpr double kCellLimit = 1e15;  // cell coordinates are held inside +-this

int64_t cell_of(double x) {
  const double c = std::floor(x / kCellWidth);
  // Clamping keeps the order of cells, so near points stay in near cells.
  if (!(c > -kCellLimit)) return static_cast<int64_t>(-kCellLimit);
  if (!(c < kCellLimit)) return static_cast<int64_t>(kCellLimit);
  return static_cast<int64_t>(c);
}

uint64_t cell_key(int64_t x, int64_t y, int64_t z) {
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  return h;
}

// Corners kept so far, with an index of the cells they fall in.
struct CornerIndex {
  std::vector<Vec3>* corners;
  std::unordered_multimap<uint64_t, size_t> cells;

  size_t last_near = 0;  // the corner the last point was near

  bool near_a_corner(const Vec3& p) {
    const int64_t cx = cell_of(p[0]), cy = cell_of(p[1]), cz = cell_of(p[2]);
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto [first, last] = cells.equal_range(cell_key(cx + dx, cy + dy, cz + dz));
          for (auto it = first; it != last; ++it)
            if (component_distance((*corners)[it->second], p) <= kSameCorner) {
              last_near = it->second;
              return true;
            }
        }
    return false;
  }

  void add(const Vec3& p) {
    cells.emplace(cell_key(cell_of(p[0]), cell_of(p[1]), cell_of(p[2])), corners->size());
    corners->push_back(p);
  }
};

struct Plane {
  Vec3 n;
  double d;
};

// The planes that rejected points lately, most recent first: a point outside
// the solid is mostly outside a plane that rejected a point nearby, and the
// triples are visited so that consecutive points lie near each other.
struct RecentRejections {
  static constexpr size_t kKept = 4;
  std::array<size_t, kKept> planes{};
  size_t count = 0;

  void note(size_t plane) {
    size_t at = 0;
    while (at < count && planes[at] != plane) ++at;
    if (at == count && count < kKept) ++count;
    if (at == kKept) at = kKept - 1;
    for (; at > 0; --at) planes[at] = planes[at - 1];
    planes[0] = plane;
  }
};

// True when every plane has n . p + d <= 0.001 at p.
bool inside_every_plane(const std::vector<Plane>& planes, const Vec3& p, RecentRejections* recent, uint64_t* steps) {
  for (size_t r = 0; r < recent->count; ++r) {
    const Plane& likely = planes[recent->planes[r]];
    ++*steps;
    if (!(dot(likely.n, p) + likely.d <= kInsideSlack)) {
      recent->note(recent->planes[r]);
      return false;
    }
  }
  for (size_t l = 0; l < planes.size(); ++l) {
    ++*steps;
    if (!(dot(planes[l].n, p) + planes[l].d <= kInsideSlack)) {
      recent->note(l);
      return false;
    }
  }
  return true;
}

}  // namespace

bool search_solid_corners(const std::vector<VolumePlane>& stored, SolidBudget* budget, std::vector<Vec3>* corners) {
  corners->clear();
  std::vector<Plane> planes(stored.size());
  double largest_normal = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    planes[i] = {to_vec(stored[i].normal), static_cast<double>(stored[i].d)};
    largest_normal = std::max(largest_normal, std::sqrt(dot(planes[i].n, planes[i].n)));
  }
  CornerIndex index{corners, {}};
  RecentRejections recent;
  uint64_t steps = 0;
  const uint64_t allowed = budget != nullptr ? budget->steps_left : UINT64_MAX;
  auto out_of_budget = [&] {
    budget->steps_left = 0;
    corners->clear();
    return false;
  };
  const size_t n = planes.size();
  for (size_t i = 0; i < n; ++i) {
    const Vec3& ni = planes[i].n;
    for (size_t j = i + 1; j < n; ++j) {
      // Every pair and every triple counts, skipped or not.
      if (++steps > allowed) return out_of_budget();
      const Vec3& nj = planes[j].n;
      const Vec3 ij = cross(ni, nj);
      // Every determinant of this pair is nk . (ni x nj), so a pair of
      // (nearly) parallel normals gives no corner with any third plane.
      if (std::sqrt(dot(ij, ij)) * largest_normal * 2 < kMinDeterminant) continue;
      for (size_t k = j + 1; k < n; ++k) {
        if (++steps > allowed) return out_of_budget();
        const Vec3& nk = planes[k].n;
        const Vec3 jk = cross(nj, nk), ki = cross(nk, ni);
        const double det = dot(ni, jk);
        if (!(std::fabs(det) >= kMinDeterminant)) continue;
        Vec3 p;
        for (int c = 0; c < 3; ++c) p[c] = (-planes[i].d * jk[c] - planes[j].d * ki[c] - planes[k].d * ij[c]) / det;
        // Points at a corner already kept are common (every triple of planes
        // through one corner gives it), so the cheap look at the corner met
        // last goes first; the full look only follows a point found inside.
        if (index.last_near < corners->size() &&
            component_distance((*corners)[index.last_near], p) <= kSameCorner)
          continue;
        if (inside_every_plane(planes, p, &recent, &steps) && !index.near_a_corner(p)) index.add(p);
      }
    }
  }
  if (budget != nullptr) budget->steps_left -= steps;
  return true;
}

std::vector<Vec3> solid_corners(const std::vector<VolumePlane>& planes) {
  std::vector<Vec3> corners;
  search_solid_corners(planes, nullptr, &corners);
  return corners;
}

double solid_excess(const std::vector<Vec3>& corners_a, const std::vector<VolumePlane>& planes_a,
                    const std::vector<VolumePlane>& planes_b) {
  // The largest n . c + d over a plane set: NaN counts as infinity, no planes
  // as minus infinity.
  auto reach = [](const Vec3& c, const std::vector<VolumePlane>& planes) {
    double largest = -INFINITY;
    for (const VolumePlane& p : planes) {
      double v = dot(to_vec(p.normal), c) + p.d;
      if (std::isnan(v)) v = INFINITY;
      largest = std::max(largest, v);
    }
    return largest;
  };
  double excess = 0;
  for (const Vec3& c : corners_a) {
    double v = reach(c, planes_b) - std::max(0.0, reach(c, planes_a));
    if (std::isnan(v)) v = INFINITY;  // infinitely outside both
    excess = std::max(excess, v);
  }
  return excess;
}

bool measure_solid_distance(const VolumeView& a, const VolumeView& b, SolidBudget* budget, double* distance) {
  *distance = 0;
  if (!a.solid_measured || !b.solid_measured) return false;
  const uint64_t cost = (static_cast<uint64_t>(a.corners.size()) + b.corners.size()) *
                        (static_cast<uint64_t>(a.planes.size()) + b.planes.size());
  if (budget != nullptr) {
    if (cost > budget->steps_left) {
      budget->steps_left = 0;
      return false;
    }
    budget->steps_left -= cost;
  }
  *distance = std::max(solid_excess(a.corners, a.planes, b.planes), solid_excess(b.corners, b.planes, a.planes));
  return true;
}

}  // namespace t3di
