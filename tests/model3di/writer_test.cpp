/*
 * Checks write_model mainly in two ways: by reading its output back and by looking at the bytes
 * themselves. For the first, Dump turns a model into text, and a model and its reread copy must
 * give the same text. This works because varied_model and minimal_model are already in the form
 * the reader produces, with strides filled in and values that fit the file's number formats. For
 * the second, payload_of finds a chunk and u16_at and u32_at read numbers from it. The later tests
 * cover defaults, rounding, refused models and the size limit.
 */
#include "model3di/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "model3di/container.h"
#include "model3di/model.h"

namespace t3di::test {
namespace {

// ---------------------------------------------------------------------------
// A text form of every field of a Model, floats as their bits, so that two
// models compare field by field and a difference shows where it is.

struct Dump {
  // Grows by one line per call, so the order of calls is the order of comparison.
  std::string text;

  // The format string is argument 2 and the values start at 3 because the hidden object pointer
  // counts as argument 1. With this the compiler can check the long format lists below against
  // their values.
  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // A line has to stay below 512 characters, since vsnprintf cuts off the rest and the
    // comparison would not see it.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
    text += '\n';
  }
  // Comparing bits makes two equal NaN patterns match and keeps -0.0 apart from 0.0, neither of
  // which the == operator on floats does.
  static uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
  }
  std::string floats(const float* v, size_t n) {
    std::string s;
    // Each value takes a space and eight hex digits, nine characters plus the final zero.
    char buffer[16];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(buffer, sizeof buffer, " %08x", bits(v[i]));
      s += buffer;
    }
    return s;
  }
  template <size_t N>
  std::string floats(const std::array<float, N>& v) {
    return floats(v.data(), N);
  }
  // std::to_string takes bytes as integers, so a colour byte of 10 prints as "10" and not as a
  // control character.
  template <typename T, size_t N>
  static std::string ints(const std::array<T, N>& v) {
    std::string s;
    for (T x : v) {
      s += ' ';
      s += std::to_string(x);
    }
    return s;
  }
  // Phase and register are both printed, so a byte that lands in the wrong one of the two shows up
  // as a difference.
  void generator(const char* name, const Generator& g) {
    line("  %s style %u phase %08x reg %d rate %08x start %08x end %08x one%s two%s", name, g.style, bits(g.phase),
         g.reg, bits(g.rate), bits(g.start), bits(g.end), floats(g.colour_one).c_str(), floats(g.colour_two).c_str());
  }
};

