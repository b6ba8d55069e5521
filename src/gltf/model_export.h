// A 3DI model as a glTF document.
//
// Axes: glTF is right-handed with +Y up; a model-frame vector (x, y, z)
// becomes (-x, y, z) and a mission-frame vector (x forward, y left, z up)
// becomes (y, z, x). The first is a reflection, so every render triangle's
// corners are written in reverse order to keep front faces counter-clockwise;
// the second is a rotation, so collision faces keep their stored order.
//
// Layout of the document:
//   scene 0 (the model): level 0's node tree, then the groups "lights",
//     "user_points", "occlusion" and "collision"; scene k (k >= 1) holds
//     level k alone, so a viewer shows level 0 and lists the others.
//   level node "lodL": one node per part ("lodL_partP"), hung on its
//     parent part, translated by the part offset. A rigid part's strips are
//     a mesh on the child node "lodL_partP_mesh", which moves the model-frame
//     vertices back to the origin; a skinned level's part meshes are root
//     nodes with the level's skin, whose joints are the level's parts.
//   Every object carries the exact record values it shows in
//   extras["t3di"] (see the README).
#pragma once

#include <string>

#include "gltf/gltf_document.h"
#include "model3di/model.h"

namespace t3di {

// Fills doc from the model. Textures are looked up in the folder of
// model_path; one that is not found leaves its material untextured with a
// note. Never fails.
void export_model(const Model& model, const std::string& model_path, GltfDocument& doc);

// The glTF position of a model-frame vector and of a mission-frame vector.
std::array<float, 3> gltf_from_model(const std::array<float, 3>& v);
std::array<double, 3> gltf_from_mission(double x, double y, double z);

// Adds the materials (one per 3DI material, plus a blended twin for a
// material that alpha strips use when opaque ones use it too); returns the
// glTF material of material m with alpha flag a through material_for.
struct MaterialMap {
  std::vector<int> opaque;  // per 3DI material
  std::vector<int> alpha;
};
MaterialMap export_materials(const Model& model, const std::string& model_path, GltfDocument& doc);

// The collision subtree and the occluders, as root nodes of scene 0.
int export_collision(const Model& model, GltfDocument& doc);
int export_occlusion(const Model& model, GltfDocument& doc);

}  // namespace t3di
