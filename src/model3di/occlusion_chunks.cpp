// The occlusion chunks OPLN, OFAC, OOBJ and OVRT, model frame. Each table
// must be exactly 8 + count * stride bytes; the stride is kept.
#include "model3di/chunk_readers.h"
#include "model3di/payload_reader.h"

namespace t3di {

namespace {

// Smallest strides accepted for tables with records. An occlusion record's 36 bytes are four
// single bytes, a centre of 12, two floats and three 32-bit counts.
constexpr uint32_t kOccPlaneBytes = 16;
constexpr uint32_t kOccFaceBytes = 12;
constexpr uint32_t kOccRecordBytes = 36;
constexpr uint32_t kOccVertexBytes = 12;

void load_vec3(const uint8_t* p, std::array<float, 3>* v) {
  for (size_t i = 0; i < 3; ++i) (*v)[i] = load_f32(p + 4 * i);
}

}  // namespace

bool read_occ_plane_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  // With kExact, two planes at stride 16 need a payload of exactly 40 bytes; 41 fails. A stride of
  // 20 is still accepted with 48 bytes, and the last four bytes of each record are skipped.
  if (!read_table_header(chunk, kOccPlaneBytes, TableSize::kExact, &header)) return false;
  std::vector<OccPlane> planes(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    load_vec3(p, &planes[k].normal);
    planes[k].d = load_f32(p + 12);
  }
  model->occ_planes = std::move(planes);
  // Set even for an empty table, where the stride word is not checked against the record size.
  model->occ_plane_stride = header.stride;
  return true;
}

// Corner bytes 0, 1, 2 and the plane byte, then the two edge words.
bool read_occ_face_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  if (!read_table_header(chunk, kOccFaceBytes, TableSize::kExact, &header)) return false;
  std::vector<OccFace> faces(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    OccFace& face = faces[k];
    // Corners are single bytes numbered within the owning record, so a user must add that record's
    // first vertex position to index occ_verts.
    for (size_t i = 0; i < 3; ++i) face.corners[i] = p[i];
    face.plane = p[3];
    face.edges_a = load_u32(p + 4);
    face.edges_b = load_u32(p + 8);
  }
  model->occ_faces = std::move(faces);
  model->occ_face_stride = header.stride;
  return true;
}

bool read_occ_record_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  if (!read_table_header(chunk, kOccRecordBytes, TableSize::kExact, &header)) return false;
  std::vector<OcclusionRecord> records(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    OcclusionRecord& r = records[k];
    r.type = p[0];
    r.section = p[1];
    r.connecting = p[2];
    r.extra = p[3];
    load_vec3(p + 4, &r.center);
    r.radius = load_f32(p + 16);
    r.slot_priority = load_f32(p + 20);
    // Only run lengths are stored, so a record's first vertex, plane and face come from summing
    // the counts of the records before it. If the first two records have 8 and 6 vertices, they
    // own occ_verts 0..7 and 8..13; reordering records would shift those runs.
    r.vert_count = load_i32(p + 24);
    r.plane_count = load_i32(p + 28);
    r.face_count = load_i32(p + 32);
  }
  model->occ_records = std::move(records);
  model->occ_record_stride = header.stride;
  return true;
}

bool read_occ_vertex_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  // Each occlusion reader fills its own array and consults no other, so vertices can be read after
  // the records that count them.
  if (!read_table_header(chunk, kOccVertexBytes, TableSize::kExact, &header)) return false;
  std::vector<OccVertex> verts(header.count);
  for (size_t k = 0; k < header.count; ++k) load_vec3(table_record(chunk, header, k), &verts[k].position);
  model->occ_verts = std::move(verts);
  model->occ_vert_stride = header.stride;
  return true;
}

}  // namespace t3di