std::string dump_model(const Model& m) {
  Dump d;
  d.line("version %u header %u name '%s' mesh %u lods %u radius %d", m.version, m.has_header, m.name.c_str(),
         m.mesh_type, m.declared_lod_count, m.max_radius);
  // The string returned by the lambda lives until the end of the whole statement, so its c_str()
  // is still valid while line() formats it.
  d.line("info%s", [&] {
    std::string s;
    for (uint8_t b : m.info_bytes) s += " " + std::to_string(b);
    return s;
  }().c_str());
  for (const ModelLod& lod : m.lods) {
    d.line("lod '%s' threshold %d parts %u vstride %u vflags %x sstride %u pstride %u has_panm %u",
           lod.type.c_str(), lod.threshold, lod.declared_part_count, lod.vertex_stride, lod.vertex_flags,
           lod.strip_stride, lod.panm_stride, lod.has_panm);
    for (const RenderVertex& v : lod.vertices)
      d.line("  v%s w%s slots%s n%s uv%s%s t%s b%s flags %x %u %u", d.floats(v.position).c_str(),
             d.floats(v.weights).c_str(), Dump::ints(v.bone_slots).c_str(), d.floats(v.normal).c_str(),
             d.floats(v.uv0).c_str(), d.floats(v.uv1).c_str(), d.floats(v.tangent).c_str(),
             d.floats(v.bitangent).c_str(), v.layout_flags, v.has_tangent_frame, v.is_skinned);
    d.line("  indices%s", [&] {
      std::string s;
      for (uint16_t i : lod.indices) s += " " + std::to_string(i);
      return s;
    }().c_str());
    for (const Strip& s : lod.strips)
      d.line("  strip %u %u %u %u %u %u %u%s bones%s %u", s.material, s.index_start, s.index_count, s.triangle_count,
             s.primitive, s.vertex_start, s.vertex_count, d.floats(s.bounds).c_str(), Dump::ints(s.bones).c_str(),
             s.bone_count);
    for (const MeshPart& p : lod.parts)
      d.line("  part %u %u %d%s%s%s %08x", p.opaque_strip_count, p.alpha_strip_count, p.parent,
             d.floats(p.rel_offset).c_str(), d.floats(p.abs_position).c_str(), d.floats(p.sphere_center).c_str(),
             Dump::bits(p.sphere_radius));
    for (const PanmRow& r : lod.panm) {
      // The number of tracks is handled by a loop, so their text is gathered first and passed as
      // one string.
      std::string tracks;
      for (const PanmTrack& t : r.tracks)
        tracks += std::string(" ") + std::to_string(t.style) + "/" + std::to_string(t.param) + "/" +
                  std::to_string(t.rate) + "/" + std::to_string(t.start) + "/" + std::to_string(t.end);
      d.line("  panm %x %u %u %u %u %d%s", r.flags, r.parent, r.part, r.matrix, r.matrix_offset, r.bind_matrix_index,
             tracks.c_str());
    }
  }
  d.line("material stride %u", m.material_stride);
  for (const Material& mat : m.materials) {
    d.line("material %d '%s' textures %u flags %u", mat.index, mat.shader.c_str(), mat.texture_count, mat.matflags);
    for (const TextureSlot& t : mat.textures)
      d.line("  texture '%s' %u %u %u %u", t.name.c_str(), t.slot, t.type, t.flags, t.frame);
    d.generator("alphagen", mat.alphagen);
    d.generator("rgbgen", mat.rgbgen);
    d.generator("rgbgen2", mat.rgbgen2);
    d.generator("ugen", mat.ugen);
    d.generator("vgen", mat.vgen);
    d.line("  reflect%s%s bytes %u %u %u %u %u %u %u %u %u time %d", d.floats(mat.reflect).c_str(),
           d.floats(mat.reflect2).c_str(), mat.emissive, mat.emissive2, mat.glass, mat.glass2, mat.alphatest,
           mat.extra_a, mat.extra_b, mat.texanim_frames, mat.texanim_type, mat.texanim_time);
  }
  for (const Light& l : m.lights)
    d.line("light%s %08x %08x %u %u %u a%s b%s %u %u %u %u dir%s %08x proj%s", d.floats(l.position).c_str(),
           Dump::bits(l.atten_start), Dump::bits(l.atten_end), l.style, l.phase, l.rate, Dump::ints(l.colour_a).c_str(),
           Dump::ints(l.colour_b).c_str(), l.part, l.flags, l.unknown, l.falloff, d.floats(l.direction).c_str(),
           Dump::bits(l.cos_angle), d.floats(l.view_proj).c_str());
  for (const UserPoint& u : m.user_points)
    d.line("userpoint%s%s %d %d '%s'", Dump::ints(u.position).c_str(), Dump::ints(u.direction).c_str(), u.part,
           u.type, u.name.c_str());
  // A model without a block prints nothing here, while an empty block still prints its bounds
  // line, so the two compare as different.
  if (m.collision) {
    const CollisionBlock& c = *m.collision;
    d.line("collision min%s max%s radii%s tail%s", d.floats(c.bounds.bbox_min).c_str(),
           d.floats(c.bounds.bbox_max).c_str(), d.floats(c.bounds.radii).c_str(), Dump::ints(c.bounds.tail).c_str());
    for (const auto& v : c.verts) d.line("  cvert%s", d.floats(v).c_str());
    for (const CollisionNormal& n : c.normals) d.line("  cnormal%s %u", d.floats(n.normal).c_str(), n.extra);
    for (const BulletFace& f : c.bullet_faces)
      d.line("  face%s %d%s %u %u%s", Dump::ints(f.corners).c_str(), f.normal_index, Dump::ints(f.face_words).c_str(),
             f.flags, f.poly_type, Dump::ints(f.extra).c_str());
    for (const VolumePlane& p : c.volume_planes)
      d.line("  plane %d%s %08x", p.flags, d.floats(p.normal).c_str(), Dump::bits(p.d));
    for (const CollisionVolume& v : c.volumes)
      d.line("  volume %d %u%s %d", v.type, v.flags, Dump::ints(v.box).c_str(), v.plane_count);
    for (const CollisionSection& s : c.sections)
      d.line("  section %u %d %d %d %d %d%s%s%s%s%s %d", s.section_word, s.vertex_count, s.face_count,
             s.normal_count, s.volume_count, s.parent, Dump::ints(s.aux_words).c_str(), Dump::ints(s.offset).c_str(),
             Dump::ints(s.box_min).c_str(), Dump::ints(s.box_max).c_str(), Dump::ints(s.sphere_center).c_str(),
             s.sphere_radius);
    for (const auto& t : c.translations) d.line("  translation%s", Dump::ints(t).c_str());
  }
  d.line("registers stride %u", m.register_stride);
  for (const std::string& r : m.registers) d.line("  register '%s'", r.c_str());
  d.line("matrices stride %u", m.matrix_stride);
  for (const auto& x : m.matrices) d.line("  matrix%s", d.floats(x).c_str());
  d.line("occ strides %u %u %u %u", m.occ_vert_stride, m.occ_face_stride, m.occ_record_stride, m.occ_plane_stride);
  for (const OccVertex& v : m.occ_verts) d.line("  ov%s", d.floats(v.position).c_str());
  for (const OccFace& f : m.occ_faces)
    d.line("  of%s %u %x %x", Dump::ints(f.corners).c_str(), f.plane, f.edges_a, f.edges_b);
  for (const OcclusionRecord& r : m.occ_records)
    d.line("  oobj %u %u %u %u%s %08x %08x %d %d %d", r.type, r.section, r.connecting, r.extra,
           d.floats(r.center).c_str(), Dump::bits(r.radius), Dump::bits(r.slot_priority), r.vert_count, r.plane_count,
           r.face_count);
  for (const OccPlane& p : m.occ_planes) d.line("  op%s %08x", d.floats(p.normal).c_str(), Dump::bits(p.d));
  d.line("model panm stride %u", m.model_panm_stride);
  // These rows are printed in short form. In varied_model they are copies of the first level's
  // rows, which are printed in full above.
  for (const PanmRow& r : m.model_panm) d.line("  row %x %u %u", r.flags, r.part, r.bind_matrix_index);
  return d.text;
}

// ---------------------------------------------------------------------------
// Models.

RenderVertex vertex(float seed, uint32_t layout) {
  // Every component depends on the seed or on its place, so vertices that are swapped or shifted
  // do not compare equal.
  RenderVertex v;
  v.position = {seed, -seed * 2, seed + 0.25f};
  v.normal = {0.0f, 1.0f, -seed};
  v.uv0 = {seed / 8, 1 - seed / 8};
  v.uv1 = {seed / 4, 0.5f};
  // Weights, slots and tangents are filled only when the layout carries them; in a plain 40-byte
  // vertex they have no place in the file and would not come back.
  if (layout & kVertexSkinned) {
    v.weights = {0.5f, 0.25f, 0.25f};
    v.bone_slots = {1, 0, 2, 7};
  }
  if (layout & kVertexTangentFrame) {
    v.tangent = {1, 0, seed};
    v.bitangent = {0, -1, seed * 3};
  }
  v.layout_flags = layout;
  v.has_tangent_frame = (layout & kVertexTangentFrame) ? 1 : 0;
  v.is_skinned = (layout & kVertexSkinned) ? 1 : 0;
  return v;
}

