// The eight collision chunks: CMDL, BPLN, BVOL, CVRT, CNRM, CFAC, COBJ, CXLT.
// All are in the mission frame.
#include "model3di/chunk_readers.h"
#include "model3di/payload_reader.h"

namespace t3di {

namespace {

constexpr uint32_t kBoundsBytes = 64;
constexpr uint32_t kVolumePlaneBytes = 12;
constexpr uint32_t kVolumeBytes = 36;
constexpr uint32_t kCollisionVertexBytes = 6;
constexpr uint32_t kCollisionNormalBytes = 8;
constexpr uint32_t kBulletFaceBytes = 44;
constexpr uint32_t kSectionBytes = 88;
constexpr uint32_t kTranslationBytes = 12;

void load_words(const uint8_t* p, int32_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = load_i32(p + 4 * i);
}

}  // namespace

// Sixteen words: box min and max and the radii as 16.16, then the seven
// table counts unchanged. A chunk shorter than 64 bytes is rejected.
bool read_collision_bounds_chunk(const ChunkNode& chunk, CollisionBlock* block) {
  if (chunk.payload_size < kBoundsBytes) return false;
  const uint8_t* p = chunk.payload;
  CollisionBounds& b = block->bounds;
  for (size_t i = 0; i < 3; ++i) {
    b.bbox_min[i] = from_16_16(load_i32(p + 4 * i));
    b.bbox_max[i] = from_16_16(load_i32(p + 12 + 4 * i));
    b.radii[i] = from_16_16(load_i32(p + 24 + 4 * i));
  }
  for (size_t i = 0; i < b.tail.size(); ++i) b.tail[i] = load_u32(p + 36 + 4 * i);
  return true;
}

// Flags, a 2.14 normal, a 16.16 distance.
bool read_volume_plane_chunk(const ChunkNode& chunk, CollisionBlock* block) {
  TableHeader header;
  if (!read_table_header(chunk, kVolumePlaneBytes, TableSize::kExact, &header)) return false;
  std::vector<VolumePlane> planes(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    VolumePlane& plane = planes[k];
    plane.flags = load_i16(p);
    for (size_t i = 0; i < 3; ++i) plane.normal[i] = from_2_14(load_i16(p + 2 + 2 * i));
    plane.d = from_16_16(load_i32(p + 8));
  }
  block->volume_planes = std::move(planes);
  return true;
}

// Nine words held as integers.
bool read_volume_chunk(const ChunkNode& chunk, CollisionBlock* block) {
  TableHeader header;
  if (!read_table_header(chunk, kVolumeBytes, TableSize::kExact, &header)) return false;
  std::vector<CollisionVolume> volumes(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    CollisionVolume& volume = volumes[k];
    volume.type = load_i32(p);
    volume.flags = load_u32(p + 4);
    load_words(p + 8, volume.box.data(), 6);
    volume.plane_count = load_i32(p + 32);
  }
  block->volumes = std::move(volumes);
  return true;
}

// x, y, z as 8.8; the payload may run on past the records.
bool read_collision_vertex_chunk(const ChunkNode& chunk, CollisionBlock* block) {
  TableHeader header;
  if (!read_table_header(chunk, kCollisionVertexBytes, TableSize::kAtLeast, &header)) return false;
  std::vector<std::array<float, 3>> verts(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    for (size_t i = 0; i < 3; ++i) verts[k][i] = from_8_8(load_i16(p + 2 * i));
  }
  block->verts = std::move(verts);
  return true;
}

// x, y, z as 2.14, then the dominant-axis code; the payload may run on.
bool read_collision_normal_chunk(const ChunkNode& chunk, CollisionBlock* block) {
  TableHeader header;
  if (!read_table_header(chunk, kCollisionNormalBytes, TableSize::kAtLeast, &header)) return false;
  std::vector<CollisionNormal> normals(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    for (size_t i = 0; i < 3; ++i) normals[k].normal[i] = from_2_14(load_i16(p + 2 * i));
    normals[k].extra = load_u16(p + 6);
  }
  block->normals = std::move(normals);
  return true;
}

// 44-byte records whatever the stride word says; exact size.
bool read_bullet_face_chunk(const ChunkNode& chunk, CollisionBlock* block) {
  TableHeader header;
  if (!read_fixed_table_header(chunk, kBulletFaceBytes, TableSize::kExact, &header)) return false;
  std::vector<BulletFace> faces(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    BulletFace& face = faces[k];
    for (size_t i = 0; i < 3; ++i) face.corners[i] = load_i16(p + 2 * i);
    face.normal_index = load_i16(p + 6);
    load_words(p + 8, face.face_words.data(), 7);
    face.flags = load_u32(p + 36);
    face.poly_type = p[40];
    for (size_t i = 0; i < 3; ++i) face.extra[i] = p[41 + i];
  }
  block->bullet_faces = std::move(faces);
  return true;
}

// 88-byte records of 22 words whatever the stride word says; exact size.
bool read_section_chunk(const ChunkNode& chunk, CollisionBlock* block) {
  TableHeader header;
  if (!read_fixed_table_header(chunk, kSectionBytes, TableSize::kExact, &header)) return false;
  std::vector<CollisionSection> sections(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    CollisionSection& s = sections[k];
    s.section_word = load_u32(p);
    s.vertex_count = load_i32(p + 4);
    s.face_count = load_i32(p + 8);
    s.normal_count = load_i32(p + 12);
    s.volume_count = load_i32(p + 16);
    s.parent = load_i32(p + 20);
    for (size_t i = 0; i < 3; ++i) s.aux_words[i] = load_u32(p + 24 + 4 * i);
    load_words(p + 36, s.offset.data(), 3);
    load_words(p + 48, s.box_min.data(), 3);
    load_words(p + 60, s.box_max.data(), 3);
    load_words(p + 72, s.sphere_center.data(), 3);
    s.sphere_radius = load_i32(p + 84);
  }
  block->sections = std::move(sections);
  return true;
}

// 12-byte records of three 16.16 integers whatever the stride word says.
bool read_translation_chunk(const ChunkNode& chunk, CollisionBlock* block) {
  TableHeader header;
  if (!read_fixed_table_header(chunk, kTranslationBytes, TableSize::kExact, &header)) return false;
  std::vector<std::array<int32_t, 3>> translations(header.count);
  for (size_t k = 0; k < header.count; ++k)
    load_words(table_record(chunk, header, k), translations[k].data(), 3);
  block->translations = std::move(translations);
  return true;
}

}  // namespace t3di
