// write_model: the chunk tree of a 3DI file, written straight into one
// output buffer. Each chunk header goes out with an empty size word that is
// filled in when the chunk closes, which gives the same bytes as building
// the tree first and serializing it bottom-up.
#include "model3di/writer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "model3di/container.h"

namespace t3di {

namespace {

// The magic and the version word, four bytes each, written by write_model before ROOT opens.
constexpr uint32_t kFileHeaderBytes = 8;
// Four tag bytes followed by one word that holds the payload size and the container flag.
constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kTableHeaderBytes = 8;

// Record sizes as written.
constexpr uint32_t kHeaderBytes = 28;
// The strides below do double duty: they go into the table headers and planned_file_size
// multiplies by them. A field added to a record writer therefore needs its stride changed here
// too, or write_table rejects the table.
constexpr uint32_t kUserPointStride = 48;
constexpr uint32_t kRegisterStride = 24;
// 32 shader bytes + 4 for the count + 24 texture entries of 20 (480) + 8 alpha generator + 24
// colour generators + 16 u and v generators + 8 reflect colours + 10 single bytes + 2 for the time
// = 584.
constexpr uint32_t kMaterialStride = 584;
constexpr uint32_t kTextureEntryBytes = 20;
constexpr uint32_t kBoundsBytes = 64;
constexpr uint32_t kCollisionVertexStride = 8;
constexpr uint32_t kCollisionNormalStride = 8;
constexpr uint32_t kBulletFaceStride = 44;
constexpr uint32_t kVolumePlaneStride = 12;
constexpr uint32_t kVolumeStride = 36;
constexpr uint32_t kSectionStride = 88;
constexpr uint32_t kTranslationStride = 12;
constexpr uint32_t kLodHeaderBytes = 12;
constexpr uint32_t kVertexHeaderBytes = 12;
constexpr uint32_t kIndexBytes = 2;
constexpr uint32_t kStripStride = 48;
// The 48-byte strip plus 20 bytes: the bone bytes and a four-byte bone count.
constexpr uint32_t kStripWithBonesStride = 68;
constexpr uint32_t kPartStride = 52;
constexpr uint32_t kPanmStride = 68;
constexpr uint32_t kOccVertexStride = 12;
constexpr uint32_t kOccPlaneStride = 16;
constexpr uint32_t kOccFaceStride = 12;
constexpr uint32_t kOccRecordStride = 36;
constexpr uint32_t kLightStride = 116;
constexpr uint32_t kMatrixStride = 64;

// ---------------------------------------------------------------------------
// Number conversions.

// Rounds to the nearest integer with halves away from zero: adds 0.5 (or
// subtracts it for a negative value), then truncates toward zero. NaN and
// values beyond the 64-bit range give 0.
int64_t round_half_away(double x) {
  // Written as a negated comparison so that NaN, which compares false with everything, takes this
  // exit too. The limit lies just under 2^63, beyond which the cast to int64_t would be undefined.
  if (!(std::fabs(x) < 9.2e18)) return 0;
  // 2.5 becomes 3.0 and gives 3; -2.5 becomes -3.0 and gives -3; 2.4 becomes 2.9 and gives 2.
  return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5);
}

// Truncates toward zero; NaN and values beyond the 64-bit range give 0.
int64_t truncate_toward_zero(double x) {
  if (!(std::fabs(x) < 9.2e18)) return 0;
  return static_cast<int64_t>(x);
}

// Going through unsigned makes the cut a plain modulo, so negatives come out in two's complement:
// -384 gives 0xFE80.
uint16_t low_16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v)); }
uint32_t low_32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

// value * scale rounded and clamped to 0..255; NaN gives 0.
uint8_t round_to_byte(double scaled) {
  // Catches NaN along with zero and negatives, since the comparison is false for NaN.
  if (!(scaled > 0)) return 0;
  // Clamping before rounding keeps the final cast in range: what passes is below 255 and rounds to
  // 255 at most, as 254.5 does.
  if (scaled >= 255) return 255;
  return static_cast<uint8_t>(round_half_away(scaled));
}