// A plain generator style reads back as byte / 256 with reg -1, a register
// style as reg with phase 0.
Generator generator(uint8_t style, uint8_t byte, int16_t rate_8_8) {
  Generator g;
  g.style = style;
  // Dividing a byte by 256 is exact in a float, so 128 gives 0.5 and survives the round trip
  // unchanged.
  g.phase = style <= kLastPlainStyle ? byte / 256.0f : 0.0f;
  g.reg = style <= kLastPlainStyle ? -1 : byte;
  g.rate = rate_8_8 / 256.0f;
  return g;
}

// Dividing by 255 is not exact, but the reader's results equal this same quotient, so the bits
// agree after a round trip.
std::array<float, 4> colour(int r, int g, int b, int a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

// A model of two levels that touches every field, with values that survive
// the file's fixed-point forms exactly, in the form the reader produces.
Model varied_model() {
  Model m;
  m.version = 0x104;
  m.has_header = 1;
  m.name = "crate_large_01";
  m.mesh_type = 2;
  m.declared_lod_count = 2;
  m.max_radius = -0x00028000;
  // A zero inside the data and a length of five show that the chunk size alone decides how many
  // bytes come back.
  m.info_bytes = {1, 2, 3, 0, 255};

  m.lods.resize(2);
  ModelLod& a = m.lods[0];
  a.type = "HIGH";
  a.threshold = -40;
  a.declared_part_count = 2;
  // With weights, slots and the tangent frame the stride is 80: 40 bytes for the plain vertex, 12
  // + 4 for skinning and 24 for the two tangent vectors.
  a.vertex_flags = 0x40 | 0x14 | 0x100;
  a.vertex_stride = 80;
  for (int i = 0; i < 4; ++i) a.vertices.push_back(vertex(1.5f + i, a.vertex_flags));
  // The last index lies far beyond the four vertices. Writing and reading still succeed, so index
  // values pass through unchecked and 65535 must keep all 16 bits.
  a.indices = {0, 1, 2, 2, 1, 3, 65535};
  // The first level uses the 68-byte strip record and the second the 48-byte one, so both accepted
  // forms go through the round trip.
  a.strip_stride = 68;
  Strip s0{};
  s0.material = 1;
  s0.index_start = 0;
  s0.index_count = 6;
  s0.triangle_count = 2;
  s0.primitive = 0;
  s0.vertex_start = 0;
  s0.vertex_count = 4;
  s0.bounds = {-1, -2, -3, 4, 5, 6.5f};
  s0.bones = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
  s0.bone_count = 16;
  // The copy keeps the material and bounds; the range, primitive and bones change. Its bone list
  // is cleared first so that only two of the sixteen entries are set.
  Strip s1 = s0;
  s1.primitive = 1;
  s1.index_start = 3;
  s1.index_count = 4;
  s1.bone_count = 2;
  s1.bones = {};
  s1.bones[0] = 1;
  s1.bones[1] = 0;
  a.strips = {s0, s1};
  MeshPart root{1, 0, -1, {0, 0, 0}, {1, 2, 3}, {0.5f, 0.5f, 0.5f}, 4.25f};
  // The numbers agree with each other: the parent's position 1, 2, 3 plus the offset 0.125, -1, 2
  // gives 1.125, 1, 5.
  MeshPart child{0, 1, 0, {0.125f, -1, 2}, {1.125f, 1, 5}, {1, 1, 1}, 0.75f};
  a.parts = {root, child};
  a.has_panm = 1;
  a.panm_stride = 68;
  PanmRow row;
  // The top bit is set, which would show a loss of width or sign on the way through the file.
  row.flags = 0x80000003;
  row.parent = 0;
  row.part = 1;
  row.matrix = 2;
  row.matrix_offset = 7;
  row.bind_matrix_index = -1;
  // Only two tracks are set; the others keep their defaults and must come back that way too.
  row.tracks[kTrackRotZ] = {32, 0, 16384, -5, 300};
  row.tracks[kTrackTrans] = {113, 1, -256, 0, 512};
  a.panm = {row};

  ModelLod& b = m.lods[1];
  b.type = "LO";
  b.threshold = 100;
  b.declared_part_count = 1;
  // No layout bits means the plain vertex, whose ten floats make the 40-byte stride below. Stride
  // and flags have to agree or the writer refuses the model.
  b.vertex_flags = 0;
  b.vertex_stride = 40;
  for (int i = 0; i < 3; ++i) b.vertices.push_back(vertex(-2.0f - i, 0));
  b.indices = {0, 1, 2};
  b.strip_stride = 48;
  Strip t{};
  t.index_count = 3;
  t.triangle_count = 1;
  t.vertex_count = 3;
  b.strips = {t};
  b.parts = {MeshPart{1, 0, -1, {}, {}, {}, 2.0f}};
  b.has_panm = 1;  // rows of its own, none of them
  b.panm_stride = 68;

  m.model_panm = a.panm;  // the first PANM of the file
  m.model_panm_stride = 68;

  m.material_stride = 584;
  for (int k = 0; k < 2; ++k) {
    Material& mat = m.materials.emplace_back();
    mat.index = k;
    // The second name is exactly 32 characters long and the first one shorter, so both a full
    // field and a zero-filled one are read back.
    mat.shader = k == 0 ? "VS_PHONGT" : "FF_ST_AB_LUM#UV_and_more_32_char";
    // The second material uses all 24 texture entries, the largest count the writer accepts.
    mat.texture_count = k == 0 ? 2 : 24;
    // Entries past the count are left at their defaults, because the writer stores zeros there and
    // other values would be lost.
    for (size_t t = 0; t < mat.texture_count; ++t)
      mat.textures[t] = {"tex" + std::to_string(t) + (k ? "_name" : ""), uint8_t(t), uint8_t(2 * t),
                         uint8_t(3 * t), uint8_t(255 - t)};
    if (k == 1) mat.textures[23].name = "exactly16chars__";
    mat.matflags = 0x81;
    mat.alphagen = generator(50, 128, -384);
    mat.alphagen.start = -12;
    mat.alphagen.end = 300;
    mat.rgbgen = generator(114, 3, 1);
    mat.rgbgen.colour_one = colour(255, 128, 0, 17);
    mat.rgbgen.colour_two = colour(1, 2, 3, 4);
    // Rates are signed 16-bit numbers in 256ths. This is the largest, about 127.996, and vgen
    // below takes the smallest, -128.
    mat.rgbgen2 = generator(0, 255, 32767);
    mat.rgbgen2.colour_one = colour(9, 99, 199, 255);
    mat.ugen = generator(16, 1, 512);
    mat.ugen.start = -1.5f;
    // This is 32767 / 256, the highest bound the field can hold; the 0.00390625 below is 1 / 256,
    // the smallest step.
    mat.ugen.end = 127.99609375f;
    mat.vgen = generator(117, 0, -32768);
    mat.vgen.start = 0.00390625f;
    mat.reflect = colour(10, 20, 30, 40);
    mat.reflect2 = colour(250, 251, 252, 253);
    mat.emissive = 1;
    mat.emissive2 = 2;
    mat.glass = 3;
    mat.glass2 = 4;
    mat.alphatest = 5;
    mat.extra_a = 6;
    mat.extra_b = 7;
    mat.texanim_frames = 8;
    mat.texanim_type = 1;
    mat.texanim_time = -300;
  }

  Light light;
  light.position = {1, 2, 3};
  light.atten_start = 0.5f;
  light.atten_end = 12.75f;
  light.style = 115;
  light.phase = 1;
  light.rate = 65535;
  light.colour_a = {10, 20, 30, 40};
  light.colour_b = {50, 60, 70, 80};
  light.part = 1;
  light.flags = 0x21;
  light.unknown = 0xEE;
  light.falloff = 45;
  light.direction = {0, -1, 0};
  light.cos_angle = 0.70710677f;
  for (int i = 0; i < 16; ++i) light.view_proj[i] = i * 0.5f - 3;
  // A default light follows the full one, so plain zeros and defaults have to survive as well.
  m.lights = {light, Light{}};

  // The first name is padded and the second fills all 16 characters.
  m.user_points = {UserPoint{{65536, -32768, 7}, {0, 0, -65536}, 1, kUserPointG, "muzzle"},
                   UserPoint{{}, {}, -1, kUserPointS, "sixteen_chars_xx"}};

  CollisionBlock c;
  c.bounds.bbox_min = {-1.5f, -2.25f, 0};
  // The last value is 4 + 1 / 65536, one step of the 16.16 format, and would change if the low bit
  // were lost.
  c.bounds.bbox_max = {1.5f, 2.25f, 4.0000152587890625f};
  // 32767.5 times 65536 still fits a signed 32-bit integer, so it is stored without wrapping.
  c.bounds.radii = {1, 2, 32767.5f};
  c.bounds.tail = {2, 1, 1, 1, 1, 2, 1};
  // Vertices are stored in 256ths as signed 16-bit numbers: these are the lowest value, the
  // highest one and a single step.
  c.verts = {{-128.0f, 127.99609375f, 0.00390625f}, {1, -1, 0.5f}};
  // Normals are stored in steps of 1 / 16384, so 1.0 becomes 16384 and the last component is
  // exactly one step.
  c.normals = {CollisionNormal{{1.0f, -1.0f, 0.00006103515625f}, 4}};
  BulletFace face;
  // A negative corner and a normal index of -1 show that these fields are signed.
  face.corners = {0, 1, -2};
  face.normal_index = -1;
  face.face_words = {65536, -1, 2, 3, 4, 5, 0x7FFFFFFF};
  face.flags = 0xDEADBEEF;
  face.poly_type = 9;
  face.extra = {1, 2, 3};
  c.bullet_faces = {face};
  c.volume_planes = {VolumePlane{-2, {0, 1, -0.5f}, -3.25f}, VolumePlane{7, {-1, 0, 0}, 1024.0f}};
  c.volumes = {CollisionVolume{1, 0x80, {-65536, 0, 1, 65536, 2, 3}, 2}};
  CollisionSection section;
  section.section_word = 0xABCD;
  section.vertex_count = 2;
  section.face_count = 1;
  section.normal_count = 1;
  section.volume_count = 1;
  section.parent = -1;
  section.aux_words = {1, 2, 0xFFFFFFFF};
  section.offset = {1, -2, 3};
  section.box_min = {-4, -5, -6};
  section.box_max = {4, 5, 6};
  section.sphere_center = {7, 8, 9};
  section.sphere_radius = 65536;
  c.sections = {section};
  c.translations = {{0x10000, -0x18000, 3}};
  m.collision = c;

  m.register_stride = 24;
  // The last name has exactly 24 characters, the whole stride, and so has no zero after it.
  m.registers = {"LOD_FRAC", "HELO_ROTOR", "twenty_four_chars_long_x"};
  m.matrix_stride = 64;
  std::array<float, 16> matrix{};
  // Sixteenths are exact in a float, and each entry off the diagonal has its own value, so a
  // transposed matrix would not match.
  for (int i = 0; i < 16; ++i) matrix[i] = i == 0 || i == 5 || i == 10 || i == 15 ? 1.0f : i / 16.0f;
  m.matrices = {matrix, std::array<float, 16>{}, matrix};

  m.occ_vert_stride = 12;
  m.occ_verts = {OccVertex{{1, 2, 3}}, OccVertex{{-1, -2, -3}}, OccVertex{{0.5f, 0, 0}}};
  m.occ_face_stride = 12;
  // The last word has its top bit set and must stay unsigned. The plane number 31 is not checked
  // against the single plane stored below.
  m.occ_faces = {OccFace{{0, 1, 2}, 31, 0x12345678, 0x9ABCDEF0}};
  m.occ_record_stride = 36;
  m.occ_records = {OcclusionRecord{1, 2, 3, 4, {5, 6, 7}, 8.5f, 0.25f, 3, 1, 1}};
  m.occ_plane_stride = 16;
  m.occ_planes = {OccPlane{{0, 0, 1}, -2.5f}};
  return m;
}

// The smallest model the writer accepts, a header and one empty level, in
// the form the reader gives back: written strides and an empty collision
// block.
Model minimal_model() {
  // Tests that change one thing start from here. Any value set must be one the reader would
  // return, or a dump comparison fails for a reason unrelated to the change.
  Model m;
  m.has_header = 1;
  m.version = kDefaultModelVersion;
  m.name = "box";
  ModelLod& lod = m.lods.emplace_back();
  lod.vertex_stride = 40;
  lod.strip_stride = 48;
  lod.has_panm = 1;
  lod.panm_stride = 68;
  m.collision = CollisionBlock{};
  m.material_stride = 584;
  m.register_stride = 24;
  m.matrix_stride = 64;
  m.occ_vert_stride = 12;
  m.occ_plane_stride = 16;
  m.occ_face_stride = 12;
  m.occ_record_stride = 36;
  m.model_panm_stride = 68;
  return m;
}

std::vector<uint8_t> written(const Model& m) {
  std::vector<uint8_t> bytes;
  // EXPECT records a failure but lets the test go on, so the caller may receive an empty vector.
  EXPECT_EQ(write_model(m, &bytes), 0);
  return bytes;
}

Model read_back(const std::vector<uint8_t>& bytes) {
  Model m;
  EXPECT_EQ(read_model_bytes(bytes.data(), bytes.size(), &m), 0);
  return m;
}

// The payload of the first chunk tagged `tag` in the written bytes.
std::vector<uint8_t> payload_of(const std::vector<uint8_t>& bytes, const char (&tag)[5]) {
  // The node belongs to this local file, so the payload is copied out before the function returns.
  ChunkFile file;
  EXPECT_EQ(load_chunk_bytes(bytes.data(), bytes.size(), &file), 0);
  const ChunkNode* node = find_chunk(&file.root, chunk_tag(tag));
  // A missing chunk gives an empty vector. Later reads through at() then throw instead of reading
  // past the end.
  if (node == nullptr || node->payload == nullptr) return {};
  return std::vector<uint8_t>(node->payload, node->payload + node->payload_size);
}

// Values are stored low byte first, so the bytes 04 01 read as 0x0104. at() throws when the
// position is past the end.
uint16_t u16_at(const std::vector<uint8_t>& p, size_t at) { return uint16_t(p.at(at) | p.at(at + 1) << 8); }
// The upper half is widened before the shift, so a value of 0x8000 or more does not run into the
// sign bit of an int.
uint32_t u32_at(const std::vector<uint8_t>& p, size_t at) { return u16_at(p, at) | uint32_t{u16_at(p, at + 2)} << 16; }

// ---------------------------------------------------------------------------

TEST(Writer, RoundTripReproducesEveryField) {
  const Model original = varied_model();
  const std::vector<uint8_t> bytes = written(original);
  const Model back = read_back(bytes);
  // The reread model goes first, so in a failure message the file's content comes before the
  // expected text.
  EXPECT_EQ(dump_model(back), dump_model(original));
  // Writing what was read gives the same bytes again.
  EXPECT_EQ(written(back), bytes);
}

TEST(Writer, FloatsAreCopiedBitForBit) {
  Model m = minimal_model();
  RenderVertex v = vertex(1, 0);
  v.position = {std::numeric_limits<float>::quiet_NaN(), -0.0f, std::numeric_limits<float>::denorm_min()};
  uint32_t nan_payload = 0x7FC12345;
  // The pattern is copied as bytes so that its low bits reach the model intact. A writer that
  // converted the number instead of copying it could change them.
  std::memcpy(&v.normal[0], &nan_payload, 4);
  v.uv0 = {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()};
  m.lods[0].vertices = {v};
  // Only the first element is -0.0; the other fifteen are +0.0, so the sign bit must stay with its
  // own element.
  m.matrices = {std::array<float, 16>{-0.0f}};
  const Model back = read_back(written(m));
  EXPECT_EQ(dump_model(back), dump_model(m));
  EXPECT_EQ(Dump::bits(back.lods[0].vertices[0].normal[0]), nan_payload);
  EXPECT_EQ(Dump::bits(back.matrices[0][0]), 0x80000000u);
}

TEST(Writer, ChunkTreeOrderAndFileHeader) {
  const std::vector<uint8_t> bytes = written(varied_model());
  // The next lines read the first bytes directly, so the test stops here if the file is shorter
  // than its 16 leading bytes: magic, version, root tag and root size.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "3DI3");
  EXPECT_EQ(u32_at(bytes, 4), 0x104u);
  ChunkFile file;
  ASSERT_EQ(load_chunk_bytes(bytes.data(), bytes.size(), &file), 0);
  // Lists the direct children in file order, with a plus sign after each container. The tag's
  // bytes in memory are its four letters, so they can be read as text.
  auto tags = [](const ChunkNode& node) {
    std::string s;
    for (const ChunkNode& child : node.children) {
      s += std::string(reinterpret_cast<const char*>(&child.tag), 4);
      s += child.is_container ? "+ " : " ";
    }
    return s;
  };
  const ChunkNode& root = file.root;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&root.tag), 4), "ROOT");
  EXPECT_TRUE(root.is_container);
  EXPECT_EQ(tags(root), "INFO GHDR USRP CTRL MTRL CDTA+ RDTA+ OCCL+ LGHT MTRX ");
  // The numbers 5, 6 and 7 follow from the root order just checked: CDTA, RDTA and OCCL.
  EXPECT_EQ(tags(root.children[5]), "CMDL CVRT CNRM CFAC BPLN BVOL COBJ CXLT ");
  EXPECT_EQ(tags(root.children[6]), "RLOD+ RLOD+ ");
  EXPECT_EQ(tags(root.children[6].children[0]), "RMDL VERT INDX STRP ROBJ PANM ");
  EXPECT_EQ(tags(root.children[7]), "OVRT OPLN OFAC OOBJ ");
  // The file ends with the root chunk.
  EXPECT_EQ(bytes.size(), 16u + root.size);

  // Table headers carry the written strides.
  const struct {
    char tag[5];
    uint32_t count;
    uint32_t stride;
  } tables[] = {{"USRP", 2, 48}, {"CTRL", 3, 24}, {"MTRL", 2, 584}, {"CVRT", 2, 8},  {"CNRM", 1, 8},
                {"CFAC", 1, 44}, {"BPLN", 2, 12}, {"BVOL", 1, 36},  {"COBJ", 1, 88}, {"CXLT", 1, 12},
                {"INDX", 7, 2},  {"STRP", 2, 68}, {"ROBJ", 2, 52},  {"PANM", 1, 68}, {"OVRT", 3, 12},
                {"OPLN", 1, 16}, {"OFAC", 1, 12}, {"OOBJ", 1, 36},  {"LGHT", 2, 116}, {"MTRX", 3, 64}};
  for (const auto& t : tables) {
    // The search returns the first match, so for INDX, STRP, ROBJ and PANM the expected numbers
    // are those of the first level.
    const ChunkNode* node = find_chunk(&root, chunk_tag(t.tag));
    ASSERT_NE(node, nullptr) << t.tag;
    const std::vector<uint8_t> p(node->payload, node->payload + node->payload_size);
    EXPECT_EQ(u32_at(p, 0), t.count) << t.tag;
    EXPECT_EQ(u32_at(p, 4), t.stride) << t.tag;
    // The payload is an 8-byte header and the records with no padding after them: seven indices
    // give 8 + 7 * 2 = 22 bytes.
    EXPECT_EQ(p.size(), 8u + t.count * t.stride) << t.tag;
  }
  EXPECT_EQ(payload_of(bytes, "GHDR").size(), 28u);
  EXPECT_EQ(payload_of(bytes, "RMDL").size(), 12u);
  EXPECT_EQ(payload_of(bytes, "CMDL").size(), 64u);
  // The vertex chunk has a 12-byte header in place of the usual 8, followed by four vertices of 80
  // bytes.
  EXPECT_EQ(payload_of(bytes, "VERT").size(), 12u + 4 * 80);
}

