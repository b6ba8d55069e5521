// Comparing two collision blocks: bounds, translations, then section by section.
#include "compare/collision_compare.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace t3di {

using namespace std::string_literals;
namespace {

// Volume boxes get 0.001 more room than the other boxes here, which are held to kFixedLimit257
// alone.
constexpr double kVolumeBoxReach = kFixedLimit257 + 0.001;  // 0.0049215087890625
constexpr double kVolumeSolidReach = 1.0 / 256;
// The volume type whose plane 0 direction is compared as well; see compare_volumes.
constexpr int32_t kLadderVolume = 4;

Vec3 to_vec(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }

std::string box_text(const std::array<double, 6>& box) {
  return format_vector({box[0], box[1], box[2]}) + ".." + format_vector({box[3], box[4], box[5]});
}

// Drift of paired bullet faces, and the face boxes that moved.
struct MovedBoxes {
  // Counts faces, not pairs: a pair that stands for several copies adds them all.
  int64_t count = 0;
  double largest = 0;
};

// Receives pairs that pair_faces has already accepted, so it decides no match. It records how far
// each pair has drifted, and only collects boxes that moved too far, which the caller reports once
// for the whole section.
void compare_bullet_pairs(CompareReport* report, const std::string& label, const std::vector<ComparisonFace>& expected,
                          const std::vector<ComparisonFace>& actual, const std::vector<FacePair>& pairs,
                          MovedBoxes* moved) {
  for (const FacePair& pair : pairs) {
    const ComparisonFace& f = expected[pair.expected];
    const ComparisonFace& a = actual[pair.actual];
    for (int j = 0; j < 3; ++j) {
      // The two faces may start at different corners. With rotation 2, expected corners 0, 1, 2
      // are measured against actual corners 2, 0, 1.
      const double d = component_distance(f.corners[j].position, a.corners[(j + pair.rotation) % 3].position);
      // Distances up to kFixedEpsilon count as equal and leave no record.
      if (d > kFixedEpsilon && d <= kFixedLimit257) record_drift(report, "bullet-face corners (m, 8.8)", d, label, 1);
    }
    const double angle = angle_degrees(f.corners[0].normal, a.corners[0].normal);
    // The upper bound is the expected face's own allowance but at least 0.05 degrees: an allowance
    // of 0.02 is raised to 0.05, one of 0.3 stays.
    if (angle > 1e-6 && angle <= std::max(f.angle_allowance, 0.05))
      record_drift(report, "bullet-face normals (degrees)", angle, label, 1);
    const double plane = plane_distance(f, a);
    if (plane > kFixedEpsilon && plane <= f.plane_slack)
      record_drift(report, "bullet-face planes at the face (m)", plane, label, 1);
    // A different axis is recorded as drift and not as a difference, weighted by the number of
    // copies of the pair.
    if (f.dominant_axis != a.dominant_axis)
      record_drift(report, "dominant axes of diagonal bullet faces (either projects the face)", 1, label,
                   static_cast<uint32_t>(pair.copies));
    const double box = component_distance(f.attributes, a.attributes);
    // Beyond this limit the box counts as moved and becomes a reported difference; smaller offsets
    // above kFixedEpsilon are only drift.
    if (box > kFixedLimit513) {
      moved->count += pair.copies;
      moved->largest = std::max(moved->largest, box);
    } else if (box > kFixedEpsilon) {
      record_drift(report, "bullet-face boxes (m)", box, label, 1);
    }
  }
}

// Each entry starts with a space, so the text can follow a word directly: two faces of surface 3
// and one of surface 7 give " 3x2 7x1", and an empty map gives an empty text.
std::string surface_counts_text(const std::map<int32_t, int32_t>& counts) {
  std::string text;
  for (const auto& [surface, count] : counts) text += " "s + std::to_string(surface) + "x" + std::to_string(count);
  return text;
}

// Faces are paired only within a group that has the same key, surface and flags, on both sides.
// Drift and moved boxes are reported for the groups that do pair, even if another group fails.
void compare_section_faces(CompareReport* report, const std::string& label, const CollisionSectionView& e,
                           const CollisionSectionView& a) {
  // The loop below visits expected groups only. Equal group counts together with every expected
  // key being found mean that the key sets are the same, so a group found only in the actual
  // section is caught here.
  bool same = e.face_groups.size() == a.face_groups.size();
  std::string detail;
  MovedBoxes moved;
  for (const auto& [key, faces] : e.face_groups) {
    const auto found = a.face_groups.find(key);
    if (found == a.face_groups.end()) {
      same = false;
      continue;
    }
    const FacePairing pairing = pair_faces(faces, found->second, kBulletFaceTolerances);
    if (!pairing.paired) {
      // Only the first group that fails to pair is described; later failures still clear the flag
      // but add no text.
      if (detail.empty())
        detail = " (surface "s + std::to_string(key.first) + " flags " +
                 std::to_string(static_cast<uint32_t>(key.second)) + ": " + pairing.failure + ")";
      same = false;
      continue;
    }
    compare_bullet_pairs(report, label, faces, found->second, pairing.pairs, &moved);
  }
  // This stands before the early return because a box can move while all the faces still pair.
  if (moved.count > 0)
    add_difference(report, label + ": " + std::to_string(moved.count) + " bullet-face boxes moved, up to " +
                               format_value(moved.largest) + " m");
  // Everything after this point explains a mismatch already established. Counts, areas or winding
  // are therefore not compared when the faces pair.
  if (same) return;
  add_difference(report, label + ": bullet faces differ (corners, stored normals, plane distances, dominant axes, "
                                 "surfaces or flags)" + detail);
  if (e.face_count != a.face_count)
    add_difference(report, label + ": " + std::to_string(e.face_count) + " vs " + std::to_string(a.face_count) +
                               " bullet faces");
  if (e.surface_counts != a.surface_counts)
    add_difference(report, label + ": face surfaces" + surface_counts_text(e.surface_counts) + " vs" +
                               surface_counts_text(a.surface_counts));
  // The allowance is one percent of the expected area, but never below 0.01: an area of 50 allows
  // 0.5, an area of 0.2 allows 0.01.
  if (std::fabs(e.face_area - a.face_area) > std::max(e.face_area, 1.0) * 0.01)
    add_difference(report, label + ": bullet-face area " + format_value(e.face_area) + " vs " + format_value(a.face_area));
  if (e.wound_count != a.wound_count)
    add_difference(report, label + ": " + std::to_string(e.wound_count) + " vs " + std::to_string(a.wound_count) +
                               " bullet faces wound counter-clockwise about their normal (winding)");
}

// The solid distance within the budget; an unmeasured pair counts 0 and is
// counted as such.
double solid_distance(const VolumeView& a, const VolumeView& b, SolidBudget* budget) {
  // The result for an unmeasured pair lies within kVolumeSolidReach and is also the best possible,
  // so in compare_volumes the first such candidate whose box fits is accepted at once.
  double distance = 0;
  if (!measure_solid_distance(a, b, budget, &distance)) ++budget->unmeasured;
  return distance;
}

// Matches greedily: the expected volumes are taken in order, and each claims the closest actual
// volume still free. The order of the expected list can therefore decide which one gets a
// contested candidate.
void compare_volumes(CompareReport* report, const std::string& label, const CollisionSectionView& e,
                     const CollisionSectionView& a, SolidBudget* budget) {
  std::vector<bool> free(a.volumes.size(), true);
  for (const VolumeView& v : e.volumes) {
    // SIZE_MAX stands for no candidate yet. best is the accepted match, while nearest is kept only
    // to make the no-match message useful.
    size_t best = SIZE_MAX, nearest = SIZE_MAX;
    double best_solid = 0, best_box = 0, nearest_box = 0;
    for (size_t k = 0; k < a.volumes.size(); ++k) {
      const VolumeView& w = a.volumes[k];
      // Type and flags must be equal; no closeness in shape makes up for a difference in them.
      if (!free[k] || w.type != v.type || w.flags != v.flags) continue;
      const double box = component_distance(v.box, w.box);
      if (nearest == SIZE_MAX || box < nearest_box) {
        nearest = k;
        nearest_box = box;
      }
      // Written as a negated comparison so that a NaN distance is rejected too. The box test also
      // comes before the solid measurement, which draws on the shared budget.
      if (!(box <= kVolumeBoxReach)) continue;
      const double solid = solid_distance(v, w, budget);
      if (!(solid <= kVolumeSolidReach)) continue;
      // The strict comparison keeps the earlier candidate on a tie. Control gets past this block
      // only with a match accepted, so the zero test below never sees the initial value of
      // best_solid.
      if (best == SIZE_MAX || solid < best_solid) {
        best = k;
        best_solid = solid;
        best_box = box;
      }
      // No later candidate can be strictly nearer than 0, and the nearest
      // box is only wanted when nothing matches.
      if (best_solid == 0) break;
    }

    if (best == SIZE_MAX) {
      std::string text = label + ": volume type " + std::to_string(v.type) + " flags " + std::to_string(v.flags) +
                         " box " + box_text(v.box) + " has no match";
      if (nearest == SIZE_MAX)
        text += " (none of that type and flags left)";
      else
        text += " (the nearest one's box is off by "s + format_value(nearest_box) + " m, its solid by " +
                format_value(solid_distance(v, a.volumes[nearest], budget)) + " m)";
      add_difference(report, text);
      continue;
    }

    // Once claimed, an actual volume cannot match a second expected one, so duplicates need
    // equally many partners.
    free[best] = false;
    const VolumeView& w = a.volumes[best];
    if (best_box > kFixedEpsilon) record_drift(report, "volume boxes (m)", best_box, label, 1);
    if (best_solid > kFixedEpsilon)
      record_drift(report, "volume solids (m outside the other's planes)", best_solid, label, 1);
    // A turned ladder can still fit by box and solid, so its facing is checked separately: 0.2
    // degrees is a difference, 0.03 is drift, and anything up to 1e-6 is ignored.
    if (v.type == kLadderVolume) {
      const double facing = angle_degrees(v.plane0_normal, w.plane0_normal);
      if (facing > 0.05)
        add_difference(report, label + ": ladder facing (plane 0) " + format_vector(v.plane0_normal) + " vs " +
                                   format_vector(w.plane0_normal));
      else if (facing > 1e-6)
        record_drift(report, "ladder facings (degrees)", facing, label, 1);
    }
    // A different number of seam planes never fails the comparison; 6 against 8 is recorded as a
    // drift of 2.
    if (v.seam_planes != w.seam_planes)
      record_drift(report,
                   "volume seam planes (the builder derives them by Brantwick's rule; retail's tool is unwitnessed)",
                   std::fabs(static_cast<double>(v.seam_planes) - w.seam_planes), label, 1);
  }
  // Whatever no expected volume has claimed is surplus in the actual section.
  for (size_t k = 0; k < a.volumes.size(); ++k)
    if (free[k]) add_difference(report, label + ": extra volume type " + std::to_string(a.volumes[k].type));
}

// The parts are checked independently, so one section can report several differences in a single
// run.
void compare_section(CompareReport* report, const std::string& label, const CollisionSectionView& e,
                     const CollisionSectionView& a, SolidBudget* budget) {
  compare_section_faces(report, label, e, a);
  if (e.parent != a.parent)
    add_difference(report, label + ": parent " + std::to_string(e.parent) + " vs " + std::to_string(a.parent));
  if (!within_tolerance(report, "section offsets (m)", label, component_distance(e.offset, a.offset), kFixedLimit257,
                        kFixedEpsilon))
    add_difference(report, label + ": offset " + format_vector(e.offset) + " vs " + format_vector(a.offset));
  // Only the presence of a hit sphere is compared here, not its size or place.
  if (e.has_hit_sphere != a.has_hit_sphere)
    add_difference(report, label + ": hit sphere " + (e.has_hit_sphere ? "present" : "none") + " vs " +
                               (a.has_hit_sphere ? "present" : "none"));

  // Boxes and midpoints share this drift name, so both are recorded under one heading.
  const char* placement = "section boxes and midpoints (m)";
  // The three results are stored before they are combined. Calling within_tolerance inside the
  // condition would skip the later calls after a first failure, and their drift would be lost.
  const bool box_ok =
      within_tolerance(report, placement, label, component_distance(e.box, a.box), kFixedLimit257, kFixedEpsilon);
  const bool mid_ok = within_tolerance(report, placement, label, component_distance(e.midpoint, a.midpoint),
                                       kFixedLimit257, kFixedEpsilon);
  const bool radius_ok = within_tolerance(report, "section radii (m)", label, value_distance(e.radius, a.radius),
                                          kFixedLimit513, kFixedEpsilon);
  if (!box_ok || !mid_ok || !radius_ok)
    add_difference(report, label + ": bounds " + box_text(e.box) + " mid " + format_vector(e.midpoint) + " r " +
                               format_value(e.radius) + " vs " + box_text(a.box) + " mid " +
                               format_vector(a.midpoint) + " r " + format_value(a.radius));
  compare_volumes(report, label, e, a, budget);
}

}  // namespace

