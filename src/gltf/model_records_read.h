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
CollisionBounds read_collision_bounds(const nlohmann::json& j);
CollisionSection read_collision_section(const nlohmann::json& j);
CollisionVolume read_collision_volume(const nlohmann::json& j);

// Packed rows (a hex string of little-endian values) read in order; a read
// past the end gives zero and marks the reader short, so a row cut off is
// never taken.
struct PackedReader {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  bool short_read = false;
  bool more() const { return at < bytes.size(); }
  void take(void* out, size_t n);
  uint8_t u8() { uint8_t v = 0; take(&v, 1); return v; }
  int16_t i16() { int16_t v = 0; take(&v, 2); return v; }
  uint16_t u16() { uint16_t v = 0; take(&v, 2); return v; }
  int32_t i32() { int32_t v = 0; take(&v, 4); return v; }
  uint32_t u32() { uint32_t v = 0; take(&v, 4); return v; }
  float f32() { float v = 0; take(&v, 4); return v; }
};
PackedReader packed_reader(const nlohmann::json& j);

// Every row of a packed table, as the pack_* writers lay them out.
std::vector<std::array<float, 3>> unpack_vec3s(const nlohmann::json& j);
std::vector<CollisionNormal> unpack_collision_normals(const nlohmann::json& j);
std::vector<BulletFace> unpack_bullet_faces(const nlohmann::json& j);
std::vector<VolumePlane> unpack_volume_planes(const nlohmann::json& j);
std::vector<OccPlane> unpack_occ_planes(const nlohmann::json& j);
std::vector<OccFace> unpack_occ_faces(const nlohmann::json& j);

// A float array written by floats_json.
template <size_t N>
std::array<float, N> read_floats(const nlohmann::json& j);

}  // namespace t3di