TEST(Writer, DefaultsForWhatTheModelLacks) {
  Model m = minimal_model();
  m.version = 0;
  m.collision.reset();
  m.lods[0].has_panm = 0;
  // The copy is made while has_panm is 0; the second level gets its flag only after the model's
  // rows are set.
  m.lods.push_back(m.lods[0]);
  PanmRow row;
  row.part = 9;
  row.tracks[kTrackScaleX] = {24, 0, 256, 0, 0};
  // Two rows at model level stand in for the level without its own, so the first level must come
  // back with both.
  m.model_panm = {row, row};
  m.lods[1].has_panm = 1;  // the second level keeps its own (empty) rows
  const std::vector<uint8_t> bytes = written(m);
  // A version of 0 is replaced by the default, while the 7 at the end of this test is written as
  // it is.
  EXPECT_EQ(u32_at(bytes, 4), kDefaultModelVersion);
  // Empty INFO chunk right after the root header.
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "INFO");
  EXPECT_EQ(u32_at(bytes, 20), 0u);
  // The name is zero-filled to 16 bytes.
  const std::vector<uint8_t> header = payload_of(bytes, "GHDR");
  EXPECT_EQ(std::string(header.begin(), header.begin() + 16), std::string("box") + std::string(13, '\0'));

  const Model back = read_back(bytes);
  ASSERT_TRUE(back.collision.has_value());
  // Moving the block into an otherwise empty model limits the comparison to the collision data.
  // The writer stores a block even when the model has none.
  Model empty_block;
  empty_block.collision = CollisionBlock{};
  Model read_block;
  read_block.collision = back.collision;
  EXPECT_EQ(dump_model(read_block), dump_model(empty_block));
  ASSERT_EQ(back.lods.size(), 2u);
  ASSERT_EQ(back.lods[0].panm.size(), 2u);
  EXPECT_EQ(back.lods[0].panm[0].part, 9);
  EXPECT_EQ(back.lods[0].panm[1].tracks[kTrackScaleX].rate, 256);
  EXPECT_TRUE(back.lods[1].panm.empty());
  EXPECT_TRUE(back.info_bytes.empty());

  Model seven = minimal_model();
  seven.version = 7;
  // Only zero counts as missing, so even a small version number is kept.
  EXPECT_EQ(u32_at(written(seven), 4), 7u);
}