uint32_t to_16_16(float v) { return low_32(round_half_away(static_cast<double>(v) * 65536.0)); }
// -1.5 scales to -384 and is stored as 0xFE80. Only the low 16 bits are kept, so 256.0 wraps to 0.
uint16_t to_8_8(float v) { return low_16(round_half_away(static_cast<double>(v) * 256.0)); }
// 1.0 gives 0x4000 and -1.0 gives 0xC000.
uint16_t to_2_14_rounded(float v) { return low_16(round_half_away(static_cast<double>(v) * 16384.0)); }
// Collision normals are scaled in single precision and truncated.
uint16_t to_2_14_truncated(float v) { return low_16(truncate_toward_zero(v * 16384.0f)); }

// ---------------------------------------------------------------------------
// The output buffer.

// Stores a little-endian word at p and returns the byte after it.
uint8_t* store_u32(uint8_t* p, uint32_t v) {
  // Shifting bytes out one at a time gives the same file on a host of either byte order. The
  // caller must have four bytes of room at p.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  return p + 4;
}

uint8_t* store_floats(uint8_t* p, const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t bits;
    // Copies the bit pattern, not the value, so negative zero and NaN payloads reach the file
    // unchanged.
    std::memcpy(&bits, &v[i], sizeof bits);
    p = store_u32(p, bits);
  }
  return p;
}

// Appends to a vector that the caller owns. Any append may move the storage, so a pointer from
// grow holds only until the next one; the writers here finish storing through it before they
// append again.
struct ByteSink {
  std::vector<uint8_t>& bytes;

  // Makes room for n more bytes and returns where they start.
  uint8_t* grow(size_t n) {
    const size_t at = bytes.size();
    // The new bytes start as zero, and the caller is expected to overwrite all n of them.
    bytes.resize(at + n);
    return bytes.data() + at;
  }
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) {
    uint8_t* p = grow(2);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  void u32(uint32_t v) { store_u32(grow(4), v); }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) { store_floats(grow(4), &v, 1); }
  void floats(const float* v, size_t n) { store_floats(grow(4 * n), v, n); }
  void words(const int32_t* v, size_t n) {
    for (size_t i = 0; i < n; ++i) i32(v[i]);
  }
  void zeros(size_t n) { bytes.insert(bytes.end(), n, uint8_t{0}); }
  // A zero-filled text field: the text up to its first zero byte, cut to
  // `width` bytes.
  void text(const std::string& s, size_t width) {
    // The length stops at the field width, so the zero count below cannot go negative. Text that
    // fills the field gets no terminator: 16 characters in a 16-byte field leave no zero byte.
    size_t length = 0;
    while (length < s.size() && length < width && s[length] != '\0') ++length;
    bytes.insert(bytes.end(), s.data(), s.data() + length);
    zeros(width - length);
  }
  // A colour of four components in 0..1, stored as blue, green, red, alpha.
  void colour(const std::array<float, 4>& rgba) {
    // Red 1, green 0.5, blue 0, alpha 1 is stored as 0, 128, 255, 255: 0.5 * 255 is 127.5, which
    // rounds up. Components outside 0..1 are clamped by round_to_byte.
    u8(round_to_byte(static_cast<double>(rgba[2]) * 255.0));
    u8(round_to_byte(static_cast<double>(rgba[1]) * 255.0));
    u8(round_to_byte(static_cast<double>(rgba[0]) * 255.0));
    u8(round_to_byte(static_cast<double>(rgba[3]) * 255.0));
  }
};

// A chunk being written: where its header starts.
struct OpenChunk {
  // An offset and not a pointer, because the buffer may be reallocated while the chunk is open.
  size_t header = 0;
  bool container = false;
};

OpenChunk open_chunk(ByteSink& sink, uint32_t tag, bool container) {
  // The position has to be read before the tag is appended. Chunks must be closed innermost first,
  // since close_chunk counts everything up to the end of the buffer as payload.
  OpenChunk chunk{sink.bytes.size(), container};
  sink.u32(tag);
  sink.u32(0);  // size word, filled in by close_chunk
  return chunk;
}

// Counts all bytes since the header, including complete child chunks with their own headers. The
// result is right only while nothing that belongs after the chunk has been appended.
size_t payload_size(const ByteSink& sink, const OpenChunk& chunk) {
  return sink.bytes.size() - chunk.header - kChunkHeaderBytes;
}

