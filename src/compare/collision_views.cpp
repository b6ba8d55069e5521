// The collision block checked for indices outside its tables, and turned
// into per-section views for comparison.
#include <algorithm>
#include <cmath>
#include <map>

#include "compare/collision_compare.h"

namespace t3di {
namespace {

constexpr double kPi = 3.141592653589793;

Vec3 to_vec(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3& v) { return std::sqrt(dot(v, v)); }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Multiplied by d, this sum bounds how far a dot product can move when the other vector's
// components are each off by at most d. The plane slack of a bullet face is built from it.
double abs_sum(const Vec3& v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }

// Takes `count` rows from a table of `size` rows starting at *next; false
// when the count is negative or more than what is left.
bool take_rows(uint64_t* next, int32_t count, size_t size) {
  // *next starts at 0 and moves only after this test passes, so it never exceeds size and the
  // subtraction cannot wrap. With size 10 and *next at 8, a count of 2 passes, while 3 fails and
  // leaves *next at 8.
  if (count < 0 || static_cast<uint64_t>(count) > size - *next) return false;
  *next += static_cast<uint64_t>(count);
  return true;
}

// A section's rows of a table, [begin, end), cut at the table's end.
struct Rows {
  uint64_t begin = 0;
  uint64_t end = 0;
};

// Unlike take_rows, this cannot fail: the cursor moves by the full count even past the end, so
// later runs come out empty instead of taking rows that are not theirs. With size 10 and *next at
// 8, a count of 5 gives [8, 10) and leaves *next at 13, and the next call gives [10, 10). A count
// of zero or less gives an empty run and leaves the cursor alone.
Rows next_rows(uint64_t* next, int32_t count, size_t size) {
  const uint64_t begin = std::min<uint64_t>(*next, size);
  *next += count > 0 ? static_cast<uint64_t>(count) : 0;
  return {begin, std::min<uint64_t>(*next, size)};
}

ComparisonFace bullet_comparison_face(const CollisionBlock& block, const BulletFace& stored, Rows verts, Rows normals) {
  ComparisonFace face;
  for (int j = 0; j < 3; ++j) {
    const int64_t k = stored.corners[j];
    if (k >= 0 && static_cast<uint64_t>(k) < verts.end - verts.begin)
      face.corners[j].position = to_vec(block.verts[verts.begin + k]);
  }
  Vec3 normal{};
  face.dominant_axis = -1;
  // A negative index passes collision_indices_valid, so it must be handled here: the face keeps a
  // zero normal and axis -1.
  if (stored.normal_index >= 0 && static_cast<uint64_t>(stored.normal_index) < normals.end - normals.begin) {
    const CollisionNormal& n = block.normals[normals.begin + stored.normal_index];
    normal = to_vec(n.normal);
    face.dominant_axis = static_cast<int16_t>(n.extra);
  }
  for (ComparisonCorner& corner : face.corners) corner.normal = normal;
  face.plane_offset = fixed_to_metres(stored.face_words[0]);
  for (int i = 0; i < 6; ++i) face.attributes[i] = fixed_to_metres(stored.face_words[1 + i]);

  // A small face quantised to 8.8 can tilt its stored normal and plane:
  // its allowances grow as its height shrinks.
  const Vec3& p0 = face.corners[0].position;
  const Vec3& p1 = face.corners[1].position;
  const Vec3& p2 = face.corners[2].position;
  // a is twice the triangle's area and e its longest edge, so a / e is the height over that edge,
  // the smallest of the three heights.
  const double a = length(cross(sub(p1, p0), sub(p2, p0)));
  const double e = std::max({length(sub(p1, p0)), length(sub(p2, p1)), length(sub(p0, p2))});
  // The allowance is the tilt that 1/128 m makes over that height: about 0.45 degrees at 1 m, 45
  // degrees at 1/128 m. When all corners coincide, e is 0 and the fixed 90 avoids 0 / 0.
  face.angle_allowance = e == 0 ? 90 : std::min(90.0, std::atan2(1.0 / 128, a / e) * 180.0 / kPi);
  const bool usable = !std::isnan(normal[0]) && !std::isnan(normal[1]) && !std::isnan(normal[2]);
  const double m = std::max({abs_sum(p0), abs_sum(p1), abs_sum(p2)});
  // A NaN normal adds nothing, since it would turn the whole slack into NaN. For a unit normal
  // along an axis and a largest corner sum of 16, the slack is 1/128 + 16/16384 + 1/65536, about
  // 0.0088 m.
  face.plane_slack = (usable ? abs_sum(normal) : 0.0) / 128 + m / 16384 + 1.0 / 65536;
  return face;
}

void add_bullet_face(CollisionSectionView* view, const BulletFace& stored, ComparisonFace face) {
  const Vec3& p0 = face.corners[0].position;
  const Vec3 c = cross(sub(face.corners[1].position, p0), sub(face.corners[2].position, p0));
  view->face_area += length(c) / 2;
  // c follows the corner order, so a positive product means counter-clockwise about the stored
  // normal. A zero normal, a face without area or a NaN is not counted.
  if (dot(face.corners[0].normal, c) > 0) ++view->wound_count;
  ++view->surface_counts[stored.poly_type];
  view->face_groups[{stored.poly_type, static_cast<int32_t>(stored.flags)}].push_back(std::move(face));
}

VolumeView volume_view(const CollisionBlock& block, const CollisionVolume& volume, Rows planes, SolidBudget* budget) {
  VolumeView view;
  view.type = volume.type;
  view.flags = static_cast<int32_t>(volume.flags);
  for (int i = 0; i < 6; ++i) view.box[i] = fixed_to_metres(volume.box[i]);
  view.planes.assign(block.volume_planes.begin() + planes.begin, block.volume_planes.begin() + planes.end);
  if (!view.planes.empty()) view.plane0_normal = to_vec(view.planes[0].normal);
  for (const VolumePlane& p : view.planes)
    if (p.flags != 0) ++view.seam_planes;
  // The volumes of one collision_sections call draw on the same budget in turn, so a costly early
  // volume can leave later ones unmeasured.
  view.solid_measured = search_solid_corners(view.planes, budget, &view.corners);
  return view;
}

}  // namespace

bool collision_indices_valid(const CollisionBlock& block) {
  uint64_t vert = 0, face = 0, normal = 0, volume = 0;
  for (const CollisionSection& s : block.sections) {
    const uint64_t first_face = face;
    // A failed count returns before the loop below, which keeps f inside bullet_faces.
    if (!take_rows(&vert, s.vertex_count, block.verts.size()) ||
        !take_rows(&face, s.face_count, block.bullet_faces.size()) ||
        !take_rows(&normal, s.normal_count, block.normals.size()) ||
        !take_rows(&volume, s.volume_count, block.volumes.size()))
      return false;
    for (uint64_t f = first_face; f < face; ++f) {
      const BulletFace& bf = block.bullet_faces[f];
      for (int16_t corner : bf.corners)
        if (corner < 0 || corner >= s.vertex_count) return false;
      if (bf.normal_index >= 0 && bf.normal_index >= s.normal_count) return false;
    }
  }
  // Sections need not use every volume, but every vertex, normal and face.
  if (vert != block.verts.size() || normal != block.normals.size() || face != block.bullet_faces.size()) return false;

  uint64_t planes = 0;
  for (const CollisionVolume& v : block.volumes) {
    if (v.plane_count <= 0) return false;
    // The count is positive here, so the cast keeps its value, and 64 bits leave room for the sum.
    // Volumes that no section takes are counted too.
    planes += static_cast<uint64_t>(v.plane_count);
  }
  return planes <= block.volume_planes.size();
}

std::vector<CollisionSectionView> collision_sections(const Model& model, SolidBudget* budget) {
  std::vector<CollisionSectionView> views;
  if (!model.collision) return views;
  const CollisionBlock& block = *model.collision;

  // Volumes take their planes one volume after another across the block.
  std::vector<Rows> volume_planes(block.volumes.size());
  // Worked out for the whole block before the sections, because a volume's first plane depends on
  // the plane counts of the volumes before it, whichever section holds them.
  uint64_t plane = 0;
  for (size_t v = 0; v < block.volumes.size(); ++v)
    volume_planes[v] = next_rows(&plane, block.volumes[v].plane_count, block.volume_planes.size());

  uint64_t vert = 0, face = 0, normal = 0, volume = 0;
  views.resize(block.sections.size());
  for (size_t i = 0; i < block.sections.size(); ++i) {
    const CollisionSection& s = block.sections[i];
    CollisionSectionView& view = views[i];
    // The four cursors carry over from one section to the next, so sections must be visited in
    // stored order with none skipped.
    const Rows verts = next_rows(&vert, s.vertex_count, block.verts.size());
    const Rows faces = next_rows(&face, s.face_count, block.bullet_faces.size());
    const Rows normals = next_rows(&normal, s.normal_count, block.normals.size());
    const Rows volumes = next_rows(&volume, s.volume_count, block.volumes.size());

    // Each face group's list is allocated once, at its size: comparison
    // faces are large, and a list grown by doubling can hold twice the room.
    std::map<SurfaceFlags, size_t> group_sizes;
    for (uint64_t f = faces.begin; f < faces.end; ++f)
      ++group_sizes[{block.bullet_faces[f].poly_type, static_cast<int32_t>(block.bullet_faces[f].flags)}];
    for (const auto& [key, size] : group_sizes) view.face_groups[key].reserve(size);
    for (uint64_t f = faces.begin; f < faces.end; ++f)
      add_bullet_face(&view, block.bullet_faces[f], bullet_comparison_face(block, block.bullet_faces[f], verts, normals));
    view.parent = s.parent;
    view.offset = fixed_vector(s.offset);
    view.has_hit_sphere = s.vertex_count == 0 && s.volume_count == 0 && s.box_min[0] <= s.box_max[0];
    for (int k = 0; k < 3; ++k) {
      view.box[k] = fixed_to_metres(s.box_min[k]);
      view.box[3 + k] = fixed_to_metres(s.box_max[k]);
    }
    view.midpoint = fixed_vector(s.sphere_center);
    view.radius = fixed_to_metres(s.sphere_radius);
    view.face_count = s.face_count;
    for (uint64_t v = volumes.begin; v < volumes.end; ++v)
      view.volumes.push_back(volume_view(block, block.volumes[v], volume_planes[v], budget));
  }
  return views;
}

}  // namespace t3di
