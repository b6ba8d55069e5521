// The shared distance measures and the match test of two faces.
#include <algorithm>
#include <cmath>

#include "compare/counterpart_matching.h"
#include "compare/render_faces.h"

namespace t3di {

using namespace std::string_literals;
namespace {

constexpr double kPi = 3.141592653589793;
// A vector shorter than this has no usable direction; angle_degrees and normals_match both use
// this cut-off.
constexpr double kShortVector = 1e-6;

bool has_nan(const Vec3& v) { return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]); }

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Component index of a dominant axis code, or -1.
int axis_component(int32_t code) {
  switch (code) {
    case kAxisX: return 0;
    case kAxisY: return 1;
    case kAxisZ: return 2;
    default: return -1;
  }
}

// The larger value wins and the two are not added: an allowance of 3 with a tolerance of 2 gives
// 3, not 5. Only the expected face's allowance is read, so swapping the faces can change the
// outcome.
double effective_angle(const ComparisonFace& expected, const FaceTolerances& tolerances) {
  return std::max(expected.angle_allowance, tolerances.angle);
}

// A negative tolerance passes through without the slack, because slack must not switch a disabled
// plane test on: -1 with a slack of 2 stays -1 instead of becoming 1.
double effective_plane(const ComparisonFace& expected, const FaceTolerances& tolerances) {
  return tolerances.plane >= 0 ? tolerances.plane + expected.plane_slack : tolerances.plane;
}

// Bones are compared slot by slot, so the same bones in another slot order are infinitely far
// apart and fail any finite skin tolerance.
double skin_distance(const ComparisonCorner& e, const ComparisonCorner& a) {
  if (e.bones != a.bones) return INFINITY;
  return component_distance(e.weights, a.weights);
}

bool corners_match(const ComparisonCorner& e, const ComparisonCorner& a, const FaceTolerances& tolerances,
                   double angle) {
  return component_distance(e.position, a.position) <= tolerances.position &&
         normals_match(e.normal, a.normal, tolerances, angle) &&
         component_distance(e.uv, a.uv) <= tolerances.uv && skin_distance(e, a) <= tolerances.skin;
}

}  // namespace

double component_distance(const double* a, const double* b, size_t n) {
  double largest = 0;
  for (size_t i = 0; i < n; ++i) largest = std::max(largest, value_distance(a[i], b[i]));
  return largest;
}

double angle_degrees(const Vec3& a, const Vec3& b) {
  // NaN has to be handled before the length tests, since a NaN length compares false with the
  // threshold and would pass for a long vector.
  if (has_nan(a) || has_nan(b)) return component_distance(a, b) == 0 ? 0 : INFINITY;
  const bool a_short = length(a) < kShortVector;
  const bool b_short = length(b) < kShortVector;
  if (a_short && b_short) return 0;
  if (a_short || b_short) return INFINITY;
  // atan2 needs no unit vectors and stays accurate near 0 and 180 degrees. For (1 0 0) and (0 2 0)
  // the cross product has length 2 and the dot product is 0, which gives 90.
  const double degrees = std::atan2(length(cross(a, b)), dot(a, b)) * 180.0 / kPi;
  // Infinite components leave the formula undefined; treat them as above.
  if (std::isnan(degrees)) return component_distance(a, b) == 0 ? 0 : INFINITY;
  return degrees;
}

bool normals_match(const Vec3& expected, const Vec3& actual, const FaceTolerances& tolerances, double angle) {
  // The wildcard works one way: a zero actual normal against a non-zero expected one still goes
  // through the angle test.
  if (tolerances.zero_normal_matches_any && !has_nan(expected) && length(expected) < kShortVector &&
      !has_nan(actual))
    return true;
  if (!(angle_degrees(expected, actual) <= angle)) return false;
  // With a finite limit, a NaN normal gets here only if the components agreed, and its length
  // would say nothing more.
  if (has_nan(expected)) return true;
  // Direction alone is not enough: lengths 1 and 2 along the same axis have angle 0 but differ by
  // 1, so they do not match.
  return value_distance(length(expected), length(actual)) <= 0.001;
}

// Both plane equations are evaluated at the same points and their values compared. With normals (0
// 0 1), offsets -1 and -1.5 and a corner at z = 1, they give 0 and -0.5. Normals are not
// normalised, so the result scales with their length.
double plane_distance(const ComparisonFace& expected, const ComparisonFace& actual) {
  const Vec3& ne = expected.corners[0].normal;
  const Vec3& na = actual.corners[0].normal;
  double largest = 0;
  for (const ComparisonCorner& corner : expected.corners) {
    const double e = dot(ne, corner.position) + expected.plane_offset;
    const double a = dot(na, corner.position) + actual.plane_offset;
    largest = std::max(largest, value_distance(e, a));
  }
  return largest;
}

bool dominant_axes_compatible(const ComparisonFace& expected, const ComparisonFace& actual, double angle) {
  if (expected.dominant_axis == actual.dominant_axis) return true;
  const int i = axis_component(expected.dominant_axis);
  const int j = axis_component(actual.dominant_axis);
  if (i < 0 || j < 0) return false;
  // The cap at 90 keeps the limit from shrinking again as the sine falls. An angle of 0.05 allows
  // the two components to differ by about 0.0017.
  const double s = 2 * std::sin(std::min(angle, 90.0) * kPi / 180.0);
  for (const ComparisonFace* face : {&expected, &actual}) {
    const Vec3& n = face->corners[0].normal;
    // Signs are dropped because a face projects equally well from either side. The negated test
    // also rejects NaN components.
    if (!(std::fabs(std::fabs(n[i]) - std::fabs(n[j])) <= s)) return false;
  }
  return true;
}