// Fills in the chunk's size word; fails when the payload exceeds the 24-bit
// size field.
bool close_chunk(ByteSink& sink, const OpenChunk& chunk) {
  const size_t size = payload_size(sink, chunk);
  // The size word has no room for more, so the write fails here instead of spilling into the other
  // bits of the word.
  if (size > kMaxChunkPayload) return false;
  // A leaf with the 28 bytes of GHDR stores 1C 00 00 00; a container has its flag combined into
  // the same word.
  const uint32_t word = static_cast<uint32_t>(size) | (chunk.container ? kChunkContainerFlag : 0);
  // Skips the four tag bytes. The address is computed now because earlier pointers may be stale
  // after the payload was appended.
  uint8_t* p = sink.bytes.data() + chunk.header + 4;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(word >> (8 * i));
  return true;
}

// A table chunk: count and stride, then one record per element written by
// `write_record`. The payload must come out as 8 + count * stride bytes.
template <typename Record, typename WriteRecord>
bool write_table(ByteSink& sink, uint32_t tag, const std::vector<Record>& records, uint32_t stride,
                 WriteRecord write_record) {
  // An empty list still produces a chunk, with count 0 and the stride, 16 bytes in all; readers of
  // the tree find the table present either way.
  const OpenChunk chunk = open_chunk(sink, tag, false);
  sink.u32(static_cast<uint32_t>(records.size()));
  sink.u32(stride);
  for (const Record& record : records) write_record(sink, record);
  // Catches a record writer that disagrees with its stride. Three user points must give 8 + 3 * 48
  // = 152 bytes. The product is taken in 64 bits so that it cannot wrap and match by accident.
  if (payload_size(sink, chunk) != kTableHeaderBytes + uint64_t{stride} * records.size()) return false;
  return close_chunk(sink, chunk);
}

// ---------------------------------------------------------------------------
// Records.

void write_generator_head(ByteSink& sink, const Generator& g) {
  // Four bytes for each generator. The second byte depends on the style: a phase up to
  // kLastPlainStyle, a register number above it.
  sink.u8(g.style);
  if (g.style <= kLastPlainStyle) {
    // A phase of 0.25 gives 64; a phase of 1.0 scales to 256 and is clamped to 255, not wrapped to
    // 0.
    sink.u8(round_to_byte(static_cast<double>(g.phase) * 256.0));
  } else {
    sink.u8(static_cast<uint8_t>(g.reg));
  }
  sink.u16(to_8_8(g.rate));
}

void write_material(ByteSink& sink, const Material& m) {
  sink.text(m.shader, 32);
  sink.u32(m.texture_count);
  for (size_t t = 0; t < kMaxMaterialTextures; ++t) {
    // Unused slots are written as zeros so that the record keeps its fixed size and the fields
    // after the textures stay at the same offset. Whatever the model holds in those slots is not
    // written.
    if (t >= m.texture_count) {
      sink.zeros(kTextureEntryBytes);
      continue;
    }
    const TextureSlot& slot = m.textures[t];
    sink.text(slot.name, 16);
    sink.u8(slot.slot);
    sink.u8(slot.type);
    sink.u8(slot.flags);
    sink.u8(slot.frame);
  }
  // The alpha generator's start and end are whole values.
  write_generator_head(sink, m.alphagen);
  // Unlike the u and v generators below, no scaling by 256: 12.9 is stored as 12 and -12.9 as -12.
  sink.u16(low_16(truncate_toward_zero(m.alphagen.start)));
  sink.u16(low_16(truncate_toward_zero(m.alphagen.end)));
  for (const Generator* g : {&m.rgbgen, &m.rgbgen2}) {
    write_generator_head(sink, *g);
    sink.colour(g->colour_one);
    sink.colour(g->colour_two);
  }
  // Start and end are 8.8 fixed point here, so 0.5 is stored as 128.
  for (const Generator* g : {&m.ugen, &m.vgen}) {
    write_generator_head(sink, *g);
    sink.u16(to_8_8(g->start));
    sink.u16(to_8_8(g->end));
  }
  sink.colour(m.reflect);
  sink.colour(m.reflect2);
  // The order of this list is the byte order in the file. The braces form one initializer list, so
  // the entries must all have the same type.
  for (uint8_t b : {m.emissive, m.emissive2, m.glass, m.glass2, m.matflags, m.alphatest, m.extra_a, m.extra_b,
                    m.texanim_frames, m.texanim_type})
    sink.u8(b);
  sink.i16(m.texanim_time);
}

