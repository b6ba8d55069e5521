// GHDR, CTRL, MTRX, PANM and the level of detail (RLOD with RMDL, VERT,
// INDX, STRP, ROBJ, PANM).
#include "model3di/chunk_readers.h"
#include "model3di/payload_reader.h"

namespace t3di {

namespace {

// Decodes the payloads of already located chunks into plain fields of a Model or a ModelLod. Each
// reader checks sizes, through a table header where there is one, before it touches a record, and
// returns false to reject the chunk. The level reader looks up its child chunks and hands each to
// a helper that writes straight into the level, so a failed level may be left partly filled. The
// register, matrix and part animation tables are built in a local vector and moved out at the end,
// so a rejected table leaves the old one in place.
constexpr uint32_t kHeaderBytes = 28;
constexpr uint32_t kRegisterNameBytes = 24;
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kLodHeaderBytes = 12;
constexpr uint32_t kVertexHeaderBytes = 12;
constexpr uint32_t kStripBytes = 48;
constexpr uint32_t kStripWithBonesBytes = 68;
constexpr uint32_t kMaxStripBones = 16;
constexpr uint32_t kPartBytes = 52;
constexpr uint32_t kPanmBytes = 68;

void load_floats(const uint8_t* p, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = load_f32(p + 4 * i);
}

// Walks the record with a moving pointer, because the optional blocks shift what follows: 40 bytes
// for a plain vertex, 16 more when skinned, 24 more with tangents, so 80 with both. It checks no
// bounds itself and relies on the caller having matched the stride to the layout word.
void load_vertex(const uint8_t* p, uint32_t layout, RenderVertex* v) {
  const bool skinned = (layout & kVertexSkinned) != 0;
  const bool tangents = (layout & kVertexTangentFrame) != 0;
  load_floats(p, v->position.data(), 3);
  p += 12;
  if (skinned) {
    // The record holds three weights but four bone slots, so the slots start 12 bytes in and the
    // block takes 16 bytes.
    load_floats(p, v->weights.data(), 3);
    for (size_t i = 0; i < 4; ++i) v->bone_slots[i] = p[12 + i];
    p += 16;
  }
  load_floats(p, v->normal.data(), 3);
  load_floats(p + 12, v->uv0.data(), 2);
  load_floats(p + 20, v->uv1.data(), 2);
  p += 28;
  if (tangents) {
    load_floats(p, v->tangent.data(), 3);
    load_floats(p + 12, v->bitangent.data(), 3);
  }
  v->layout_flags = layout;
  v->has_tangent_frame = tangents ? 1 : 0;
  v->is_skinned = skinned ? 1 : 0;
}

// The part count is kept only as declared; the length of the parts table comes from ROBJ.
bool read_lod_header(const ChunkNode& chunk, ModelLod* lod) {
  if (chunk.payload_size < kLodHeaderBytes) return false;
  lod->type = load_text(chunk.payload, 4);
  lod->threshold = load_i32(chunk.payload + 4);
  lod->declared_part_count = load_u32(chunk.payload + 8);
  return true;
}

// VERT: count, stride, layout word, then the records. The stride must be the
// size the layout word implies.
bool read_vertex_chunk(const ChunkNode& chunk, ModelLod* lod) {
  if (chunk.payload_size < kVertexHeaderBytes) return false;
  const uint32_t count = load_u32(chunk.payload);
  const uint32_t stride = load_u32(chunk.payload + 4);
  const uint32_t layout = load_u32(chunk.payload + 8);
  if (stride != vertex_size_for_layout(layout)) return false;
  // The product is taken in 64 bits. With stride 40, a count of 107374183 would wrap to 24 in 32
  // bits and pass this test with a tiny payload, after which the resize and the loop would run far
  // past it. Spare bytes after the last record are accepted.
  if (chunk.payload_size < kVertexHeaderBytes + uint64_t{count} * stride) return false;
  lod->vertex_stride = stride;
  lod->vertex_flags = layout;
  lod->vertices.resize(count);
  const uint8_t* record = chunk.payload + kVertexHeaderBytes;
  for (RenderVertex& v : lod->vertices) {
    load_vertex(record, layout, &v);
    record += stride;
  }
  return true;
}

// INDX: count, an element-size word that is ignored, then 16-bit indices.
bool read_index_chunk(const ChunkNode& chunk, ModelLod* lod) {
  TableHeader header;
  if (!read_fixed_table_header(chunk, 2, TableSize::kAtLeast, &header)) return false;
  lod->indices.resize(header.count);
  // Indices start after the two header words, at byte 8. They are stored unchecked against the
  // vertex pool, so code that follows them must test the range.
  for (size_t k = 0; k < header.count; ++k) lod->indices[k] = load_u16(chunk.payload + 8 + 2 * k);
  return true;
}

// STRP: 48-byte records, with the bone table when the stride is exactly 68.
bool read_strip_chunk(const ChunkNode& chunk, ModelLod* lod) {
  TableHeader header;
  if (!read_table_header(chunk, kStripBytes, TableSize::kAtLeast, &header)) return false;
  // The 48 base bytes, 16 bone bytes and a 4-byte count make 68. With another stride the bone
  // fields keep the values that resize gave them.
  const bool with_bones = header.stride == kStripWithBonesBytes;
  lod->strip_stride = header.stride;
  lod->strips.resize(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    Strip& s = lod->strips[k];
    s.material = load_u32(p);
    s.index_start = load_u32(p + 4);
    s.index_count = load_u16(p + 8);
    s.triangle_count = load_u16(p + 10);
    s.primitive = load_u32(p + 12);
    s.vertex_start = load_u32(p + 16);
    s.vertex_count = load_u32(p + 20);
    load_floats(p + 24, s.bounds.data(), 6);
    if (with_bones) {
      for (size_t i = 0; i < kMaxStripBones; ++i) s.bones[i] = p[48 + i];
      s.bone_count = load_u32(p + 64);
      // A count above 16 would index past the bones array, so it rejects the chunk, and with it
      // the whole level.
      if (s.bone_count > kMaxStripBones) return false;
    }
  }
  return true;
}

// ROBJ: 52-byte records whatever the stride word says.
bool read_part_chunk(const ChunkNode& chunk, ModelLod* lod) {
  TableHeader header;
  if (!read_fixed_table_header(chunk, kPartBytes, TableSize::kAtLeast, &header)) return false;
  lod->parts.resize(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    MeshPart& part = lod->parts[k];
    // The strip counts are not compared with the STRP table. Parts take strips in order, so a walk
    // by part must also stop at the end of the strips.
    part.opaque_strip_count = load_u32(p);
    part.alpha_strip_count = load_u32(p + 4);
    part.parent = load_i32(p + 8);
    load_floats(p + 12, part.rel_offset.data(), 3);
    load_floats(p + 24, part.abs_position.data(), 3);
    load_floats(p + 36, part.sphere_center.data(), 3);
    part.sphere_radius = load_f32(p + 48);
  }
  return true;
}

}  // namespace

bool read_header_chunk(const ChunkNode& chunk, Model* model) {
  if (chunk.payload_size < kHeaderBytes) return false;
  model->name = load_text(chunk.payload, 16);
  model->mesh_type = load_u32(chunk.payload + 16);
  model->declared_lod_count = load_u32(chunk.payload + 20);
  model->max_radius = load_i32(chunk.payload + 24);
  // Set only after the size test, so a short chunk leaves the model untouched.
  model->has_header = 1;
  return true;
}

bool read_register_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  if (!read_table_header(chunk, kRegisterNameBytes, TableSize::kExact, &header)) return false;
  std::vector<std::string> registers(header.count);
  for (size_t k = 0; k < header.count; ++k)
    registers[k] = load_text(table_record(chunk, header, k), kRegisterNameBytes);
  // Replaced only once all names are read, so the stride and the table change together.
  model->registers = std::move(registers);
  model->register_stride = header.stride;
  return true;
}

