// Collision of a glTF without our extras, from node names:
//
//   COL_<name>   a collision mesh: its triangles are the faces of a collision
//                section (the node draws nothing); the section follows the
//                part the node hangs under
//   CVX_<name>   a convex volume: its mesh's triangles, coplanar ones merged,
//                give the volume's planes, as a `cvmesh` volume of the scene
//                text does (the box's six planes first); it joins the section
//                of the nearest COL_ ancestor, else the one section of free
//                volumes of the part it hangs under
//
// In a skinned model, collision follows the joints: everything under the
// joint of part J is section J, as the format numbers skinned sections.
//
// Points arrive in mission axes, triangles wound so that (P1 - P0) x
// (P2 - P0) points out of the solid. The sections are compiled with the
// build's own routines, so the scene text writes exactly what build makes of
// it. Limits the format sets are errors naming the node: 32768 vertices and
// 32768 normals a section, coordinates below 128 (8.8 vertices) and below
// 32768 (16.16 volume boxes), faces on at least 4 planes a volume.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model3di/model.h"
#include "scenebuild/scene.h"

namespace t3di {

struct CollisionImport {
  bool skinned = false;
  std::vector<SceneSection> sections;
  std::vector<std::string> owners;                    // the node that opened each section
  std::vector<std::unordered_map<uint64_t, int32_t>> welded;  // per section: 8.8 point -> vertex
  std::map<int32_t, size_t> free_sections;            // rigid: part -> section of its free volumes
};

using MissionPoint = std::array<double, 3>;
using MissionTriangle = std::array<uint32_t, 3>;

// The section a COL_ node opens (`own`), or the one a free CVX_ node joins,
// for the part the node hangs under.
size_t collision_section(CollisionImport& collision, int32_t part, bool own, const std::string& node);

// Adds a COL_ mesh's triangles as faces of the section, its points welded
// where they fall on the same 8.8 point. Collinear triangles are skipped and
// counted in `skipped`. False with `message` past a limit.
bool add_collision_faces(CollisionImport& collision, size_t section, const std::string& node,
                         const std::vector<MissionPoint>& points, const std::vector<MissionTriangle>& triangles,
                         int& skipped, std::string& message);

// Adds a CVX_ mesh as a convex volume of the section; `excess` is how far
// its points reach outside the solid its planes bound. False with `message`
// when it is not a volume or past a limit.
bool add_convex_volume(CollisionImport& collision, size_t section, const std::string& node,
                       const std::vector<MissionPoint>& points, const std::vector<MissionTriangle>& triangles,
                       double& excess, std::string& message);

// The model's collision block from the sections, when there are any
// (sections left without vertices and volumes are dropped in a rigid model).
void finish_collision(CollisionImport& collision, Model& model);

}  // namespace t3di