// Phase and rate go out unscaled here, unlike those of a material generator. The fields add up to
// the 116 bytes of kLightStride, 64 of them the matrix.
void write_light(ByteSink& sink, const Light& light) {
  sink.floats(light.position.data(), 3);
  sink.f32(light.atten_start);
  sink.f32(light.atten_end);
  sink.u8(light.style);
  sink.u8(light.phase);
  sink.u16(light.rate);
  for (uint8_t b : light.colour_a) sink.u8(b);
  for (uint8_t b : light.colour_b) sink.u8(b);
  sink.u8(light.part);
  sink.u8(light.flags);
  sink.u8(light.unknown);
  sink.u8(light.falloff);
  sink.floats(light.direction.data(), 3);
  sink.f32(light.cos_angle);
  sink.floats(light.view_proj.data(), 16);
}

// Position and direction are already integers in the model and are copied without conversion.
void write_user_point(ByteSink& sink, const UserPoint& point) {
  sink.words(point.position.data(), 3);
  sink.words(point.direction.data(), 3);
  sink.i32(point.part);
  sink.i32(point.type);
  sink.text(point.name, 16);
}

// A 12-byte head, then eight bytes for each track; the 68-byte stride is met by seven tracks.
void write_panm_row(ByteSink& sink, const PanmRow& row) {
  sink.u32(row.flags);
  sink.u8(row.parent);
  sink.u8(row.part);
  sink.u8(row.matrix);
  sink.u8(row.matrix_offset);
  sink.i32(row.bind_matrix_index);
  for (const PanmTrack& track : row.tracks) {
    sink.u8(track.style);
    sink.u8(track.param);
    sink.i16(track.rate);
    sink.i16(track.start);
    sink.i16(track.end);
  }
}

// ---------------------------------------------------------------------------
// Chunks.

bool write_leaf(ByteSink& sink, uint32_t tag, const uint8_t* data, size_t size) {
  // Raw payload without a count and stride in front. With size 0 the chunk is just its eight
  // header bytes.
  const OpenChunk chunk = open_chunk(sink, tag, false);
  sink.bytes.insert(sink.bytes.end(), data, data + size);
  return close_chunk(sink, chunk);
}

bool write_header(ByteSink& sink, const Model& model) {
  const OpenChunk chunk = open_chunk(sink, chunk_tag("GHDR"), false);
  sink.text(model.name, 16);
  sink.u32(model.mesh_type);
  // The count the model declares, which is not checked against the number of levels actually
  // written.
  sink.u32(model.declared_lod_count);
  sink.i32(model.max_radius);
  // The size is tested before closing, so a changed field list fails here instead of producing a
  // header of the wrong length.
  return payload_size(sink, chunk) == kHeaderBytes && close_chunk(sink, chunk);
}

