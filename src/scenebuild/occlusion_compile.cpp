/*
 * Compiles one closing occluder draft from mission axes into a model-axes SceneOccluder. The faces
 * are first checked against the draft's planes; vertices are then converted, planes are taken from
 * the draft or derived from the faces, and each face is packed with its plane index and edge
 * words. The bounding sphere and counts come last because they read the finished lists. The result
 * is built in a local and appended at the very end, so a failed draft leaves the scene untouched.
 */
#include "scenebuild/occlusion_compile.h"

#include <bit>
#include <cmath>

#include "scenebuild/collision_compile.h"

namespace t3di {
namespace {

// Mission (x, y, z) to model (-y, z, x), as floats.
OccVertex model_vertex(const std::array<double, 3>& v) {
  return {{static_cast<float>(-v[1]), static_cast<float>(v[2]), static_cast<float>(v[0])}};
}

// The normal is permuted like a position. The mapping keeps lengths and dot products, so d carries
// over unchanged.
OccPlane model_plane(double nx, double ny, double nz, double d) {
  return {{static_cast<float>(-ny), static_cast<float>(nz), static_cast<float>(nx)}, static_cast<float>(d)};
}

// Empty when every face agrees with the record's planes, else the message.
const char* face_plane_problem(const OccluderDraft& draft) {
  const bool explicit_planes = !draft.planes.empty();
  for (const OccluderFace& face : draft.faces) {
    // Catches both mixtures: a face without an index beside explicit planes, and a face with an
    // index when there are none.
    if (explicit_planes != (face.plane >= 0)) {
      return "occ: give every face a plane index with explicit 'op' planes, or none without";
    }
    if (explicit_planes && static_cast<size_t>(face.plane) >= draft.planes.size()) {
      return "occ: a face names a plane the record lacks";
    }
  }
  return nullptr;
}

// The mean of the vertices (mission axes) and the largest distance to it.
void bounding_sphere(const std::vector<OccVertex>& vertices, OcclusionRecord& record) {
  if (vertices.empty()) {
    // Written as bit patterns because the language does not fix the sign of a NaN from 0/0. The
    // signs are those of a negative NaN mean put through the negation of the first axis below.
    const float positive_nan = std::bit_cast<float>(0x7FC00000u);
    const float negative_nan = std::bit_cast<float>(0xFFC00000u);
    record.center = {positive_nan, negative_nan, negative_nan};
    record.radius = 0;
    return;
  }
  std::vector<std::array<float, 3>> mission;
  mission.reserve(vertices.size());
  double sum[3] = {0, 0, 0};
  for (const OccVertex& v : vertices) {
    // Undoes model_vertex: (-2, 3, 1) gives back (1, 2, 3). The float sum of squares below depends
    // on axis order in its last bits, so the radius is computed in mission order.
    const std::array<float, 3> m{v.position[2], -v.position[0], v.position[1]};
    mission.push_back(m);
    for (size_t k = 0; k < 3; ++k) sum[k] += m[k];
  }
  const double count = static_cast<double>(vertices.size());
  // Rounded before measuring, so the radius is taken from the stored centre.
  const float c[3] = {static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count),
                      static_cast<float>(sum[2] / count)};
  float radius = 0;
  for (const std::array<float, 3>& m : mission) {
    const float dx = m[0] - c[0];
    const float dy = m[1] - c[1];
    const float dz = m[2] - c[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance > radius) radius = distance;
  }
  record.center = {-c[1], c[2], c[0]};
  record.radius = radius;
}

}  // namespace

// Edge 2 to 5 gives 0x0502 and edge 5 to 2 gives 0x8502, so the two directions differ only in bit
// 15. Indices must stay below 128 to fit the 7-bit field.
uint16_t occluder_edge(uint32_t a, uint32_t b) {
  const uint32_t low = a < b ? a : b;
  const uint32_t high = a < b ? b : a;
  uint32_t word = (low & 0xFFu) | ((high & 0x7Fu) << 8);
  if (b < a) word |= 0x8000u;
  return static_cast<uint16_t>(word);
}

void close_occluder(Diagnostics& diagnostics, const OccluderDraft& draft, Scene& scene) {
  if (const char* problem = face_plane_problem(draft)) {
    report(diagnostics, draft.line, problem);
    return;
  }

  SceneOccluder occluder;
  occluder.vertices.reserve(draft.vertices.size());
  for (const std::array<double, 3>& v : draft.vertices) occluder.vertices.push_back(model_vertex(v));

  // Parallel to draft.faces: entry i is the plane index of face i.
  std::vector<int32_t> face_planes;
  face_planes.reserve(draft.faces.size());
  if (!draft.planes.empty()) {
    for (const std::array<double, 4>& p : draft.planes) occluder.planes.push_back(model_plane(p[0], p[1], p[2], p[3]));
    for (const OccluderFace& face : draft.faces) face_planes.push_back(face.plane);
  } else if (!draft.vertices.empty()) {
    // Planes are derived from mission-axes floats, not from the converted vertices.
    std::vector<Vec3f> points;
    points.reserve(draft.vertices.size());
    for (const std::array<double, 3>& v : draft.vertices) {
      points.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
    }
    PlaneSet set = make_plane_set(points);
    for (const OccluderFace& face : draft.faces) {
      const int32_t plane = plane_for_triangle(set, points[static_cast<size_t>(face.corners[0])],
                                               points[static_cast<size_t>(face.corners[1])],
                                               points[static_cast<size_t>(face.corners[2])], kMaxOccluderPlanes);
      if (plane < 0) {
        report(diagnostics, draft.line, "occ: the record needs more than 32 planes");
        return;
      }
      face_planes.push_back(plane);
    }
    // Converted in set order, so the indices already in face_planes still match.
    for (const std::array<float, 4>& p : set.planes) occluder.planes.push_back(model_plane(p[0], p[1], p[2], p[3]));
  }

  for (size_t i = 0; i < draft.faces.size(); ++i) {
    const std::array<int32_t, 3>& c = draft.faces[i].corners;
    const uint32_t i0 = static_cast<uint32_t>(c[0]);
    const uint32_t i1 = static_cast<uint32_t>(c[1]);
    const uint32_t i2 = static_cast<uint32_t>(c[2]);
    OccFace face;
    face.corners = {static_cast<uint8_t>(i0), static_cast<uint8_t>(i1), static_cast<uint8_t>(i2)};
    face.plane = static_cast<uint8_t>(face_planes[i]);
    // Corners 0, 1, 2 give edges_a 0x02010100 (first edge in the low half) and edges_b 0x8200, the
    // closing edge running backwards.
    face.edges_a = static_cast<uint32_t>(occluder_edge(i0, i1)) | (static_cast<uint32_t>(occluder_edge(i1, i2)) << 16);
    face.edges_b = occluder_edge(i2, i0);
    occluder.faces.push_back(face);
  }

  OcclusionRecord& record = occluder.record;
  record.type = draft.type;
  record.section = draft.section;
  record.connecting = draft.connecting;
  bounding_sphere(occluder.vertices, record);
  record.vert_count = static_cast<int32_t>(occluder.vertices.size());
  record.plane_count = static_cast<int32_t>(occluder.planes.size());
  record.face_count = static_cast<int32_t>(occluder.faces.size());
  scene.occluders.push_back(std::move(occluder));
}

}  // namespace t3di
