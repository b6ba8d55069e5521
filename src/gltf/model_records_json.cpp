/*
 * Turns a model's records in memory into JSON values and lays bulk rows out as bytes. Small
 * records become objects with named fields, which the readers in model_records_read.cpp look up
 * under the same keys, so a key renamed on one side alone reads back as zero. Bulk rows take
 * another path: a caller appends them to one PackedRows through the pack functions, and
 * packed_json then turns the whole buffer into a single hex string. The functions only read the
 * model and share no state beyond the PackedRows handed to them.
 */
#include "gltf/model_records_json.h"

namespace t3di {

using nlohmann::json;

// Levels, materials, lights, user points and occlusion records appear here only as counts taken
// from the list sizes. read_model_header skips those counts, while registers, matrices and
// model_panm are written in full and come back from their lists. declared_lod_count is a stored
// field of its own and is kept beside lod_count, so a model whose two numbers differ keeps both.
json model_header_json(const Model& model) {
  json registers = json::array();
  for (const auto& name : model.registers) registers.push_back(text_json(name));
  json matrices = json::array();
  // Each matrix is converted by itself, so one value that is not finite turns only its own matrix
  // into bit pattern strings and leaves the others as numbers.
  for (const auto& matrix : model.matrices) matrices.push_back(floats_json(matrix));
  json model_panm = json::array();
  for (const auto& row : model.model_panm) model_panm.push_back(panm_row_json(row));
  return json{
      {"version", model.version},
      {"has_header", model.has_header},
      {"name", text_json(model.name)},
      {"mesh_type", model.mesh_type},
      {"declared_lod_count", model.declared_lod_count},
      {"max_radius", model.max_radius},
      {"info_bytes", hex_bytes(model.info_bytes.data(), model.info_bytes.size())},
      {"lod_count", model.lods.size()},
      {"material_stride", model.material_stride},
      {"material_count", model.materials.size()},
      {"light_count", model.lights.size()},
      {"user_point_count", model.user_points.size()},
      {"register_stride", model.register_stride},
      {"registers", registers},
      {"matrix_stride", model.matrix_stride},
      {"matrices", matrices},
      {"occ_vert_stride", model.occ_vert_stride},
      {"occ_face_stride", model.occ_face_stride},
      {"occ_record_stride", model.occ_record_stride},
      {"occ_plane_stride", model.occ_plane_stride},
      {"occ_record_count", model.occ_records.size()},
      {"has_collision", model.collision.has_value()},
      {"model_panm_stride", model.model_panm_stride},
      {"model_panm", model_panm},
  };
}

// Vertices, indices, strips and parts are given only as sizes; the panm rows are the one list
// written out here. declared_part_count is the stored number and part_count the actual one, and
// only the first is read back by read_lod_fields.
json lod_json(const ModelLod& lod) {
  json panm = json::array();
  for (const auto& row : lod.panm) panm.push_back(panm_row_json(row));
  return json{
      {"type", text_json(lod.type)},
      {"threshold", lod.threshold},
      {"declared_part_count", lod.declared_part_count},
      {"part_count", lod.parts.size()},
      {"strip_count", lod.strips.size()},
      {"vertex_stride", lod.vertex_stride},
      {"vertex_flags", lod.vertex_flags},
      {"vertex_count", lod.vertices.size()},
      {"index_count", lod.indices.size()},
      {"strip_stride", lod.strip_stride},
      {"panm_stride", lod.panm_stride},
      {"has_panm", lod.has_panm},
      {"panm", panm},
  };
}

json part_json(const MeshPart& part) {
  return json{
      {"opaque_strip_count", part.opaque_strip_count},
      {"alpha_strip_count", part.alpha_strip_count},
      {"parent", part.parent},
      {"rel_offset", floats_json(part.rel_offset)},
      {"abs_position", floats_json(part.abs_position)},
      {"sphere_center", floats_json(part.sphere_center)},
      {"sphere_radius", float_json(part.sphere_radius)},
  };
}

// Used for the rows of the whole model and for those of a level, so a change to this layout
// affects both places, and read_panm_row with them.
json panm_row_json(const PanmRow& row) {
  json tracks = json::array();
  // A track has no keys, only positions: style, param, rate, start, end. A track with style 2,
  // param 0, rate -5, start 0 and end 100 becomes [2, 0, -5, 0, 100], and read_panm_row picks the
  // values out by index, so the order must not change.
  for (const auto& t : row.tracks) tracks.push_back(json::array({t.style, t.param, t.rate, t.start, t.end}));
  return json{
      {"flags", row.flags},
      {"parent", row.parent},
      {"part", row.part},
      {"matrix", row.matrix},
      {"matrix_offset", row.matrix_offset},
      {"bind_matrix_index", row.bind_matrix_index},
      {"tracks", tracks},
  };
}

json strip_json(const Strip& strip) {
  json bones = json::array();
  // All bone slots are written, not just the first bone_count, because read_strip fills its whole
  // array and the slots past the count have to survive too.
  for (uint8_t b : strip.bones) bones.push_back(b);
  return json{
      {"material", strip.material},
      {"index_start", strip.index_start},
      {"index_count", strip.index_count},
      {"triangle_count", strip.triangle_count},
      {"primitive", strip.primitive},
      {"vertex_start", strip.vertex_start},
      {"vertex_count", strip.vertex_count},
      {"bounds", floats_json(strip.bounds)},
      {"bones", bones},
      {"bone_count", strip.bone_count},
  };
}

namespace {

// The two switches choose which optional keys are written: material_json asks for start and end on
// alphagen, ugen and vgen, and for the two colours on rgbgen and rgbgen2. read_generator looks for
// all of them whatever the kind, and a key left out here reads as zero there.
json generator_json(const Generator& g, bool colours, bool range) {
  json out{{"style", g.style}, {"phase", float_json(g.phase)}, {"reg", g.reg}, {"rate", float_json(g.rate)}};
  if (range) {
    out["start"] = float_json(g.start);
    out["end"] = float_json(g.end);
  }
  if (colours) {
    out["colour_one"] = floats_json(g.colour_one);
    out["colour_two"] = floats_json(g.colour_two);
  }
  return out;
}

}  // namespace

json material_json(const Material& m) {
  json textures = json::array();
  // texture_count may be larger than the texture array, so the loop is capped at the array's size.
  // The count itself is written uncapped below: with one texture more than there are slots, the
  // list holds kMaxMaterialTextures entries and the count still says one more.
  const size_t used = std::min<size_t>(m.texture_count, kMaxMaterialTextures);
  for (size_t i = 0; i < used; ++i) {
    const TextureSlot& t = m.textures[i];
    textures.push_back(json{{"name", text_json(t.name)}, {"slot", t.slot}, {"type", t.type}, {"flags", t.flags},
                            {"frame", t.frame}});
  }
  return json{
      {"index", m.index},
      {"shader", text_json(m.shader)},
      {"texture_count", m.texture_count},
      {"textures", textures},
      {"matflags", m.matflags},
      {"alphagen", generator_json(m.alphagen, false, true)},
      {"rgbgen", generator_json(m.rgbgen, true, false)},
      {"rgbgen2", generator_json(m.rgbgen2, true, false)},
      {"ugen", generator_json(m.ugen, false, true)},
      {"vgen", generator_json(m.vgen, false, true)},
      {"reflect", floats_json(m.reflect)},
      {"reflect2", floats_json(m.reflect2)},
      {"emissive", m.emissive},
      {"emissive2", m.emissive2},
      {"glass", m.glass},
      {"glass2", m.glass2},
      {"alphatest", m.alphatest},
      {"extra_a", m.extra_a},
      {"extra_b", m.extra_b},
      {"texanim_frames", m.texanim_frames},
      {"texanim_type", m.texanim_type},
      {"texanim_time", m.texanim_time},
  };
}

// Here phase and rate are integers, unlike the fields of the same names in a Generator, which are
// floats and go through float_json.
json light_json(const Light& l) {
  // Writes the four bytes as numbers in stored order; read_light takes them back by index.
  auto bytes4 = [](const std::array<uint8_t, 4>& b) { return json::array({b[0], b[1], b[2], b[3]}); };
  return json{
      {"position", floats_json(l.position)},
      {"atten_start", float_json(l.atten_start)},
      {"atten_end", float_json(l.atten_end)},
      {"style", l.style},
      {"phase", l.phase},
      {"rate", l.rate},
      {"colour_a", bytes4(l.colour_a)},
      {"colour_b", bytes4(l.colour_b)},
      {"part", l.part},
      {"flags", l.flags},
      {"unknown", l.unknown},
      {"falloff", l.falloff},
      {"direction", floats_json(l.direction)},
      {"cos_angle", float_json(l.cos_angle)},
      {"view_proj", floats_json(l.view_proj)},
  };
}

// Position and direction are integers, so they are plain JSON numbers and need none of the float
// handling.
json user_point_json(const UserPoint& p) {
  return json{
      {"position", json::array({p.position[0], p.position[1], p.position[2]})},
      {"direction", json::array({p.direction[0], p.direction[1], p.direction[2]})},
      {"part", p.part},
      {"type", p.type},
      {"name", text_json(p.name)},
  };
}

// vert_count, plane_count and face_count are fields of the record itself, not list sizes, so they
// are read back, unlike the counts in the model header. The rows they count are not part of this
// object.
json occlusion_record_json(const OcclusionRecord& r) {
  return json{
      {"type", r.type},
      {"section", r.section},
      {"connecting", r.connecting},
      {"extra", r.extra},
      {"center", floats_json(r.center)},
      {"radius", float_json(r.radius)},
      {"slot_priority", float_json(r.slot_priority)},
      {"vert_count", r.vert_count},
      {"plane_count", r.plane_count},
      {"face_count", r.face_count},
  };
}

// The tail is kept as unsigned words rather than floats, so its bits pass through without any
// conversion.
json collision_bounds_json(const CollisionBounds& b) {
  json tail = json::array();
  for (uint32_t w : b.tail) tail.push_back(w);
  return json{{"bbox_min", floats_json(b.bbox_min)},
              {"bbox_max", floats_json(b.bbox_max)},
              {"radii", floats_json(b.radii)},
              {"tail", tail}};
}

// Offset, box and sphere are 32-bit integers here, whereas collision_bounds_json writes its box as
// floats.
json collision_section_json(const CollisionSection& s) {
  auto ints3 = [](const std::array<int32_t, 3>& v) { return json::array({v[0], v[1], v[2]}); };
  return json{
      {"section_word", s.section_word},
      {"vertex_count", s.vertex_count},
      {"face_count", s.face_count},
      {"normal_count", s.normal_count},
      {"volume_count", s.volume_count},
      {"parent", s.parent},
      {"aux_words", json::array({s.aux_words[0], s.aux_words[1], s.aux_words[2]})},
      {"offset", ints3(s.offset)},
      {"box_min", ints3(s.box_min)},
      {"box_max", ints3(s.box_max)},
      {"sphere_center", ints3(s.sphere_center)},
      {"sphere_radius", s.sphere_radius},
  };
}

// Only the number of planes is given here; the planes themselves are packed by pack_volume_plane.
json collision_volume_json(const CollisionVolume& v) {
  json box = json::array();
  for (int32_t w : v.box) box.push_back(w);
  return json{{"type", v.type}, {"flags", v.flags}, {"box", box}, {"plane_count", v.plane_count}};
}

// Neither a row size nor a row count is stored with the bytes, so the reader must know which pack
// function made them.
json packed_json(const PackedRows& rows) { return hex_bytes(rows.bytes.data(), rows.bytes.size()); }

// A row is 12 bytes, the same as in pack_occ_vertex, which is why unpack_vec3s can read either
// table.
void pack_collision_vertex(PackedRows& rows, const std::array<float, 3>& v) {
  for (float x : v) rows.f32(x);
}

// A row is 3 * 4 + 2 = 14 bytes. Fields are appended one by one, so no struct padding gets in and
// every second row starts off a 4-byte boundary.
void pack_collision_normal(PackedRows& rows, const CollisionNormal& n) {
  for (float x : n.normal) rows.f32(x);
  rows.u16(n.extra);
}

// The lengths of corners, face_words and extra are part of the row format: changing one of those
// arrays changes the row size and makes strings written earlier unreadable. unpack_bullet_faces
// must take the fields in this same order.
void pack_bullet_face(PackedRows& rows, const BulletFace& f) {
  for (int16_t c : f.corners) rows.i16(c);
  rows.i16(f.normal_index);
  for (int32_t w : f.face_words) rows.i32(w);
  rows.u32(f.flags);
  rows.u8(f.poly_type);
  for (uint8_t e : f.extra) rows.u8(e);
}

// The flags come first, so the floats start at byte 2 of an 18-byte row.
void pack_volume_plane(PackedRows& rows, const VolumePlane& p) {
  rows.i16(p.flags);
  for (float x : p.normal) rows.f32(x);
  rows.f32(p.d);
}

void pack_occ_vertex(PackedRows& rows, const OccVertex& v) {
  for (float x : v.position) rows.f32(x);
}

// The same four floats as a volume plane but without flags, 16 bytes a row, so the two tables need
// separate readers.
void pack_occ_plane(PackedRows& rows, const OccPlane& p) {
  for (float x : p.normal) rows.f32(x);
  rows.f32(p.d);
}

// A row is 3 + 1 + 4 + 4 = 12 bytes, as long as a vertex row. Reading one table as the other would
// therefore give the right number of rows with wrong values.
void pack_occ_face(PackedRows& rows, const OccFace& f) {
  for (uint8_t c : f.corners) rows.u8(c);
  rows.u8(f.plane);
  rows.u32(f.edges_a);
  rows.u32(f.edges_b);
}

}  // namespace t3di