bool write_collision(ByteSink& sink, const CollisionBlock& block) {
  // CDTA stays open while its children are appended and closes last, so its size covers them all.
  const OpenChunk cdta = open_chunk(sink, chunk_tag("CDTA"), true);

  const OpenChunk cmdl = open_chunk(sink, chunk_tag("CMDL"), false);
  for (float v : block.bounds.bbox_min) sink.u32(to_16_16(v));
  for (float v : block.bounds.bbox_max) sink.u32(to_16_16(v));
  for (float v : block.bounds.radii) sink.u32(to_16_16(v));
  // The tail words are copied as they are, after the box and radii in 16.16. Together they must
  // make 16 words, the 64 bytes tested below.
  for (uint32_t v : block.bounds.tail) sink.u32(v);
  if (payload_size(sink, cmdl) != kBoundsBytes || !close_chunk(sink, cmdl)) return false;

  // The chain of && fixes the order of the tables in the file and stops at the first failure. A
  // half-written buffer does no harm then, because write_model drops it.
  return write_table(sink, chunk_tag("CVRT"), block.verts, kCollisionVertexStride,
                     [](ByteSink& s, const std::array<float, 3>& v) {
                       for (float c : v) s.u16(to_8_8(c));
                       // Pads three 16-bit coordinates to the eight-byte stride.
                       s.u16(0);
                     }) &&
         write_table(sink, chunk_tag("CNRM"), block.normals, kCollisionNormalStride,
                     [](ByteSink& s, const CollisionNormal& n) {
                       // Truncation matters to the last bit: 0.7 scales to about 11468.8 and is
                       // stored as 11468, where the rounded conversion used for BPLN gives 11469.
                       for (float c : n.normal) s.u16(to_2_14_truncated(c));
                       s.u16(n.extra);
                     }) &&
         write_table(sink, chunk_tag("CFAC"), block.bullet_faces, kBulletFaceStride,
                     [](ByteSink& s, const BulletFace& f) {
                       for (int16_t c : f.corners) s.i16(c);
                       s.i16(f.normal_index);
                       s.words(f.face_words.data(), 7);
                       s.u32(f.flags);
                       s.u8(f.poly_type);
                       for (uint8_t b : f.extra) s.u8(b);
                     }) &&
         write_table(sink, chunk_tag("BPLN"), block.volume_planes, kVolumePlaneStride,
                     [](ByteSink& s, const VolumePlane& p) {
                       s.i16(p.flags);
                       for (float c : p.normal) s.u16(to_2_14_rounded(c));
                       s.u32(to_16_16(p.d));
                     }) &&
         write_table(sink, chunk_tag("BVOL"), block.volumes, kVolumeStride,
                     [](ByteSink& s, const CollisionVolume& v) {
                       s.i32(v.type);
                       s.u32(v.flags);
                       s.words(v.box.data(), 6);
                       s.i32(v.plane_count);
                     }) &&
         write_table(sink, chunk_tag("COBJ"), block.sections, kSectionStride,
                     [](ByteSink& s, const CollisionSection& c) {
                       // The counts are copied from the section and are not compared with the
                       // tables written above.
                       s.u32(c.section_word);
                       s.i32(c.vertex_count);
                       s.i32(c.face_count);
                       s.i32(c.normal_count);
                       s.i32(c.volume_count);
                       s.i32(c.parent);
                       for (uint32_t w : c.aux_words) s.u32(w);
                       s.words(c.offset.data(), 3);
                       s.words(c.box_min.data(), 3);
                       s.words(c.box_max.data(), 3);
                       s.words(c.sphere_center.data(), 3);
                       s.i32(c.sphere_radius);
                     }) &&
         write_table(sink, chunk_tag("CXLT"), block.translations, kTranslationStride,
                     [](ByteSink& s, const std::array<int32_t, 3>& t) { s.words(t.data(), 3); }) &&
         close_chunk(sink, cdta);
}

// The vertex pool is the bulk of a file: each record is stored in place,
// `stride` bytes at a time.
void write_vertices(ByteSink& sink, const std::vector<RenderVertex>& vertices, uint32_t layout, uint32_t stride) {
  for (const RenderVertex& v : vertices) {
    // Room for one whole record is made up front and the stores below do not check it. This relies
    // on model_is_writable having matched the stride to the layout word.
    uint8_t* p = sink.grow(stride);
    p = store_floats(p, v.position.data(), 3);
    // The level's layout word decides which fields are present, not the flags kept in the vertex
    // itself, so all records of a level have the same shape.
    if (layout & kVertexSkinned) {
      p = store_floats(p, v.weights.data(), 3);
      for (uint8_t b : v.bone_slots) *p++ = b;
    }
    p = store_floats(p, v.normal.data(), 3);
    p = store_floats(p, v.uv0.data(), 2);
    p = store_floats(p, v.uv1.data(), 2);
    if (layout & kVertexTangentFrame) {
      p = store_floats(p, v.tangent.data(), 3);
      // The bitangent ends the record, so the advanced pointer is not needed.
      store_floats(p, v.bitangent.data(), 3);
    }
  }
}

void write_indices(ByteSink& sink, const std::vector<uint16_t>& indices) {
  // One resize for the whole list, then direct stores, instead of one append for each index.
  uint8_t* p = sink.grow(2 * indices.size());
  for (uint16_t index : indices) {
    *p++ = static_cast<uint8_t>(index);
    *p++ = static_cast<uint8_t>(index >> 8);
  }
}

// A level has part animation rows of its own when a PANM was read for it
// or rows were given; otherwise the model's rows stand in.
bool lod_has_own_panm(const ModelLod& lod) { return lod.has_panm != 0 || !lod.panm.empty(); }

