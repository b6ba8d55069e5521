// The parsed form of a t3d scene file: one model described as text.
//
// parse_scene fills a Scene line by line; the model assembly turns it into a
// Model. Lists keep the order of the records that produced them, so an
// element's index is its position.
//
// Frames. t3d text is in mission axes. The parser stores render data
// (vertices, lights, matrices, occluders) already converted to model axes:
// a mission vector (x, y, z) is the model vector (-y, z, x). Part pivots and
// centres are kept as written (mission axes, doubles). Collision sections
// and user points stay in mission axes.
//
// Materials, lights, user points, render vertices and part animation rows
// are the model's own records, stored in model form with the precisions the
// format gives them (floats, 1/256 grids, 16.16 integers, ...).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model3di/model.h"
#include "text/diagnostics.h"

namespace t3di {

// One strip: a draw batch of a part, with its own vertices and triangles.
struct SceneStrip {
  int32_t material = 0;                // material index
  bool alpha = false;                  // drawn blended
  std::vector<RenderVertex> vertices;  // model axes; skin slots and weights only when skinned
  std::vector<uint16_t> indices;       // three per triangle, stored first, third, second of each `t`
  std::vector<uint8_t> bones;          // the strip's bone table, at most 16 part indices
};

struct ScenePart {
  int32_t parent = -1;                 // -1 or a part index (existence not checked yet)
  std::array<double, 3> pivot{};       // mission axes, as written
  bool has_centre = false;             // the `part` record gave a sphere centre
  std::array<double, 3> centre{};      // mission axes, as written
  std::vector<SceneStrip> strips;      // in record order
};

struct SceneLod {
  std::string type = "gnrc";           // at most 4 bytes
  int32_t threshold = 0;
  std::vector<ScenePart> parts;
  std::vector<PanmRow> panm_rows;      // in part order: row k drives part k
};

// What a volume adds beyond its BVOL record; used by the seam step at
// assembly and never written.
struct CollisionHull {
  std::array<float, 6> box{};          // min x y z, max x y z
  uint8_t is_mesh = 0;                 // 1 for a cvmesh volume
  std::vector<std::array<float, 6>> face_boxes;  // cvmesh: each face's box
  std::vector<int32_t> face_planes;    // cvmesh: each face's plane index within the volume
};

// The exact bits of a quantised collision normal and its axis code: the key
// of the de-duplication index.
struct NormalKey {
  std::array<uint32_t, 3> bits{};
  uint16_t code = 0;
  bool operator==(const NormalKey&) const = default;
};

struct NormalKeyHash {
  size_t operator()(const NormalKey& key) const;
};

// One collision section (`cobj`), everything in mission axes and already in
// the forms of the collision tables.
struct SceneSection {
  int32_t parent = 0;                  // the part the section follows
  std::array<double, 3> offset{};
  std::vector<std::array<float, 3>> vertices;        // 8.8 precision (CVRT form)
  std::vector<std::array<double, 3>> vertex_values;  // the same vertices as doubles
  std::vector<CollisionNormal> normals;  // de-duplicated face normals with their axis codes
  std::vector<BulletFace> faces;       // CFAC form
  std::vector<CollisionVolume> volumes;  // BVOL form
  std::vector<CollisionHull> hulls;    // one per volume
  std::vector<VolumePlane> planes;     // BPLN form; volumes own consecutive runs in order
  bool has_sphere = false;             // `csphere`
  std::array<double, 3> centre{};
  double radius = 0;
  bool has_bounds = false;             // `csphere` with a box
  std::array<double, 6> bounds{};      // min x y z, max x y z
  // The first index in `normals` of every (bits, code) pair, so that
  // de-duplication finds the same first match as a search from the start.
  std::unordered_map<NormalKey, int32_t, NormalKeyHash> normal_lookup;
};

// A compiled occlusion record in model form with its own lists.
struct SceneOccluder {
  OcclusionRecord record;              // counts equal the list lengths
  std::vector<OccVertex> vertices;     // model axes
  std::vector<OccPlane> planes;        // model axes
  std::vector<OccFace> faces;
};

// A 4x4 matrix of floats, row-major.
using SceneMatrix = std::array<float, 16>;

struct Scene {
  std::string name;                    // `model`, at most 15 bytes
  bool skinned = false;
  bool tangents = false;               // `tangents`, or a shader that needs tangent frames
  std::vector<SceneLod> lods;
  std::vector<Material> materials;
  // Lights in model form. cos_angle and view_proj are left zero by the
  // parser: they follow from the cone half-angle as written, which the byte
  // `falloff` only holds truncated, so it is kept in light_falloffs.
  std::vector<Light> lights;
  std::vector<float> light_falloffs;   // per light: the half-angle in degrees as a float; 0 without spot fields
  std::vector<UserPoint> user_points;
  std::vector<std::string> registers;  // at most 24 bytes each
  std::vector<SceneSection> sections;
  bool has_cxlt = false;               // a `cxlt` record replaces the derived translation table
  std::vector<std::array<double, 3>> cxlt;
  std::vector<SceneOccluder> occluders;
  std::vector<SceneMatrix> matrices;   // `mtrx`, model axes, 3x3 block top left, 1 in the corner
};

// The diagnostics of a build with the two counters that the whole-scene
// checks print as notes.
struct BuildContext {
  Diagnostics diagnostics;             // file name = the scene path
  int32_t skipped_collinear_faces = 0; // `cf` without a normal over collinear vertices
  int32_t stray_weighted_slots = 0;    // skinned weights on slots outside the bone table
};

// Reads a t3d scene from `input` to its end (a failing stream ends the input)
// and fills `scene`. Errors are collected in context.diagnostics with the
// file name and line; notes are printed to standard error as they arise.
// Returns true when no error was collected.
bool parse_scene(BuildContext& context, std::istream& input, Scene& scene);

// The same over text already in memory.
bool parse_scene_text(BuildContext& context, std::string_view text, Scene& scene);

}  // namespace t3di
