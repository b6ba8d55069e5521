// The exact values of a model's records as JSON, for the `extras` of the
// glTF objects that show them. Every field of the in-memory record is
// written under its own name; floats through float_json, so that an import
// gets back the same bits. The layout is documented in the README.
#pragma once

#include <cmath>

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
nlohmann::json collision_bounds_json(const CollisionBounds& bounds);
nlohmann::json collision_section_json(const CollisionSection& section);
nlohmann::json collision_volume_json(const CollisionVolume& volume);

// Bulk tables (collision and occlusion rows, exact vertex values, clip
// events) travel as one hex string of packed little-endian rows each, so
// that large models stay small and quick; the row layouts are in the
// README.
struct PackedRows {
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) { append(&v, 2); }
  void i16(int16_t v) { append(&v, 2); }
  void u32(uint32_t v) { append(&v, 4); }
  void i32(int32_t v) { append(&v, 4); }
  void f32(float v) { append(&v, 4); }
  void append(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};
nlohmann::json packed_json(const PackedRows& rows);

void pack_collision_vertex(PackedRows& rows, const std::array<float, 3>& vertex);  // x y z f32
void pack_collision_normal(PackedRows& rows, const CollisionNormal& normal);       // x y z f32, extra u16
void pack_bullet_face(PackedRows& rows, const BulletFace& face);                   // the 44-byte face row
void pack_volume_plane(PackedRows& rows, const VolumePlane& plane);                // flags i16, x y z d f32
void pack_occ_vertex(PackedRows& rows, const OccVertex& vertex);                   // x y z f32
void pack_occ_plane(PackedRows& rows, const OccPlane& plane);                      // x y z d f32
void pack_occ_face(PackedRows& rows, const OccFace& face);  // corners 3 u8, plane u8, edges_a, edges_b u32

// A float array as JSON: numbers, or, when any value is not finite, every
// value as the string of its bit pattern, so that an array never mixes
// strings and numbers (Blender keeps only arrays of one kind).
template <size_t N>
nlohmann::json floats_json(const std::array<float, N>& values) {
  bool finite = true;
  for (float v : values) finite = finite && std::isfinite(v);
  nlohmann::json out = nlohmann::json::array();
  for (float v : values) out.push_back(finite ? float_json(v) : float_bits_json(v));
  return out;
}

}  // namespace t3di