bool write_lod(ByteSink& sink, const Model& model, const ModelLod& lod) {
  const OpenChunk rlod = open_chunk(sink, chunk_tag("RLOD"), true);

  const OpenChunk rmdl = open_chunk(sink, chunk_tag("RMDL"), false);
  sink.text(lod.type, 4);
  sink.i32(lod.threshold);
  // Copied from the level; the number of ROBJ records comes from lod.parts instead.
  sink.u32(lod.declared_part_count);
  if (payload_size(sink, rmdl) != kLodHeaderBytes || !close_chunk(sink, rmdl)) return false;

  // Written by hand because its header has a third word, the vertex layout, which write_table does
  // not provide.
  const OpenChunk vert = open_chunk(sink, chunk_tag("VERT"), false);
  sink.u32(static_cast<uint32_t>(lod.vertices.size()));
  sink.u32(lod.vertex_stride);
  sink.u32(lod.vertex_flags);
  write_vertices(sink, lod.vertices, lod.vertex_flags, lod.vertex_stride);
  if (payload_size(sink, vert) != kVertexHeaderBytes + uint64_t{lod.vertex_stride} * lod.vertices.size() ||
      !close_chunk(sink, vert))
    return false;

  // Has the form of a table with stride 2, but the indices go out in bulk through write_indices.
  const OpenChunk indx = open_chunk(sink, chunk_tag("INDX"), false);
  sink.u32(static_cast<uint32_t>(lod.indices.size()));
  sink.u32(kIndexBytes);
  write_indices(sink, lod.indices);
  if (payload_size(sink, indx) != kTableHeaderBytes + uint64_t{kIndexBytes} * lod.indices.size() ||
      !close_chunk(sink, indx))
    return false;

  // The stride selects the record form, so the records match what the table header says.
  // model_is_writable has already limited it to 48 or 68.
  const bool with_bones = lod.strip_stride == kStripWithBonesStride;
  // Both choices are existing vectors, so the reference binds without copying rows.
  // planned_file_size makes the same choice and must keep doing so.
  const std::vector<PanmRow>& panm = lod_has_own_panm(lod) ? lod.panm : model.model_panm;
  return write_table(sink, chunk_tag("STRP"), lod.strips, lod.strip_stride,
                     [with_bones](ByteSink& s, const Strip& strip) {
                       s.u32(strip.material);
                       s.u32(strip.index_start);
                       s.u16(strip.index_count);
                       s.u16(strip.triangle_count);
                       s.u32(strip.primitive);
                       s.u32(strip.vertex_start);
                       s.u32(strip.vertex_count);
                       s.floats(strip.bounds.data(), 6);
                       // The bone bytes come before their count. Together they are the 20 bytes by
                       // which the longer stride exceeds 48.
                       if (with_bones) {
                         for (uint8_t b : strip.bones) s.u8(b);
                         s.u32(strip.bone_count);
                       }
                     }) &&
         write_table(sink, chunk_tag("ROBJ"), lod.parts, kPartStride,
                     [](ByteSink& s, const MeshPart& part) {
                       s.u32(part.opaque_strip_count);
                       s.u32(part.alpha_strip_count);
                       s.i32(part.parent);
                       s.floats(part.rel_offset.data(), 3);
                       s.floats(part.abs_position.data(), 3);
                       s.floats(part.sphere_center.data(), 3);
                       s.f32(part.sphere_radius);
                     }) &&
         write_table(sink, chunk_tag("PANM"), panm, kPanmStride, write_panm_row) && close_chunk(sink, rlod);
}

bool write_occlusion(ByteSink& sink, const Model& model) {
  // Written for a model without occluders too: the container header and four empty tables, 8 + 4 *
  // 16 = 72 bytes.
  const OpenChunk occl = open_chunk(sink, chunk_tag("OCCL"), true);
  return write_table(sink, chunk_tag("OVRT"), model.occ_verts, kOccVertexStride,
                     [](ByteSink& s, const OccVertex& v) { s.floats(v.position.data(), 3); }) &&
         write_table(sink, chunk_tag("OPLN"), model.occ_planes, kOccPlaneStride,
                     [](ByteSink& s, const OccPlane& p) {
                       s.floats(p.normal.data(), 3);
                       s.f32(p.d);
                     }) &&
         write_table(sink, chunk_tag("OFAC"), model.occ_faces, kOccFaceStride,
                     [](ByteSink& s, const OccFace& f) {
                       for (uint8_t c : f.corners) s.u8(c);
                       s.u8(f.plane);
                       s.u32(f.edges_a);
                       s.u32(f.edges_b);
                     }) &&
         write_table(sink, chunk_tag("OOBJ"), model.occ_records, kOccRecordStride,
                     [](ByteSink& s, const OcclusionRecord& r) {
                       s.u8(r.type);
                       s.u8(r.section);
                       s.u8(r.connecting);
                       s.u8(r.extra);
                       s.floats(r.center.data(), 3);
                       s.f32(r.radius);
                       s.f32(r.slot_priority);
                       s.i32(r.vert_count);
                       s.i32(r.plane_count);
                       s.i32(r.face_count);
                     }) &&
         close_chunk(sink, occl);
}

