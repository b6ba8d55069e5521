// Render geometry of one pair of levels of detail with equal part counts.
//
// The strips of each level are gathered into triangle groups, one for each
// part, material and opacity, named by a key: "part N " + the material's
// text, + " alpha" for alpha strips. Groups of the two models are matched by
// key; within a group the triangles are paired one to one and the paired
// corners measured for drift. Groups whose triangles do not pair are
// explained by aggregates (area, centroid, normals, UV means, bounds).
// Positions, normals, tangents and bitangents are in the mission frame.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compare/compare_report.h"
#include "compare/counterpart_matching.h"
#include "compare/render_faces.h"
#include "model3di/model.h"

namespace t3di {

struct TriangleGroup {
  std::string key;
  RenderFaces faces;                  // one per triangle, in gathered order
  int32_t triangle_count = 0;
  double area = 0;                    // m^2
  Vec3 centroid{};                    // area-weighted mean of triangle centroids
  Vec3 face_normal_sum{};             // sum of (p2 - p0) x (p1 - p0) / 2
  Vec3 vertex_normal_mean{};          // area-weighted mean of corner normals
  int32_t wound_count = 0;            // triangles wound with their vertex normals
  std::array<double, 2> uv0_mean{};   // area-weighted means of the corners' UV sets
  std::array<double, 2> uv1_mean{};
  Vec3 bounds_min{1e30, 1e30, 1e30};  // NaN coordinates do not enter the bounds
  Vec3 bounds_max{-1e30, -1e30, -1e30};
};

// Keyed by group key, byte-wise order.
using TriangleGroups = std::map<std::string, TriangleGroup>;

// The compared fields of a material as text; groups are named by it.
std::string material_text(const Model& model, const Material& material);

// "-" for a plain style (below 113); else the name of register `reg`, or
// "#" + reg when the model has no such register.
std::string register_text(const Model& model, uint32_t style, int32_t reg);

// Gathers the triangles of a level's strips by part, material and opacity.
// A strip whose indices escape its vertex window adds a malformed line and
// no triangles. The groups' faces read the model's vertices: the model must
// outlive them.
TriangleGroups collect_strip_triangles(CompareReport* report, const std::string& level_label, const Model& model,
                                       const ModelLod& level);

// Matches groups by key and compares each pair; lists missing and extra groups.
// A pair whose triangles are too many within tolerance of each other to pair
// within the work allowed is compared by its aggregates alone, with a note.
void compare_triangle_groups(CompareReport* report, const std::string& level_label, const TriangleGroups& expected,
                             const TriangleGroups& actual);

// Drift of the paired corners, recorded with where = `group_label`.
void compare_render_corners(CompareReport* report, const std::string& group_label, const RenderFaces& expected,
                            const RenderFaces& actual, const std::vector<FacePair>& pairs);

}  // namespace t3di
