// The records of a model back from the JSON that model_records_json.h
// writes into extras["t3di"]. Every reader is total: a missing or mistyped
// field reads as zero (an empty text, an empty list), never as a failure,
// so a file edited by hand still imports.
#pragma once

#include <nlohmann/json.hpp>

#include "model3di/model.h"

namespace t3di {

// The header fields of the model (everything model_header_json writes but
// the counts, which the lists themselves give).
void read_model_header(const nlohmann::json& j, Model& model);
void read_lod_fields(const nlohmann::json& j, ModelLod& lod);
MeshPart read_part(const nlohmann::json& j);
PanmRow read_panm_row(const nlohmann::json& j);
Strip read_strip(const nlohmann::json& j);
Material read_material(const nlohmann::json& j);
Light read_light(const nlohmann::json& j);
UserPoint read_user_point(const nlohmann::json& j);
OcclusionRecord read_occlusion_record(const nlohmann::json& j);
OccVertex read_occ_vertex(const nlohmann::json& j);
OccPlane read_occ_plane(const nlohmann::json& j);
OccFace read_occ_face(const nlohmann::json& j);
CollisionBounds read_collision_bounds(const nlohmann::json& j);
CollisionSection read_collision_section(const nlohmann::json& j);
std::array<float, 3> read_collision_vertex(const nlohmann::json& j);
CollisionNormal read_collision_normal(const nlohmann::json& j);
BulletFace read_bullet_face(const nlohmann::json& j);
CollisionVolume read_collision_volume(const nlohmann::json& j);
VolumePlane read_volume_plane(const nlohmann::json& j);

// A float array written by floats_json.
template <size_t N>
std::array<float, N> read_floats(const nlohmann::json& j);

}  // namespace t3di