bool write_root(ByteSink& sink, const Model& model) {
  // Stands in for a missing collision block, so that CDTA and its children are written by the same
  // code. Both sides of the conditional below are const objects, so no block is copied.
  static const CollisionBlock kEmptyCollision;
  const OpenChunk root = open_chunk(sink, chunk_tag("ROOT"), true);
  // The order of these calls is the order of the chunks in the file.
  if (!write_leaf(sink, chunk_tag("INFO"), model.info_bytes.data(), model.info_bytes.size()) ||
      !write_header(sink, model) ||
      !write_table(sink, chunk_tag("USRP"), model.user_points, kUserPointStride, write_user_point) ||
      !write_table(sink, chunk_tag("CTRL"), model.registers, kRegisterStride,
                   [](ByteSink& s, const std::string& name) { s.text(name, kRegisterStride); }) ||
      !write_table(sink, chunk_tag("MTRL"), model.materials, kMaterialStride, write_material) ||
      !write_collision(sink, model.collision ? *model.collision : kEmptyCollision))
    return false;

  // Left open across the loop so that the levels become its children.
  const OpenChunk rdta = open_chunk(sink, chunk_tag("RDTA"), true);
  for (const ModelLod& lod : model.lods) {
    if (!write_lod(sink, model, lod)) return false;
  }
  if (!close_chunk(sink, rdta)) return false;

  // ROOT closes after everything else, because its size spans the whole tree.
  return write_occlusion(sink, model) &&
         write_table(sink, chunk_tag("LGHT"), model.lights, kLightStride, write_light) &&
         write_table(sink, chunk_tag("MTRX"), model.matrices, kMatrixStride,
                     [](ByteSink& s, const std::array<float, 16>& m) { s.floats(m.data(), 16); }) &&
         close_chunk(sink, root);
}

// ---------------------------------------------------------------------------
// Refusals and the planned size.

bool stride_is(uint32_t stride, uint32_t written) { return stride == 0 || stride == written; }

bool model_is_writable(const Model& model) {
  if (model.has_header == 0 || model.lods.empty()) return false;
  // A stride of 0 passes as not set: for registers, 0 and 24 are accepted and 32 is refused. The
  // tables are then written with the constant, not with the model's value.
  if (!stride_is(model.register_stride, kRegisterStride) || !stride_is(model.material_stride, kMaterialStride) ||
      !stride_is(model.matrix_stride, kMatrixStride) || !stride_is(model.occ_vert_stride, kOccVertexStride) ||
      !stride_is(model.occ_plane_stride, kOccPlaneStride) || !stride_is(model.occ_face_stride, kOccFaceStride) ||
      !stride_is(model.occ_record_stride, kOccRecordStride))
    return false;
  for (const ModelLod& lod : model.lods) {
    // Zero is not accepted here, since this stride is written to the file and selects the strip
    // record.
    if (lod.strip_stride != kStripStride && lod.strip_stride != kStripWithBonesStride) return false;
    // The stride is taken from the same place as the rows write_lod will write, so an unused one
    // cannot cause a refusal.
    const uint32_t panm_stride = lod_has_own_panm(lod) ? lod.panm_stride : model.model_panm_stride;
    if (!stride_is(panm_stride, kPanmStride)) return false;
    // write_vertices depends on this: it reserves vertex_stride bytes and fills them according to
    // vertex_flags.
    if (lod.vertex_stride != vertex_size_for_layout(lod.vertex_flags)) return false;
  }
  for (const Material& m : model.materials) {
    // The count is written unchanged while the record has a fixed number of entries, so a larger
    // count would announce textures that are not there.
    if (m.texture_count > kMaxMaterialTextures) return false;
  }
  return true;
}

// Three user points take 8 + 8 + 3 * 48 = 160 bytes. The 64-bit count makes the product 64-bit as
// well.
uint64_t table_bytes(uint64_t count, uint32_t stride) {
  return kChunkHeaderBytes + kTableHeaderBytes + count * stride;
}