void compare_collision(CompareReport* report, const Model& expected, const Model& actual) {
  // After this test both models have a block or neither has, so checking the expected one below is
  // enough before both are dereferenced.
  if (expected.collision.has_value() != actual.collision.has_value()) {
    add_difference(report, "collision block: one model has none");
    return;
  }
  if (!expected.collision) return;
  const CollisionBlock& e = *expected.collision;
  const CollisionBlock& a = *actual.collision;

  const CollisionBounds& eb = e.bounds;
  const CollisionBounds& ab = a.bounds;
  // Minimum and maximum corners are packed into six values so that one distance covers the whole
  // box, in the order box_text prints.
  const std::array<double, 6> ebox = {eb.bbox_min[0], eb.bbox_min[1], eb.bbox_min[2],
                                      eb.bbox_max[0], eb.bbox_max[1], eb.bbox_max[2]};
  const std::array<double, 6> abox = {ab.bbox_min[0], ab.bbox_min[1], ab.bbox_min[2],
                                      ab.bbox_max[0], ab.bbox_max[1], ab.bbox_max[2]};
  const bool box_ok =
      within_tolerance(report, "CMDL box (m)", "CMDL", component_distance(ebox, abox), kFixedLimit257, kFixedEpsilon);
  // The radii are compared as one vector, so the worst of them decides.
  const bool radii_ok = within_tolerance(report, "CMDL radii (m)", "CMDL",
                                         component_distance(to_vec(eb.radii), to_vec(ab.radii)), kFixedLimit513,
                                         kFixedEpsilon);
  if (!box_ok || !radii_ok)
    add_difference(report, "collision bounds (CMDL) "s + box_text(ebox) + " r " + format_vector(to_vec(eb.radii)) +
                               " vs " + box_text(abox) + " r " + format_vector(to_vec(ab.radii)));

  if (e.translations.size() != a.translations.size())
    add_difference(report, "collision translations (CXLT): "s + std::to_string(e.translations.size()) + " vs " +
                               std::to_string(a.translations.size()) + " rows");
  // A differing row count is reported above, yet the rows both sides have are still compared: with
  // 5 against 3, rows 0 to 2.
  for (size_t i = 0; i < std::min(e.translations.size(), a.translations.size()); ++i) {
    const std::string label = "collision translation (CXLT) "s + std::to_string(i);
    const Vec3 er = fixed_vector(e.translations[i]), ar = fixed_vector(a.translations[i]);
    if (!within_tolerance(report, "CXLT rows (m)", label, component_distance(er, ar), kFixedLimit257, kFixedEpsilon))
      add_difference(report, label + ": " + format_vector(er) + " vs " + format_vector(ar));
  }

  // One budget serves both models and all their sections, and its count of unmeasured pairs feeds
  // the note at the end.
  SolidBudget budget;
  const std::vector<CollisionSectionView> es = collision_sections(expected, &budget);
  const std::vector<CollisionSectionView> as = collision_sections(actual, &budget);
  // Sections are paired by index, so with unequal counts the pairing would mean little and the
  // comparison ends here.
  if (es.size() != as.size()) {
    add_difference(report, "collision: "s + std::to_string(es.size()) + " vs " + std::to_string(as.size()) + " sections");
    return;
  }
  for (size_t i = 0; i < es.size(); ++i)
    compare_section(report, "collision section "s + std::to_string(i), es[i], as[i], &budget);
  // This goes to the notes and not to the differences: it qualifies the result without making the
  // models unequal.
  if (budget.unmeasured > 0)
    report->notes.push_back(std::to_string(budget.unmeasured) +
                            " volume pair(s) compared without their solids: their planes are too many to search, so "
                            "they matched by type, flags and box alone");
}

}  // namespace t3di