TEST(Writer, FixedPointRoundingAndClamping) {
  Model m = minimal_model();
  CollisionBlock c;
  // Scaled by 65536 these are 0.5, -0.5 and about 1.5 less a little, which round to 1, -1 and 1.
  c.bounds.bbox_min = {0.5f / 65536, -0.5f / 65536, 1.4999999f / 65536};
  c.bounds.bbox_max = {40000.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
  c.verts = {{257.0f / 256, -0.5f / 256, 0.49f / 256}, {200.0f, -1.5f / 256, 0}};
  // Scaled by 16384 the first is about -16383.84. Collision normals drop the fraction and give
  // -16383, while the same value in a plane below is rounded to -16384.
  c.normals = {CollisionNormal{{-0.99999f, 0.99999f, 2.0f}, 1}};
  c.volume_planes = {VolumePlane{0, {-0.99999f, 0.5f / 16384, -0.5f / 16384}, -1.5f / 65536}};
  m.collision = c;
  Material mat;
  mat.texture_count = 0;
  mat.alphagen = generator(1, 0, 0);
  mat.alphagen.phase = 2.5f / 256;  // rounds up to 3
  mat.alphagen.rate = 200.0f;       // 51200: only the low 16 bits are kept
  mat.alphagen.start = 3.7f;        // whole values: truncated
  mat.alphagen.end = -3.7f;
  mat.rgbgen = generator(2, 0, 0);
  mat.rgbgen.phase = 1.0f;  // 256 clamps to 255
  // Colours are clamped to 0..1 before scaling, unlike the rates above, which wrap.
  mat.rgbgen.colour_one = {1.5f, -0.2f, 0.5f, 0.25f};
  mat.rgbgen.colour_two = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           1 / 255.0f, 0};
  mat.rgbgen2 = generator(113, 0, 0);
  mat.rgbgen2.reg = 0x105;  // a register style keeps the low 8 bits
  mat.ugen = generator(3, 0, 0);
  mat.ugen.phase = -0.1f;  // clamps to 0
  mat.ugen.start = -0.5f / 256;
  mat.ugen.end = 0.5f / 256;
  m.materials = {mat};
  const std::vector<uint8_t> bytes = written(m);

  const std::vector<uint8_t> cmdl = payload_of(bytes, "CMDL");
  EXPECT_EQ(u32_at(cmdl, 0), 1u);
  EXPECT_EQ(u32_at(cmdl, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(cmdl, 8), 1u);
  EXPECT_EQ(u32_at(cmdl, 12), 40000u * 65536u);  // low 32 bits
  EXPECT_EQ(u32_at(cmdl, 16), 0xFFFF0000u);
  EXPECT_EQ(u32_at(cmdl, 20), 0u);  // NaN

  const std::vector<uint8_t> cvrt = payload_of(bytes, "CVRT");
  // The first record starts after the 8-byte table header, and each takes 8 bytes, so the second
  // vertex begins at 16.
  EXPECT_EQ(u16_at(cvrt, 8), 257u);
  EXPECT_EQ(u16_at(cvrt, 10), 0xFFFFu);  // -0.5/256: halves away from zero
  EXPECT_EQ(u16_at(cvrt, 12), 0u);
  EXPECT_EQ(u16_at(cvrt, 14), 0u);  // padding
  EXPECT_EQ(u16_at(cvrt, 16), uint16_t(51200));
  EXPECT_EQ(u16_at(cvrt, 18), uint16_t(-2));

  const std::vector<uint8_t> cnrm = payload_of(bytes, "CNRM");
  EXPECT_EQ(u16_at(cnrm, 8), uint16_t(-16383));  // truncated
  EXPECT_EQ(u16_at(cnrm, 10), 16383u);
  EXPECT_EQ(u16_at(cnrm, 12), 0x8000u);  // 32768 keeps its low 16 bits
  EXPECT_EQ(u16_at(cnrm, 14), 1u);

  const std::vector<uint8_t> bpln = payload_of(bytes, "BPLN");
  // A plane record holds a 16-bit flag at 8, the normal at 10 to 15 and the distance at 16. The
  // distance is -1.5 steps, which rounds to -2.
  EXPECT_EQ(u16_at(bpln, 10), uint16_t(-16384));  // rounded
  EXPECT_EQ(u16_at(bpln, 12), 1u);
  EXPECT_EQ(u16_at(bpln, 14), 0xFFFFu);
  EXPECT_EQ(u32_at(bpln, 16), 0xFFFFFFFEu);

  const std::vector<uint8_t> mtrl = payload_of(bytes, "MTRL");
  // Offsets inside a record are shifted by the table header of 8 bytes; 516 is where alphagen
  // begins.
  const size_t alpha = 8 + 516;
  EXPECT_EQ(mtrl.at(alpha + 1), 3u);
  EXPECT_EQ(u16_at(mtrl, alpha + 2), 51200u);
  EXPECT_EQ(u16_at(mtrl, alpha + 4), 3u);
  EXPECT_EQ(u16_at(mtrl, alpha + 6), uint16_t(-3));
  const size_t rgb = 8 + 524;
  EXPECT_EQ(mtrl.at(rgb + 1), 255u);
  // Colours are stored blue, green, red, alpha: 0.5 -> 128 (127.5 rounds
  // up), -0.2 -> 0, 1.5 -> 255, 0.25 -> 64; NaN -> 0, infinity -> 255.
  EXPECT_EQ(u32_at(mtrl, rgb + 4), 0x40FF0080u);
  // Low byte first this is blue 1, green 255 from infinity, red 0 from NaN and alpha 0.
  EXPECT_EQ(u32_at(mtrl, rgb + 8), 0x0000FF01u);
  EXPECT_EQ(mtrl.at(8 + 536 + 1), 5u);
  const size_t u = 8 + 548;
  EXPECT_EQ(mtrl.at(u + 1), 0u);
  // Texture coordinate bounds are rounded in 256ths: minus half a step goes to -1 and plus half a
  // step to 1, where alphagen would drop the fraction.
  EXPECT_EQ(u16_at(mtrl, u + 4), 0xFFFFu);
  EXPECT_EQ(u16_at(mtrl, u + 6), 1u);
}

TEST(Writer, TexturesBeyondTheCountAreZeros) {
  Model m = minimal_model();
  Material mat;
  mat.texture_count = 1;
  mat.textures[0].name = "first_name_is_longer_than_16";
  mat.textures[1] = {"ignored", 1, 2, 3, 4};
  m.materials = {mat};
  const std::vector<uint8_t> mtrl = payload_of(written(m), "MTRL");
  // The first entry starts at 36 in the record. Its name is cut to 16 characters with no final
  // zero.
  EXPECT_EQ(std::string(mtrl.begin() + 8 + 36, mtrl.begin() + 8 + 52), "first_name_is_lo");
  // The other 23 entries of 20 bytes make 460 bytes. They must be zero although the model has
  // values in the second one.
  EXPECT_EQ(std::vector<uint8_t>(mtrl.begin() + 8 + 56, mtrl.begin() + 8 + 516), std::vector<uint8_t>(460, 0));
}

TEST(Writer, RefusesModelsItCannotWrite) {
  struct Case {
    const char* what;
    void (*spoil)(Model&);
  };
  // Each entry breaks one rule of a model that is otherwise accepted, so the refusal can only come
  // from that change.
  const Case cases[] = {
      {"no header", [](Model& m) { m.has_header = 0; }},
      {"no level", [](Model& m) { m.lods.clear(); }},
      {"register stride", [](Model& m) { m.register_stride = 20; }},
      {"material stride", [](Model& m) { m.material_stride = 588; }},
      {"matrix stride", [](Model& m) { m.matrix_stride = 48; }},
      {"strip stride 0", [](Model& m) { m.lods[1].strip_stride = 0; }},
      {"strip stride 72", [](Model& m) { m.lods[0].strip_stride = 72; }},
      {"level panm stride", [](Model& m) { m.lods[0].panm_stride = 64; }},
      {"standing-in panm stride",
       [](Model& m) {
         // The level has no rows of its own and the model has none either, yet the stride of 72 is
         // still refused, because the model's table would stand in for the level's.
         m.lods[1].has_panm = 0;
         m.model_panm.clear();
         m.model_panm_stride = 72;
       }},
      {"occ vertex stride", [](Model& m) { m.occ_vert_stride = 16; }},
      {"occ plane stride", [](Model& m) { m.occ_plane_stride = 12; }},
      {"occ face stride", [](Model& m) { m.occ_face_stride = 8; }},
      {"occ record stride", [](Model& m) { m.occ_record_stride = 40; }},
      {"vertex stride", [](Model& m) { m.lods[1].vertex_stride = 56; }},
      {"vertex layout", [](Model& m) { m.lods[1].vertex_flags = 0x10; }},
      {"25 textures", [](Model& m) { m.materials[1].texture_count = 25; }},
  };
  for (const Case& c : cases) {
    Model m = varied_model();
    c.spoil(m);
    // Old content in the output shows that a refusal empties it, so a caller cannot mistake it for
    // a written file.
    std::vector<uint8_t> bytes = {1, 2, 3};
    EXPECT_EQ(write_model(m, &bytes), -1) << c.what;
    EXPECT_TRUE(bytes.empty()) << c.what;
  }
  // Zero strides are accepted where the written stride is implied, and a
  // model_panm stride does not matter when every level has its own rows.
  Model zeros = varied_model();
  // Zero means that the stride is not stated, and the bytes must equal those written with the
  // strides filled in. A strip stride of 0 is refused above, because two record sizes are possible
  // there.
  zeros.register_stride = zeros.material_stride = zeros.matrix_stride = 0;
  zeros.occ_vert_stride = zeros.occ_plane_stride = zeros.occ_face_stride = zeros.occ_record_stride = 0;
  zeros.lods[0].panm_stride = 0;
  zeros.model_panm_stride = 72;
  EXPECT_EQ(written(zeros), written(varied_model()));
  // A null output pointer gives 22, distinct from the -1 used for models that cannot be written.
  EXPECT_EQ(write_model(zeros, nullptr), 22);
}

TEST(Writer, RootPayloadLimit) {
  Model m = minimal_model();
  const size_t base = written(m).size();  // INFO is empty
  // base - 16 is the root payload with an empty INFO chunk. INFO grows byte for byte without
  // padding, so this fills the root to exactly its limit.
  m.info_bytes.assign(kMaxChunkPayload - (base - 16), 0xAB);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(write_model(m, &bytes), 0);
  EXPECT_EQ(bytes.size(), 16u + kMaxChunkPayload);
  // The size word also carries the container flag, so the limit leaves that bit free.
  EXPECT_EQ(u32_at(bytes, 12), kMaxChunkPayload | kChunkContainerFlag);
  // One byte more passes the limit; the output, full from the successful call, must be emptied.
  m.info_bytes.push_back(0);
  EXPECT_EQ(write_model(m, &bytes), -1);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace t3di::test
