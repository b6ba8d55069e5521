// The exact values of a model's records as JSON, for the `extras` of the
// glTF objects that show them. Every field of the in-memory record is
// written under its own name; floats through float_json, so that an import
// gets back the same bits. The layout is documented in the README.
#pragma once

#include <nlohmann/json.hpp>

#include "gltf/gltf_document.h"
#include "model3di/model.h"

namespace t3di {

nlohmann::json model_header_json(const Model& model);
nlohmann::json lod_json(const ModelLod& lod);
nlohmann::json part_json(const MeshPart& part);
nlohmann::json panm_row_json(const PanmRow& row);
nlohmann::json strip_json(const Strip& strip);
nlohmann::json material_json(const Material& material);
nlohmann::json light_json(const Light& light);
nlohmann::json user_point_json(const UserPoint& point);
nlohmann::json occlusion_record_json(const OcclusionRecord& record);
nlohmann::json occ_vertex_json(const OccVertex& vertex);
nlohmann::json occ_plane_json(const OccPlane& plane);
nlohmann::json occ_face_json(const OccFace& face);
nlohmann::json collision_bounds_json(const CollisionBounds& bounds);
nlohmann::json collision_section_json(const CollisionSection& section);
nlohmann::json collision_vertex_json(const std::array<float, 3>& vertex);
nlohmann::json collision_normal_json(const CollisionNormal& normal);
nlohmann::json bullet_face_json(const BulletFace& face);
nlohmann::json collision_volume_json(const CollisionVolume& volume);
nlohmann::json volume_plane_json(const VolumePlane& plane);

// A float array as a JSON array of float_json values.
template <size_t N>
nlohmann::json floats_json(const std::array<float, N>& values) {
  nlohmann::json out = nlohmann::json::array();
  for (float v : values) out.push_back(float_json(v));
  return out;
}

}  // namespace t3di