// The exact size of the file write_root produces, in 64 bits, so that an
// oversized model is refused before anything is written.
uint64_t planned_file_size(const Model& model) {
  const CollisionBlock* c = model.collision ? &*model.collision : nullptr;
  // Takes a pointer to one of the block's lists and returns its length, or 0 without a block,
  // which matches the empty tables that write_root then writes.
  auto count = [c](auto member) -> uint64_t { return c != nullptr ? (c->*member).size() : 0; };

  // The sum below must follow the writers step by step. A chunk or field added to one side only
  // makes write_model fail its final size comparison.
  uint64_t size = kFileHeaderBytes + kChunkHeaderBytes;  // ROOT
  size += kChunkHeaderBytes + model.info_bytes.size();
  size += kChunkHeaderBytes + kHeaderBytes;
  size += table_bytes(model.user_points.size(), kUserPointStride);
  size += table_bytes(model.registers.size(), kRegisterStride);
  size += table_bytes(model.materials.size(), kMaterialStride);
  size += kChunkHeaderBytes + kChunkHeaderBytes + kBoundsBytes;  // CDTA, CMDL
  size += table_bytes(count(&CollisionBlock::verts), kCollisionVertexStride);
  size += table_bytes(count(&CollisionBlock::normals), kCollisionNormalStride);
  size += table_bytes(count(&CollisionBlock::bullet_faces), kBulletFaceStride);
  size += table_bytes(count(&CollisionBlock::volume_planes), kVolumePlaneStride);
  size += table_bytes(count(&CollisionBlock::volumes), kVolumeStride);
  size += table_bytes(count(&CollisionBlock::sections), kSectionStride);
  size += table_bytes(count(&CollisionBlock::translations), kTranslationStride);
  size += kChunkHeaderBytes;  // RDTA
  for (const ModelLod& lod : model.lods) {
    size += kChunkHeaderBytes;                                   // RLOD
    size += kChunkHeaderBytes + kLodHeaderBytes;                 // RMDL
    size += kChunkHeaderBytes + kVertexHeaderBytes + uint64_t{lod.vertex_stride} * lod.vertices.size();
    size += table_bytes(lod.indices.size(), kIndexBytes);
    size += table_bytes(lod.strips.size(), lod.strip_stride);
    size += table_bytes(lod.parts.size(), kPartStride);
    // Model rows used by several levels are counted once for each such level, as write_lod repeats
    // them in each.
    size += table_bytes(lod_has_own_panm(lod) ? lod.panm.size() : model.model_panm.size(), kPanmStride);
  }
  size += kChunkHeaderBytes;  // OCCL
  size += table_bytes(model.occ_verts.size(), kOccVertexStride);
  size += table_bytes(model.occ_planes.size(), kOccPlaneStride);
  size += table_bytes(model.occ_faces.size(), kOccFaceStride);
  size += table_bytes(model.occ_records.size(), kOccRecordStride);
  size += table_bytes(model.lights.size(), kLightStride);
  size += table_bytes(model.matrices.size(), kMatrixStride);
  return size;
}

}  // namespace

int write_model(const Model& model, std::vector<uint8_t>* out) {
  if (out == nullptr) return 22;
  // Done before the first refusal, so a failed call leaves no earlier contents behind.
  out->clear();
  if (!model_is_writable(model)) return -1;
  // Every chunk lies inside ROOT, so ROOT's payload is the largest.
  const uint64_t planned = planned_file_size(model);
  // The largest file accepted is 8 + 8 + 16,777,215 = 16,777,231 bytes.
  if (planned > kFileHeaderBytes + kChunkHeaderBytes + uint64_t{kMaxChunkPayload}) return -1;

  std::vector<uint8_t> bytes;
  try {
    // Reserving the full size avoids reallocation while the tree grows. A failed allocation lands
    // in the handler below, and the caller's vector stays empty because the work is done in a
    // local one.
    bytes.reserve(static_cast<size_t>(planned));
    ByteSink sink{bytes};
    sink.u32(chunk_tag("3DI3"));  // the magic, as four bytes in file order
    sink.u32(model.version != 0 ? model.version : kDefaultModelVersion);
    // The comparison with the plan is the last check that the size calculation and the writers
    // still agree; a mismatch returns -1 and no bytes.
    if (!write_root(sink, model) || bytes.size() != planned) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  *out = std::move(bytes);
  return 0;
}

}  // namespace t3di
