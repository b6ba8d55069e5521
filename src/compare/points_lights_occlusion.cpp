/*
 * Compares three independent kinds of record by index and writes the differences to the shared
 * report. User points are compared as far as the shorter list goes, while lights and occlusion
 * records stop at unequal counts. Occlusion takes more steps: `record_runs` first turns the counts
 * of all records into ranges of the shared vertex, plane and face tables, and `compare_record`
 * then reads both models through those ranges. Inside a record, vertices and planes are matched as
 * sets and faces by `pair_faces`, so their order does not matter.
 */
#include "compare/points_lights_occlusion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "compare/cell_grid.h"
#include "compare/counterpart_matching.h"

namespace t3di {

using namespace std::string_literals;
namespace {

std::string point_text(const UserPoint& p) {
  return p.name + " " + std::to_string(p.type) + " part " + std::to_string(p.part) + " " +
         format_vector(fixed_vector(p.position)) + " " + format_vector(fixed_vector(p.direction));
}

bool same_light_settings(const Light& e, const Light& a) {
  // Exact comparison, with only the first three elements of each colour. Attenuation, position,
  // direction and cone are absent because `compare_lights` measures those with a tolerance.
  return e.part == a.part && e.style == a.style && e.phase == a.phase && e.rate == a.rate && e.flags == a.flags &&
         e.falloff == a.falloff && std::equal(e.colour_a.begin(), e.colour_a.begin() + 3, a.colour_a.begin()) &&
         std::equal(e.colour_b.begin(), e.colour_b.begin() + 3, a.colour_b.begin());
}

// A record's rows of a table: [begin, end), cut at the table's end.
struct Run {
  size_t begin = 0;
  size_t end = 0;
  // The subtraction is unsigned and relies on begin <= end, which `record_runs` ensures by cutting
  // both at the same table size.
  size_t size() const { return end - begin; }
};

struct RecordRuns {
  Run verts, planes, faces;
};

// Records own consecutive runs of the three tables; a negative count
// advances by nothing.
std::vector<RecordRuns> record_runs(const Model& model) {
  std::vector<RecordRuns> runs(model.occ_records.size());
  // Running starts, carried from one record to the next, so records must be visited in table
  // order. They are 64 bits wide and are not cut themselves; only the runs returned are.
  uint64_t vert = 0, plane = 0, face = 0;
  // With a table of 10 rows and counts 6, -1, 7 and 2, the runs are [0,6), [6,6), [6,10) and
  // [10,10). The third count moves the start to 13, which is cut to 10 for the fourth record,
  // leaving it empty.
  auto take = [](uint64_t* next, int32_t count, size_t table) {
    const uint64_t begin = std::min<uint64_t>(*next, table);
    *next += count > 0 ? static_cast<uint64_t>(count) : 0;
    return Run{static_cast<size_t>(begin), static_cast<size_t>(std::min<uint64_t>(*next, table))};
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    const OcclusionRecord& r = model.occ_records[i];
    runs[i].verts = take(&vert, r.vert_count, model.occ_verts.size());
    runs[i].planes = take(&plane, r.plane_count, model.occ_planes.size());
    runs[i].faces = take(&face, r.face_count, model.occ_faces.size());
  }
  return runs;
}

std::string record_kind_text(const OcclusionRecord& r) {
  return std::to_string(r.type) + " " + std::to_string(r.section) + "->" + std::to_string(r.connecting);
}

std::vector<Vec3> run_vertices(const Model& model, Run run) {
  std::vector<Vec3> out;
  out.reserve(run.size());
  // Needs no bounds check, since `record_runs` has cut the run at the table's end.
  for (size_t i = run.begin; i < run.end; ++i) out.push_back(mission_vector(model.occ_verts[i].position));
  return out;
}

// Every point of `points` has a point of `others` within 1e-4 per component.
bool covered_by(const std::vector<Vec3>& points, const std::vector<Vec3>& others) {
  // This is a one-way test that ignores multiplicity: {A, A} is covered by {A, B}, but not the
  // reverse. An empty `points` is covered by anything. Callers therefore ask in both directions
  // and compare the counts separately.
  constexpr double kReach = 1e-4;
  CellGrid grid;
  build_cell_grid(others, 2 * kReach, &grid);
  for (const Vec3& p : points) {
    bool near = false;
    // The grid only narrows the candidates; the distance test here decides. The visitor cannot
    // stop the search, so `near` has to keep an earlier hit when later items are too far away.
    for_each_item_near(grid, p, [&](size_t k) { near = near || component_distance(p, others[k]) <= kReach; });
    if (!near) return false;
  }
  return true;
}

std::vector<ComparisonFace> record_faces(const Model& model, const RecordRuns& runs) {
  std::vector<ComparisonFace> faces;
  faces.reserve(runs.faces.size());
  for (size_t f = runs.faces.begin; f < runs.faces.end; ++f) {
    const OccFace& stored = model.occ_faces[f];
    ComparisonFace face;
    // Plane and corner numbers are relative to the record's own runs. With a plane run starting at
    // row 12, a stored plane 3 means row 15 of the table.
    const size_t plane = runs.planes.begin + stored.plane;
    Vec3 normal{};
    // A number past the table's end leaves the zero normal and the default offset in place, so the
    // face still takes part in the pairing and the number of faces is kept.
    if (plane < model.occ_planes.size()) {
      normal = mission_vector(model.occ_planes[plane].normal);
      face.plane_offset = model.occ_planes[plane].d;
    }
    for (int j = 0; j < 3; ++j) {
      const size_t vert = runs.verts.begin + stored.corners[j];
      if (vert < model.occ_verts.size()) face.corners[j].position = mission_vector(model.occ_verts[vert].position);
      // Every corner carries the plane's normal, which lets `pair_faces` see the plane through the
      // same corner fields it uses for render faces.
      face.corners[j].normal = normal;
    }
    faces.push_back(face);
  }
  return faces;
}

struct PlaneView {
  Vec3 normal;
  double d;
};

std::vector<PlaneView> run_planes(const Model& model, Run run) {
  std::vector<PlaneView> out;
  out.reserve(run.size());
  for (size_t i = run.begin; i < run.end; ++i)
    out.push_back({mission_vector(model.occ_planes[i].normal), model.occ_planes[i].d});
  return out;
}

// Every plane of `planes` has a plane of `others` whose normal components are
// within 0.002 and whose d is within 1e-4.
bool planes_covered_by(const std::vector<PlaneView>& planes, const std::vector<PlaneView>& others) {
  constexpr double kNormalReach = 0.002;
  // The grid is built on the normals alone. Parallel planes share a place in it, and the test of d
  // in the visitor tells them apart.
  std::vector<Vec3> normals(others.size());
  for (size_t i = 0; i < others.size(); ++i) normals[i] = others[i].normal;
  CellGrid grid;
  build_cell_grid(normals, 2 * kNormalReach, &grid);
  for (const PlaneView& p : planes) {
    bool found = false;
    for_each_item_near(grid, p.normal, [&](size_t k) {
      found = found || (component_distance(p.normal, others[k].normal) <= kNormalReach &&
                        value_distance(p.d, others[k].d) <= 1e-4);
    });
    if (!found) return false;
  }
  return true;
}

void compare_record(CompareReport* report, const std::string& label, const Model& em, const OcclusionRecord& e,
                    const RecordRuns& er, const Model& am, const OcclusionRecord& a, const RecordRuns& ar) {
  // The checks in this function do not depend on each other, so one record can give several lines.
  // The connecting section counts only when the expected type is 2 or 3, although the text prints
  // it for other types too.
  if (e.type != a.type || e.section != a.section || ((e.type == 2 || e.type == 3) && e.connecting != a.connecting))
    add_difference(report, label + ": type/sections " + record_kind_text(e) + " vs " + record_kind_text(a));

  // When neither record has vertices, the spheres are not compared at all; one side with vertices
  // is enough to compare them.
  if (e.vert_count > 0 || a.vert_count > 0) {
    const Vec3 ec = mission_vector(e.center), ac = mission_vector(a.center);
    const char* quantity = "occlusion record spheres (m)";
    const bool centre_ok = within_tolerance(report, quantity, label, component_distance(ec, ac), 1e-4, 1e-5);
    const bool radius_ok = within_tolerance(report, quantity, label, value_distance(e.radius, a.radius), 1e-4, 1e-5);
    if (!centre_ok || !radius_ok)
      add_difference(report, label + ": sphere " + format_vector(ec) + " r " + format_value(e.radius) + " vs " +
                                 format_vector(ac) + " r " + format_value(a.radius));
  }

  // These are the stored counts, not the sizes of the cut runs. Counts of -1 and 0 differ here
  // even though both give an empty run.
  if (e.vert_count != a.vert_count || e.face_count != a.face_count)
    add_difference(report, label + ": " + std::to_string(e.vert_count) + "/" + std::to_string(e.face_count) +
                               " vs " + std::to_string(a.vert_count) + "/" + std::to_string(a.face_count) +
                               " vertices/faces");

  const std::vector<Vec3> ev = run_vertices(em, er.verts), av = run_vertices(am, ar.verts);
  // The emptiness test settles the one-sided case before any grid is built. Two empty runs pass,
  // as each covers the other.
  if (ev.empty() != av.empty() || !covered_by(ev, av) || !covered_by(av, ev))
    add_difference(report, label + ": vertices differ");

  const FacePairing pairing = pair_faces(record_faces(em, er), record_faces(am, ar), kOcclusionTolerances);
  if (!pairing.paired) add_difference(report, label + ": face corners, winding or planes differ: " + pairing.failure);

  const std::vector<PlaneView> ep = run_planes(em, er.planes), ap = run_planes(am, ar.planes);
  // The stored counts catch what the set test cannot see, such as a plane that occurs twice on one
  // side and once on the other.
  if (e.plane_count != a.plane_count || !planes_covered_by(ep, ap) || !planes_covered_by(ap, ep))
    add_difference(report, label + ": planes differ (" + std::to_string(e.plane_count) + " vs " +
                               std::to_string(a.plane_count) + ")");
}

}  // namespace

void compare_user_points(CompareReport* report, const Model& expected, const Model& actual) {
  const size_t ne = expected.user_points.size(), na = actual.user_points.size();
  if (ne != na) add_difference(report, "user points "s + std::to_string(ne) + " vs " + std::to_string(na));
  // With 4 points against 3, the count line is followed by comparisons of points 0 to 2.
  for (size_t i = 0; i < std::min(ne, na); ++i) {
    const UserPoint& e = expected.user_points[i];
    const UserPoint& a = actual.user_points[i];
    const std::string label = "user point "s + std::to_string(i);
    // Position and direction are both measured before the combined test, so a differing name does
    // not keep either measurement from the report. Any mismatch prints both points whole.
    const bool position_ok =
        within_tolerance(report, "user point positions (m)", label,
                         component_distance(fixed_vector(e.position), fixed_vector(a.position)), 0.001, kFixedEpsilon);
    const bool direction_ok =
        within_tolerance(report, "user point directions", label,
                         component_distance(fixed_vector(e.direction), fixed_vector(a.direction)), 0.002, kFixedEpsilon);
    if (e.name != a.name || e.type != a.type || e.part != a.part || !position_ok || !direction_ok)
      add_difference(report, label + ": " + point_text(e) + " vs " + point_text(a));
  }
}

void compare_lights(CompareReport* report, const Model& expected, const Model& actual) {
  const size_t ne = expected.lights.size(), na = actual.lights.size();
  // Lights are matched by index alone, so one light missing near the front would set every later
  // light against the wrong counterpart. The count line stands for all of them.
  if (ne != na) {
    add_difference(report, "lights: "s + std::to_string(ne) + " vs " + std::to_string(na));
    return;
  }
  for (size_t i = 0; i < ne; ++i) {
    const Light& e = expected.lights[i];
    const Light& a = actual.lights[i];
    const std::string label = "light "s + std::to_string(i);
    if (!same_light_settings(e, a)) add_difference(report, label + ": part/style/phase/rate/colours/flags differ");

    // The larger of the two distances stands for the pair, giving one measurement and at most one
    // line per light.
    const double atten = std::max(value_distance(e.atten_start, a.atten_start), value_distance(e.atten_end, a.atten_end));
    if (!within_tolerance(report, "light attenuation (m)", label, atten, 0.001, 1e-5))
      add_difference(report, label + ": attenuation " + format_value(e.atten_start) + ".." + format_value(e.atten_end) +
                                 " vs " + format_value(a.atten_start) + ".." + format_value(a.atten_end));

    const Vec3 ep = mission_vector(e.position), ap = mission_vector(a.position);
    if (!within_tolerance(report, "light positions (m)", label, component_distance(ep, ap), 0.001, 1e-5))
      add_difference(report, label + ": position " + format_vector(ep) + " vs " + format_vector(ap));

    const Vec3 ed = mission_vector(e.direction), ad = mission_vector(a.direction);
    // The axis and the cosine of the cone angle are joined into four components so that a single
    // tolerance of 0.002 covers both.
    const std::array<double, 4> ex = {ed[0], ed[1], ed[2], e.cos_angle};
    const std::array<double, 4> ax = {ad[0], ad[1], ad[2], a.cos_angle};
    if (!within_tolerance(report, "light axes and cones", label, component_distance(ex, ax), 0.002, 1e-5))
      add_difference(report, label + ": axis/cone differ");
  }
}

void compare_occlusion(CompareReport* report, const Model& expected, const Model& actual) {
  const size_t ne = expected.occ_records.size(), na = actual.occ_records.size();
  if (ne != na) {
    add_difference(report, "occlusion: "s + std::to_string(ne) + " vs " + std::to_string(na) + " records");
    return;
  }
  // Built for all records at once because a record's start depends on the counts of all records
  // before it. The equal number of records checked above lets index i serve both lists.
  const std::vector<RecordRuns> er = record_runs(expected), ar = record_runs(actual);
  for (size_t i = 0; i < ne; ++i)
    compare_record(report, "occlusion record "s + std::to_string(i), expected, expected.occ_records[i], er[i], actual,
                   actual.occ_records[i], ar[i]);
}

}  // namespace t3di
