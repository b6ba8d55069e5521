/*
 * Rebuilds a model's records from the JSON objects and hex strings that model_records_json.cpp
 * produces. Object fields are fetched by key, converted and narrowed to the type of the member
 * they fill, while lists of fixed length are read by index up to the length of the target array.
 * Packed tables go through a PackedReader, which unpack drives row by row until the bytes run out.
 * The order of reads in each row function must match the order of writes in its pack function,
 * since the bytes carry no field names.
 */
#include "gltf/model_records_read.h"

#include <cstring>

#include "gltf/gltf_input.h"

namespace t3di {

using nlohmann::json;

// The length comes from N and not from the JSON: items past N are ignored, and items that are not
// there read as zero. Each item is converted by itself, so an array of numbers and an array of bit
// pattern strings, the two forms floats_json writes, take the same path.
template <size_t N>
std::array<float, N> read_floats(const json& j) {
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = json_float(json_item(j, i));
  return out;
}

// The header only declares the template, so other source files can link only against the sizes
// instantiated here. A caller that needs a new N must add a line to this list, or the build fails
// at link time.
template std::array<float, 2> read_floats<2>(const json&);
template std::array<float, 3> read_floats<3>(const json&);
template std::array<float, 4> read_floats<4>(const json&);
template std::array<float, 6> read_floats<6>(const json&);
template std::array<float, 9> read_floats<9>(const json&);
template std::array<float, 16> read_floats<16>(const json&);

namespace {

// Fixed length like read_floats, and the cast does no range check: 300 read into a uint8_t becomes
// 44.
template <typename T, size_t N>
std::array<T, N> read_ints(const json& j) {
  std::array<T, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<T>(json_int_item(j, i));
  return out;
}

// Narrows to the member's type without a range check, so the type given at each call has to be as
// wide as the field it fills. A -1 read as uint32_t becomes 4294967295.
template <typename T>
T int_field(const json& j, const char* key) {
  return static_cast<T>(json_int(j, key));
}

// Reads the range and the colours for every generator, although generator_json writes only one of
// the two pairs for a given kind. The pair that was not written comes back as zeros, so no switch
// is needed on this side.
Generator read_generator(const json& j) {
  Generator g;
  g.style = int_field<uint8_t>(j, "style");
  g.phase = json_float(json_at(j, "phase"));
  g.reg = int_field<int32_t>(j, "reg");
  g.rate = json_float(json_at(j, "rate"));
  g.start = json_float(json_at(j, "start"));
  g.end = json_float(json_at(j, "end"));
  g.colour_one = read_floats<4>(json_at(j, "colour_one"));
  g.colour_two = read_floats<4>(json_at(j, "colour_two"));
  return g;
}

}  // namespace

// Fills only the header's own fields and lists; levels, materials, lights and the other tables of
// the model are left as they were, for the caller to rebuild. The lists are cleared first, so
// reading into a model that already holds some does not append to them.
void read_model_header(const json& j, Model& model) {
  model.version = int_field<uint32_t>(j, "version");
  model.has_header = int_field<uint32_t>(j, "has_header");
  model.name = json_text(json_at(j, "name"));
  model.mesh_type = int_field<uint32_t>(j, "mesh_type");
  model.declared_lod_count = int_field<uint32_t>(j, "declared_lod_count");
  model.max_radius = int_field<int32_t>(j, "max_radius");
  const json& info = json_at(j, "info_bytes");
  // The type is checked first because get<std::string> throws on a value that is not a string, and
  // a damaged field must not stop the import.
  model.info_bytes = info.is_string() ? bytes_from_hex(info.get<std::string>()) : std::vector<uint8_t>{};
  model.material_stride = int_field<uint32_t>(j, "material_stride");
  model.register_stride = int_field<uint32_t>(j, "register_stride");
  model.registers.clear();
  // A loop over a JSON null runs zero times, so a missing list leaves the cleared one empty
  // without a special case.
  for (const auto& r : json_at(j, "registers")) model.registers.push_back(json_text(r));
  model.matrix_stride = int_field<uint32_t>(j, "matrix_stride");
  model.matrices.clear();
  for (const auto& m : json_at(j, "matrices")) model.matrices.push_back(read_floats<16>(m));
  model.occ_vert_stride = int_field<uint32_t>(j, "occ_vert_stride");
  model.occ_face_stride = int_field<uint32_t>(j, "occ_face_stride");
  model.occ_record_stride = int_field<uint32_t>(j, "occ_record_stride");
  model.occ_plane_stride = int_field<uint32_t>(j, "occ_plane_stride");
  model.model_panm_stride = int_field<uint32_t>(j, "model_panm_stride");
  model.model_panm.clear();
  for (const auto& row : json_at(j, "model_panm")) model.model_panm.push_back(read_panm_row(row));
}

// Parts, strips, vertices and indices are not touched, and their counts in the JSON are not looked
// at. Only the panm list is replaced, so a level can have its geometry filled in before or after
// this call.
void read_lod_fields(const json& j, ModelLod& lod) {
  lod.type = json_text(json_at(j, "type"));
  lod.threshold = int_field<int32_t>(j, "threshold");
  lod.declared_part_count = int_field<uint32_t>(j, "declared_part_count");
  lod.vertex_stride = int_field<uint32_t>(j, "vertex_stride");
  lod.vertex_flags = int_field<uint32_t>(j, "vertex_flags");
  lod.strip_stride = int_field<uint32_t>(j, "strip_stride");
  lod.panm_stride = int_field<uint32_t>(j, "panm_stride");
  lod.has_panm = static_cast<uint32_t>(json_int(j, "has_panm"));
  lod.panm.clear();
  for (const auto& row : json_at(j, "panm")) lod.panm.push_back(read_panm_row(row));
}

// parent is read as signed, so a negative value keeps its meaning; the strip counts are unsigned.
MeshPart read_part(const json& j) {
  MeshPart p;
  p.opaque_strip_count = int_field<uint32_t>(j, "opaque_strip_count");
  p.alpha_strip_count = int_field<uint32_t>(j, "alpha_strip_count");
  p.parent = int_field<int32_t>(j, "parent");
  p.rel_offset = read_floats<3>(json_at(j, "rel_offset"));
  p.abs_position = read_floats<3>(json_at(j, "abs_position"));
  p.sphere_center = read_floats<3>(json_at(j, "sphere_center"));
  p.sphere_radius = json_float(json_at(j, "sphere_radius"));
  return p;
}

PanmRow read_panm_row(const json& j) {
  PanmRow row;
  row.flags = int_field<uint32_t>(j, "flags");
  row.parent = int_field<uint8_t>(j, "parent");
  row.part = int_field<uint8_t>(j, "part");
  row.matrix = int_field<uint8_t>(j, "matrix");
  row.matrix_offset = int_field<uint8_t>(j, "matrix_offset");
  row.bind_matrix_index = int_field<int32_t>(j, "bind_matrix_index");
  const json& tracks = json_at(j, "tracks");
  // Runs over the fixed number of tracks, not over the length of the list: tracks beyond it are
  // ignored, and missing ones become five zeros.
  for (size_t t = 0; t < kPanmTrackCount; ++t) {
    const json& track = json_item(tracks, t);
    // The indexes follow the order in which panm_row_json writes a track: style, param, rate,
    // start, end. The casts are needed because a braced list refuses implicit narrowing to the
    // 8-bit and 16-bit members.
    row.tracks[t] = {static_cast<uint8_t>(json_int_item(track, 0)), static_cast<uint8_t>(json_int_item(track, 1)),
                     static_cast<int16_t>(json_int_item(track, 2)), static_cast<int16_t>(json_int_item(track, 3)),
                     static_cast<int16_t>(json_int_item(track, 4))};
  }
  return row;
}

// index_count and triangle_count are 16 bits wide while the starts and vertex_count have 32, so an
// index count of 65536 would come back as 0.
Strip read_strip(const json& j) {
  Strip s;
  s.material = int_field<uint32_t>(j, "material");
  s.index_start = int_field<uint32_t>(j, "index_start");
  s.index_count = int_field<uint16_t>(j, "index_count");
  s.triangle_count = int_field<uint16_t>(j, "triangle_count");
  s.primitive = int_field<uint32_t>(j, "primitive");
  s.vertex_start = int_field<uint32_t>(j, "vertex_start");
  s.vertex_count = int_field<uint32_t>(j, "vertex_count");
  s.bounds = read_floats<6>(json_at(j, "bounds"));
  const json& bones = json_at(j, "bones");
  // Fills all slots whatever bone_count says, matching strip_json, which writes them all.
  for (size_t i = 0; i < s.bones.size(); ++i) s.bones[i] = static_cast<uint8_t>(json_int_item(bones, i));
  s.bone_count = int_field<uint32_t>(j, "bone_count");
  return s;
}

// texture_count is taken as stored and not from the length of the list, because the writer caps
// the list but not the count. Code that walks the textures by this count has to apply the same
// cap.
Material read_material(const json& j) {
  Material m;
  m.index = int_field<int32_t>(j, "index");
  m.shader = json_text(json_at(j, "shader"));
  m.texture_count = int_field<uint32_t>(j, "texture_count");
  const json& textures = json_at(j, "textures");
  // The bound keeps a list longer than the array from writing past its end.
  for (size_t i = 0; i < kMaxMaterialTextures; ++i) {
    const json& t = json_item(textures, i);
    // The first missing entry ends the list, and the slots after it keep the state a new Material
    // gives them.
    if (t.is_null()) break;
    // Braces fill the slot by position, so the order here must stay that of the members of
    // TextureSlot.
    m.textures[i] = {json_text(json_at(t, "name")), int_field<uint8_t>(t, "slot"), int_field<uint8_t>(t, "type"),
                     int_field<uint8_t>(t, "flags"), int_field<uint8_t>(t, "frame")};
  }
  m.matflags = int_field<uint8_t>(j, "matflags");
  m.alphagen = read_generator(json_at(j, "alphagen"));
  m.rgbgen = read_generator(json_at(j, "rgbgen"));
  m.rgbgen2 = read_generator(json_at(j, "rgbgen2"));
  m.ugen = read_generator(json_at(j, "ugen"));
  m.vgen = read_generator(json_at(j, "vgen"));
  m.reflect = read_floats<4>(json_at(j, "reflect"));
  m.reflect2 = read_floats<4>(json_at(j, "reflect2"));
  m.emissive = int_field<uint8_t>(j, "emissive");
  m.emissive2 = int_field<uint8_t>(j, "emissive2");
  m.glass = int_field<uint8_t>(j, "glass");
  m.glass2 = int_field<uint8_t>(j, "glass2");
  m.alphatest = int_field<uint8_t>(j, "alphatest");
  m.extra_a = int_field<uint8_t>(j, "extra_a");
  m.extra_b = int_field<uint8_t>(j, "extra_b");
  m.texanim_frames = int_field<uint8_t>(j, "texanim_frames");
  m.texanim_type = int_field<uint8_t>(j, "texanim_type");
  m.texanim_time = int_field<int16_t>(j, "texanim_time");
  return m;
}

// phase is 8 bits and rate 16 bits here, both integers, so read_generator's float handling of the
// same names does not apply.
Light read_light(const json& j) {
  Light l;
  l.position = read_floats<3>(json_at(j, "position"));
  l.atten_start = json_float(json_at(j, "atten_start"));
  l.atten_end = json_float(json_at(j, "atten_end"));
  l.style = int_field<uint8_t>(j, "style");
  l.phase = int_field<uint8_t>(j, "phase");
  l.rate = int_field<uint16_t>(j, "rate");
  l.colour_a = read_ints<uint8_t, 4>(json_at(j, "colour_a"));
  l.colour_b = read_ints<uint8_t, 4>(json_at(j, "colour_b"));
  l.part = int_field<uint8_t>(j, "part");
  l.flags = int_field<uint8_t>(j, "flags");
  l.unknown = int_field<uint8_t>(j, "unknown");
  l.falloff = int_field<uint8_t>(j, "falloff");
  l.direction = read_floats<3>(json_at(j, "direction"));
  l.cos_angle = json_float(json_at(j, "cos_angle"));
  l.view_proj = read_floats<16>(json_at(j, "view_proj"));
  return l;
}

// Both triples are whole numbers, so they go through read_ints; read_floats would lose the low
// bits of values above 2^24.
UserPoint read_user_point(const json& j) {
  UserPoint p;
  p.position = read_ints<int32_t, 3>(json_at(j, "position"));
  p.direction = read_ints<int32_t, 3>(json_at(j, "direction"));
  p.part = int_field<int32_t>(j, "part");
  p.type = int_field<int32_t>(j, "type");
  p.name = json_text(json_at(j, "name"));
  return p;
}

// The three counts are restored from the record, not worked out from the unpacked tables, so an
// edit that adds or removes rows has to change them as well.
OcclusionRecord read_occlusion_record(const json& j) {
  OcclusionRecord r;
  r.type = int_field<uint8_t>(j, "type");
  r.section = int_field<uint8_t>(j, "section");
  r.connecting = int_field<uint8_t>(j, "connecting");
  r.extra = int_field<uint8_t>(j, "extra");
  r.center = read_floats<3>(json_at(j, "center"));
  r.radius = json_float(json_at(j, "radius"));
  r.slot_priority = json_float(json_at(j, "slot_priority"));
  r.vert_count = int_field<int32_t>(j, "vert_count");
  r.plane_count = int_field<int32_t>(j, "plane_count");
  r.face_count = int_field<int32_t>(j, "face_count");
  return r;
}

// The tail has seven words, and this length must stay equal to that of the member, since the array
// types would not match otherwise.
CollisionBounds read_collision_bounds(const json& j) {
  CollisionBounds b;
  b.bbox_min = read_floats<3>(json_at(j, "bbox_min"));
  b.bbox_max = read_floats<3>(json_at(j, "bbox_max"));
  b.radii = read_floats<3>(json_at(j, "radii"));
  b.tail = read_ints<uint32_t, 7>(json_at(j, "tail"));
  return b;
}

// The aux words are unsigned and the geometry is signed, so each triple names its own element
// type.
CollisionSection read_collision_section(const json& j) {
  CollisionSection s;
  s.section_word = int_field<uint32_t>(j, "section_word");
  s.vertex_count = int_field<int32_t>(j, "vertex_count");
  s.face_count = int_field<int32_t>(j, "face_count");
  s.normal_count = int_field<int32_t>(j, "normal_count");
  s.volume_count = int_field<int32_t>(j, "volume_count");
  s.parent = int_field<int32_t>(j, "parent");
  s.aux_words = read_ints<uint32_t, 3>(json_at(j, "aux_words"));
  s.offset = read_ints<int32_t, 3>(json_at(j, "offset"));
  s.box_min = read_ints<int32_t, 3>(json_at(j, "box_min"));
  s.box_max = read_ints<int32_t, 3>(json_at(j, "box_max"));
  s.sphere_center = read_ints<int32_t, 3>(json_at(j, "sphere_center"));
  s.sphere_radius = int_field<int32_t>(j, "sphere_radius");
  return s;
}

// box holds six signed integers. The planes come from a packed table through unpack_volume_planes,
// and plane_count says how many belong to this volume.
CollisionVolume read_collision_volume(const json& j) {
  CollisionVolume v;
  v.type = int_field<int32_t>(j, "type");
  v.flags = int_field<uint32_t>(j, "flags");
  v.box = read_ints<int32_t, 6>(json_at(j, "box"));
  v.plane_count = int_field<int32_t>(j, "plane_count");
  return v;
}

// Copies n bytes and moves on, or fails for good: after one short read every later one fails too,
// and at jumps to the end so that more() turns false. With 10 bytes and at = 8, a u32 finds 2 < 4
// and copies nothing, so the caller's zero stands. The subtraction cannot wrap as long as at never
// exceeds the size, which both paths here keep true.
void PackedReader::take(void* out, size_t n) {
  if (short_read || bytes.size() - at < n) {
    short_read = true;
    at = bytes.size();
    return;
  }
  // memcpy is used because values may sit at odd offsets: rows are packed without padding, so a
  // cast pointer could be misaligned.
  std::memcpy(out, bytes.data() + at, n);
  at += n;
}

// Anything but a string gives a reader with no bytes, which unpack turns into an empty table.
PackedReader packed_reader(const json& j) {
  PackedReader r;
  if (j.is_string()) r.bytes = bytes_from_hex(j.get<std::string>());
  return r;
}

namespace {

// Reads rows while bytes remain; a row cut short is dropped.
template <typename T, typename F>
std::vector<T> unpack(const json& j, F row) {
  PackedReader r = packed_reader(j);
  std::vector<T> out;
  // more() promises one byte, not a whole row, so the check after the row is what drops a cut one.
  // With 30 bytes of 12-byte rows, two rows are kept; the third reads one float, finds 2 bytes for
  // the next and is thrown away. A row function must read at least one byte, or this loop would
  // not end.
  while (r.more()) {
    T value = row(r);
    if (r.short_read) break;
    out.push_back(value);
  }
  return out;
}

}  // namespace

std::vector<std::array<float, 3>> unpack_vec3s(const json& j) {
  // Items in a braced list are evaluated from left to right, which keeps x, y, z in order; the
  // arguments of an ordinary function call would not have that guarantee.
  return unpack<std::array<float, 3>>(j, [](PackedReader& r) { return std::array<float, 3>{r.f32(), r.f32(), r.f32()}; });
}

// Takes 14 bytes a row, the three floats before the 16-bit extra.
std::vector<CollisionNormal> unpack_collision_normals(const json& j) {
  return unpack<CollisionNormal>(j, [](PackedReader& r) {
    CollisionNormal n;
    for (float& v : n.normal) v = r.f32();
    n.extra = r.u16();
    return n;
  });
}

// The loops take their lengths from BulletFace's own arrays, just as pack_bullet_face does, so
// both sides change together if a member's size does.
std::vector<BulletFace> unpack_bullet_faces(const json& j) {
  return unpack<BulletFace>(j, [](PackedReader& r) {
    BulletFace f;
    for (int16_t& c : f.corners) c = r.i16();
    f.normal_index = r.i16();
    for (int32_t& w : f.face_words) w = r.i32();
    f.flags = r.u32();
    f.poly_type = r.u8();
    for (uint8_t& e : f.extra) e = r.u8();
    return f;
  });
}

// The 16-bit flags must be read before the floats; taking them last would shift each value by two
// bytes.
std::vector<VolumePlane> unpack_volume_planes(const json& j) {
  return unpack<VolumePlane>(j, [](PackedReader& r) {
    VolumePlane p;
    p.flags = r.i16();
    for (float& v : p.normal) v = r.f32();
    p.d = r.f32();
    return p;
  });
}

std::vector<OccPlane> unpack_occ_planes(const json& j) {
  return unpack<OccPlane>(j, [](PackedReader& r) {
    OccPlane p;
    for (float& v : p.normal) v = r.f32();
    p.d = r.f32();
    return p;
  });
}

// Single bytes come first: three corners and the plane, then the two 32-bit edge words, 12 bytes
// in all.
std::vector<OccFace> unpack_occ_faces(const json& j) {
  return unpack<OccFace>(j, [](PackedReader& r) {
    OccFace f;
    for (uint8_t& c : f.corners) c = r.u8();
    f.plane = r.u8();
    f.edges_a = r.u32();
    f.edges_b = r.u32();
    return f;
  });
}

}  // namespace t3di
