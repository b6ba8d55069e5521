// Pairing the faces of two models one to one, and the distance measures that
// every comparison shares.
//
// Two models that are the same need not store their faces in the same order,
// start a triangle at the same corner, or keep the same number of rows for
// repeated geometry. pair_faces groups each side's exact copies, looks for
// each expected face's candidates among the actual faces near it (a uniform
// grid over face centroids), and assigns copies: a greedy pass by score, then
// augmenting paths for what is left. Corner orders are matched up to
// rotation only; a mirrored order is a different winding, so a different face.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/compare_report.h"

namespace t3di {

// The bone reference of an empty skin slot.
inline constexpr int32_t kNoBone = 2147483647;

struct ComparisonCorner {
  Vec3 position{};                 // metres
  Vec3 normal{};                   // not necessarily unit length; zero means none
  std::array<double, 4> uv{};      // first set u v, then second set u v
  std::array<int32_t, 3> bones{kNoBone, kNoBone, kNoBone};
  Vec3 weights{};                  // one per bone reference; 0 in an empty slot
  Vec3 tangent{};
  Vec3 bitangent{};
  bool has_tangent_frame = false;  // tangent and bitangent are meaningful
};

// Dominant axis codes: the axis a face is projected along.
inline constexpr int32_t kAxisX = 4;
inline constexpr int32_t kAxisY = 2;
inline constexpr int32_t kAxisZ = 1;

struct ComparisonFace {
  std::array<ComparisonCorner, 3> corners{};  // winding order
  // With corner 0's normal n the face's plane is n . p + plane_offset = 0.
  double plane_offset = 0;
  int32_t dominant_axis = 0;  // kAxisX, kAxisY, kAxisZ; anything else none
  // Face-level values the caller fills (a bullet face's box); part of the
  // face's identity, not of the match test.
  std::array<double, 6> attributes{};
  double angle_allowance = 0;  // degrees; widens the normal tolerance
  double plane_slack = 0;      // metres; widens the plane tolerance
};

struct FaceTolerances {
  double position = 0;  // metres, per corner, component-wise
  double angle = 0;     // degrees between corner normals
  double uv = 0;        // per UV component
  double skin = 0;      // per weight
  double plane = -1;    // metres; negative: planes and dominant axes not compared
  bool zero_normal_matches_any = false;  // a zero expected normal matches any non-NaN one
};

// Render triangles, collision bullet faces and occlusion faces.
inline constexpr FaceTolerances kRenderTolerances{1e-4, 2, 1e-4, 1e-4, -1, true};
inline constexpr FaceTolerances kBulletFaceTolerances{kFixedLimit257, 0.05, 0, 0, 0, false};
inline constexpr FaceTolerances kOcclusionTolerances{1e-4, 0.05, 0, 0, 1e-4, false};

struct FacePair {
  uint64_t expected = 0;  // first occurrence of the expected face
  uint64_t actual = 0;    // first occurrence of the actual face
  int32_t rotation = 0;   // expected corner j pairs with actual corner (j + rotation) % 3
  int32_t copies = 0;     // copies of the expected face this pair stands for
};

struct FacePairing {
  bool paired = false;
  bool beyond_allowance = false;  // the search ran out of work allowed
  std::vector<FacePair> pairs;    // empty on failure
  std::string failure;            // empty on success
};

// The work one pairing may spend, counted in match tests and in candidates
// looked at while augmenting: 32 per expected face, and 2^17 more. Faces of
// real models see one or two others within reach; a strip of thousands of
// triangles a hair apart makes every pair a candidate, and the work grows
// with the square of the strip. Beyond the allowance the pairing gives up,
// with beyond_allowance set and a failure text that says so.
inline constexpr uint64_t kPairingStepsPerFace = 32;
inline constexpr uint64_t kPairingStepsFloor = uint64_t{1} << 17;

// The largest value_distance over n components.
double component_distance(const double* a, const double* b, size_t n);
template <size_t N>
double component_distance(const std::array<double, N>& a, const std::array<double, N>& b) {
  return component_distance(a.data(), b.data(), N);
}

// The angle between two vectors in degrees: 0 for two vectors below 1e-6
// long, infinity when exactly one is; with NaN components, 0 when the
// vectors agree component by component, else infinity.
double angle_degrees(const Vec3& a, const Vec3& b);

// The corner normal test with the effective angle tolerance `angle`.
bool normals_match(const Vec3& expected, const Vec3& actual, const FaceTolerances& tolerances, double angle);

// How far the actual face's plane lies from the expected face's plane at the
// three expected corners (the largest value_distance).
double plane_distance(const ComparisonFace& expected, const ComparisonFace& actual);

// Equal axis codes; or two valid codes of a face diagonal between their
// axes, so that either projects it (both faces' corner-0 normals).
bool dominant_axes_compatible(const ComparisonFace& expected, const ComparisonFace& actual, double angle);

// The mean of the three corner positions.
Vec3 face_centroid(const ComparisonFace& face);

// The first rotation 0..2 under which every corner of `expected` matches its
// actual corner, or -1.
int match_rotation(const ComparisonFace& expected, const ComparisonFace& actual,
                   const FaceTolerances& tolerances);

// Ranks candidate pairs, lower is better.
double pair_score(const ComparisonFace& expected, const ComparisonFace& actual, int rotation,
                  const FaceTolerances& tolerances);

// Distinct faces of a list: each by its first occurrence, in order of first
// occurrence, with its number of exact copies (equal bits up to a rotation
// of the corners; allowances and has_tangent_frame aside).
struct DistinctFaces {
  std::vector<size_t> first;
  std::vector<int64_t> copies;
};
// `Faces` is std::vector<ComparisonFace> or RenderFaces (render_faces.h).
template <typename Faces>
DistinctFaces group_copies(const Faces& faces);

// Pairs every expected face with an actual face, copy for copy. On failure
// the text says why: the face counts, faces without a counterpart, or copies
// that do not pair one to one.
//
// Two lists that hold the same faces in the same order (a model compared with
// itself or with an unchanged copy) are recognised in one pass and paired
// face by face; the result is the one the search below gives them.
template <typename Faces>
FacePairing pair_faces(const Faces& expected, const Faces& actual, const FaceTolerances& tolerances);

// The pairing by candidate search and assignment, for any two lists, within
// the work allowance.
template <typename Faces>
FacePairing pair_faces_by_search(const Faces& expected, const Faces& actual, const FaceTolerances& tolerances);

// "e.g. the one centred at (x y z)" and what keeps the nearest actual face
// from matching it.
template <typename Faces>
std::string nearest_counterpart_text(const ComparisonFace& expected, const Faces& actual,
                                     const FaceTolerances& tolerances);

}  // namespace t3di