bool read_matrix_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  if (!read_table_header(chunk, kMatrixBytes, TableSize::kExact, &header)) return false;
  std::vector<std::array<float, 16>> matrices(header.count);
  for (size_t k = 0; k < header.count; ++k)
    load_floats(table_record(chunk, header, k), matrices[k].data(), 16);
  model->matrices = std::move(matrices);
  model->matrix_stride = header.stride;
  return true;
}

// PANM: the stride must be exactly 68 and the payload exactly 8 + 68 * count.
bool read_panm_chunk(const ChunkNode& chunk, std::vector<PanmRow>* rows, uint32_t* stride) {
  TableHeader header;
  if (!read_table_header(chunk, kPanmBytes, TableSize::kExact, &header)) return false;
  // The fields below sit at fixed offsets that fill 68 bytes, a 12-byte head and then the tracks,
  // so no other stride is accepted.
  if (header.stride != kPanmBytes) return false;
  std::vector<PanmRow> read(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    const uint8_t* p = table_record(chunk, header, k);
    PanmRow& row = read[k];
    row.flags = load_u32(p);
    row.parent = p[4];
    row.part = p[5];
    row.matrix = p[6];
    row.matrix_offset = p[7];
    row.bind_matrix_index = load_i32(p + 8);
    for (size_t t = 0; t < kPanmTrackCount; ++t) {
      // Tracks are 8 bytes each after the head: track 0 starts at byte 12 and track 6 at byte 60,
      // ending with the record.
      const uint8_t* q = p + 12 + 8 * t;
      PanmTrack& track = row.tracks[t];
      track.style = q[0];
      track.param = q[1];
      track.rate = load_i16(q + 2);
      track.start = load_i16(q + 4);
      track.end = load_i16(q + 6);
    }
  }
  *rows = std::move(read);
  *stride = header.stride;
  return true;
}

// Each child is the first direct child with its tag; VERT and INDX are
// required, the others optional.
bool read_lod_chunk(const ChunkNode& chunk, ModelLod* lod) {
  *lod = ModelLod{};
  // The level was reset just above, so without an RMDL its type, threshold and declared part count
  // stay at their defaults.
  if (const ChunkNode* header = find_child_chunk(&chunk, chunk_tag("RMDL"))) {
    if (!read_lod_header(*header, lod)) return false;
  }
  const ChunkNode* vertices = find_child_chunk(&chunk, chunk_tag("VERT"));
  const ChunkNode* indices = find_child_chunk(&chunk, chunk_tag("INDX"));
  if (vertices == nullptr || indices == nullptr) return false;
  if (!read_vertex_chunk(*vertices, lod) || !read_index_chunk(*indices, lod)) return false;
  if (const ChunkNode* strips = find_child_chunk(&chunk, chunk_tag("STRP"))) {
    if (!read_strip_chunk(*strips, lod)) return false;
  }
  if (const ChunkNode* parts = find_child_chunk(&chunk, chunk_tag("ROBJ"))) {
    if (!read_part_chunk(*parts, lod)) return false;
  }
  if (const ChunkNode* panm = find_child_chunk(&chunk, chunk_tag("PANM"))) {
    if (!read_panm_chunk(*panm, &lod->panm, &lod->panm_stride)) return false;
    // Tells a level with an empty PANM table from one that has no PANM chunk, since both leave the
    // rows empty.
    lod->has_panm = 1;
  }
  return true;
}

}  // namespace t3di