Vec3 face_centroid(const ComparisonFace& face) {
  Vec3 c;
  for (int i = 0; i < 3; ++i)
    c[i] = (face.corners[0].position[i] + face.corners[1].position[i] + face.corners[2].position[i]) / 3.0;
  return c;
}

int match_rotation(const ComparisonFace& expected, const ComparisonFace& actual,
                   const FaceTolerances& tolerances) {
  const double angle = effective_angle(expected, tolerances);
  const double plane = effective_plane(expected, tolerances);
  // These tests read corner 0's normal on both faces whatever the rotation, so they run once,
  // before the loop.
  if (plane >= 0 && (!dominant_axes_compatible(expected, actual, angle) ||
                     !(plane_distance(expected, actual) <= plane)))
    return -1;
  for (int r = 0; r < 3; ++r) {
    bool all = true;
    // With r = 1, expected corners 0, 1, 2 meet actual corners 1, 2, 0. A reversed order is never
    // tried.
    for (int j = 0; j < 3 && all; ++j)
      all = corners_match(expected.corners[j], actual.corners[(j + r) % 3], tolerances, angle);
    if (all) return r;
  }
  return -1;
}

double pair_score(const ComparisonFace& expected, const ComparisonFace& actual, int rotation,
                  const FaceTolerances& tolerances) {
  double s = effective_plane(expected, tolerances) >= 0 ? plane_distance(expected, actual) : 0;
  for (int j = 0; j < 3; ++j) {
    const ComparisonCorner& e = expected.corners[j];
    const ComparisonCorner& a = actual.corners[(j + rotation) % 3];
    const double position = component_distance(e.position, a.position);
    double angle = angle_degrees(e.normal, a.normal);
    // Infinity would swamp the other terms and make such scores indistinguishable, so the largest
    // possible angle stands in.
    if (std::isinf(angle)) angle = 180;
    const double uv = component_distance(e.uv, a.uv);
    double skin = skin_distance(e, a);
    // Differing bones add nothing here; rejecting them is left to match_rotation.
    if (!std::isfinite(skin)) skin = 0;
    // Position counts only where it exceeds the sum so far; the other terms add up. From s = 0, a
    // position distance of 5e-5 and an angle of 1 give 5.1e-5; a next corner off by 2e-5 in
    // position alone leaves it there. The score therefore never drops below any corner's position
    // or UV distance, which pair_equal_lists relies on.
    s = uv + 1e-6 * angle + skin + std::max(position, s);
  }
  return s;
}

template <typename Faces>
std::string nearest_counterpart_text(const ComparisonFace& expected, const Faces& actual,
                                     const FaceTolerances& tolerances) {
  const double angle_limit = effective_angle(expected, tolerances);
  const double plane_limit = effective_plane(expected, tolerances);
  const Vec3 centre = face_centroid(expected);
  std::string text = "e.g. the one centred at "s + format_vector(centre);
  if (actual.empty()) return text;

  size_t nearest = 0;
  double nearest_distance = INFINITY;
  for (size_t i = 0; i < actual.size(); ++i) {
    const double d = component_distance(centre, face_centroid(actual[i]));
    // The first face is accepted whatever its distance, even infinity; on a tie the earlier face
    // stays.
    if (i == 0 || d < nearest_distance) {
      nearest = i;
      nearest_distance = d;
    }
  }
  const ComparisonFace other = actual[nearest];

  // The rotation that brings the corner positions closest.
  double position = INFINITY, angle = 0, uv = 0, skin = 0;
  // Corner positions alone choose the rotation. The angle, UV and skin figures are those of that
  // rotation, even if another would suit them better.
  for (int r = 0; r < 3; ++r) {
    double p = 0, a = 0, u = 0, k = 0;
    for (int j = 0; j < 3; ++j) {
      const ComparisonCorner& ec = expected.corners[j];
      const ComparisonCorner& ac = other.corners[(j + r) % 3];
      p = std::max(p, component_distance(ec.position, ac.position));
      // Angles are recorded only for normals that fail the test, so a zero expected normal
      // accepted as a wildcard is not reported as a difference.
      if (!normals_match(ec.normal, ac.normal, tolerances, angle_limit))
        a = std::max(a, angle_degrees(ec.normal, ac.normal));
      u = std::max(u, component_distance(ec.uv, ac.uv));
      k = std::max(k, skin_distance(ec, ac));
    }
    if (r == 0 || p < position) {
      position = p;
      angle = a;
      uv = u;
      skin = k;
    }
  }
  const double plane = plane_limit >= 0 ? plane_distance(expected, other) : 0;

  std::string listed;
  auto list = [&listed](const std::string& entry) { listed += (listed.empty() ? "" : ", ") + entry; };
  auto list_over = [&list](const char* name, double value, double limit) {
    // Negated so that a NaN value is listed too.
    if (!(value <= limit)) list(std::string(name) + " by " + format_value(value));
  };
  list_over("corner position (m)", position, tolerances.position);
  list_over("normal (degrees)", angle, angle_limit);
  list_over("UV", uv, tolerances.uv);
  list_over("skin weight", skin, tolerances.skin);
  list_over("plane (m)", plane, plane_limit >= 0 ? plane_limit : 0);
  if (plane_limit >= 0 && !dominant_axes_compatible(expected, other, angle_limit)) list("dominant axis");

  if (listed.empty()) return text + ": its nearest counterpart is taken";
  return text + ": the nearest one differs in " + listed;
}

// The template's body is visible only in this source file, so another list type needs its own
// instantiation here to link.
template std::string nearest_counterpart_text(const ComparisonFace&, const std::vector<ComparisonFace>&,
                                              const FaceTolerances&);
template std::string nearest_counterpart_text(const ComparisonFace&, const RenderFaces&, const FaceTolerances&);

}  // namespace t3di
