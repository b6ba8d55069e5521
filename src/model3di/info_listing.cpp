// The listing of the info command, built into one string.
//
// Runs of the flat tables (occlusion vertices, planes and faces; collision
// volumes, volume planes and bullet faces) are walked with cursors that
// continue from one owner to the next, each stopping at its table's end, so
// counts that do not add up never read outside a table.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdint>

#include "cli/catalog.h"
#include "model3di/info_command.h"

namespace t3di {

namespace {

// Formats a model as text by appending to a string that the caller owns, without changing the
// model. The entry point at the end calls one helper per kind of data, in the order of the printed
// listing, and passes the mode down so that each helper decides how much detail to add. Nearly all
// text goes through one printf-style function; vertex lines have a faster route with that function
// as fallback. The winding check only computes a number, which is printed on each level's summary
// line.
constexpr int kModeVerbose = 1;
constexpr int kModePlanes = 2;
constexpr int kModeVerts = 3;

// Must agree with the constant of the same name in the chunk reader and with the length of the
// bones array, because the loops below use it as their upper bound.
constexpr size_t kMaxStripBones = 16;

// Declared apart from its definition because GCC does not accept the format attribute on a
// function definition. It makes the compiler check the arguments against the format string.
void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends printf-formatted text to *out.
void appendf(std::string* out, const char* format, ...) {
  // Short lines are formatted once on the stack; only a longer one needs a second pass straight
  // into the string.
  char line[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf consumes args, so the second pass needs its own copy, taken before that
  // call.
  va_copy(again, args);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The returned length leaves out the terminating NUL, so 255 characters still fit in this buffer
  // and 256 do not. A negative result means a formatting error and appends nothing.
  if (length >= 0 && static_cast<size_t>(length) < sizeof line) {
    out->append(line, static_cast<size_t>(length));
  } else if (length >= 0) {
    const size_t at = out->size();
    // Makes room for the NUL that vsnprintf writes, then the last resize drops it. A 300-character
    // line grows the string by 301 and trims it back to 300.
    out->resize(at + static_cast<size_t>(length) + 1);
    std::vsnprintf(out->data() + at, static_cast<size_t>(length) + 1, format, again);
    out->resize(at + static_cast<size_t>(length));
  }
  va_end(again);
}

// A model-frame vector (x, y, z) in the mission frame: (z, -x, y).
std::array<double, 3> mission(const std::array<float, 3>& v) {
  // For example (1, 2, 3) becomes (3, -1, 2). An x of zero turns into negative zero, which printf
  // shows as -0.000.
  return {static_cast<double>(v[2]), static_cast<double>(-v[0]), static_cast<double>(v[1])};
}

// Dividing by a double keeps the fraction: 98304 gives 1.5.
double from_16_16(int32_t v) { return v / 65536.0; }

// A float that holds a whole number, as an int; NaN gives 0, values beyond
// the int range are clamped.
int whole(float v) {
  // NaN is the one value that differs from itself. It must be caught first, since it would fail
  // both range tests and reach the cast, which is undefined for it.
  if (!(v == v)) return 0;
  if (v <= -2147483648.0f) return INT32_MIN;
  // INT32_MAX has no exact float, so the test is against 2^31. The largest float below that is
  // 2147483520, which fits an int. Fractions are cut toward zero by the cast.
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int>(v);
}

// A count stored as a signed value: negative counts own nothing.
size_t owned_count(int32_t count) { return count > 0 ? static_cast<size_t>(count) : 0; }

// Advances *cursor over up to `count` entries of a table of `size` entries
// and returns the first one taken; the walk stops at the table's end.
size_t take_run(size_t* cursor, size_t count, size_t size) {
  // Afterwards the run is the range from the returned index up to *cursor. With size 10, cursor 8
  // and count 5, it returns 8 and moves the cursor to 10; the next call returns 10 and its run is
  // empty. Taking the minimum with size - first, rather than adding count to the cursor, avoids
  // overflow.
  const size_t first = std::min(*cursor, size);
  *cursor = first + std::min(count, size - first);
  return first;
}

// ---------------------------------------------------------------------------
// Levels of detail.

void append_parts(const ModelLod& lod, std::string* out) {
  for (size_t i = 0; i < lod.parts.size(); ++i) {
    const MeshPart& p = lod.parts[i];
    appendf(out, "    part %2zu parent %2d  strips %d+%d  abs(model) %.5f %.5f %.5f  radius %.3f\n", i, p.parent,
            static_cast<int>(p.opaque_strip_count), static_cast<int>(p.alpha_strip_count), p.abs_position[0],
            p.abs_position[1], p.abs_position[2], p.sphere_radius);
  }
}

// "vert lod %zu part %zu strip %zu bone %d  %.5f %.5f %.5f\n". A --verts
// listing has a line per vertex of every strip, so these lines are put
// together with to_chars, which writes the bytes printf writes (C locale,
// the same precision) at a fraction of the cost.
void append_vert_line(size_t level, size_t part, size_t strip, int bone, const std::array<double, 3>& position,
                      std::string* out) {
  char line[256];  // three %.5f values of a float take at most 3 * 48 bytes
  char* at = line;
  char* const end = line + sizeof line;
  // Stays true while every conversion had room. One failure is enough to drop the buffer and
  // format the line again.
  bool fits = true;
  auto text = [&](const char* s) {
    while (*s != '\0' && at < end) *at++ = *s++;
  };
  auto number = [&](auto value) {
    const std::to_chars_result r = std::to_chars(at, end, value);
    // When the space runs out, to_chars returns the end pointer with an error, so later text calls
    // write nothing and the buffer is not overrun.
    fits = fits && r.ec == std::errc();
    at = r.ptr;
  };
  text("vert lod ");
  number(level);
  text(" part ");
  number(part);
  text(" strip ");
  number(strip);
  text(" bone ");
  number(bone);
  // Together with the space that the loop puts before each coordinate, this gives the two spaces
  // of the printf format. Both versions of the line must stay identical.
  text(" ");
  for (double v : position) {
    text(" ");
    // Fixed notation with precision 5 matches %.5f.
    const std::to_chars_result r = std::to_chars(at, end, v, std::chars_format::fixed, 5);
    fits = fits && r.ec == std::errc();
    at = r.ptr;
  }
  text("\n");
  // The text helper stops silently at the end of the buffer, so a full buffer may mean a cut line
  // and is treated as not fitting. With 64-bit sizes the longest line is 242 characters: 20 digits
  // for each of three indices, 11 for the bone and 46 for each coordinate.
  if (fits && at < end) {
    out->append(line, static_cast<size_t>(at - line));
  } else {
    appendf(out, "vert lod %zu part %zu strip %zu bone %d  %.5f %.5f %.5f\n", level, part, strip, bone, position[0],
            position[1], position[2]);
  }
}

// Every vertex of each part's strips. A window that runs past the pool
// stops at the pool's end.
void append_vertices(size_t level, const ModelLod& lod, std::string* out) {
  // Index into the level's strips that carries on from part to part. If part 0 has 2+1 strips and
  // part 1 has 1+0, part 0 takes strips 0 to 2 and part 1 takes strip 3.
  size_t k = 0;
  for (size_t j = 0; j < lod.parts.size(); ++j) {
    // Widened before adding, so two large 32-bit counts cannot wrap to a small run.
    const uint64_t run = uint64_t{lod.parts[j].opaque_strip_count} + lod.parts[j].alpha_strip_count;
    for (uint64_t r = 0; r < run && k < lod.strips.size(); ++r, ++k) {
      const Strip& strip = lod.strips[k];
      const size_t bones = std::min<size_t>(strip.bone_count, kMaxStripBones);
      // The sum is taken in 64 bits so it cannot wrap. A window that starts beyond the pool gets
      // an end below its start, and the loop does not run.
      const uint64_t end = std::min<uint64_t>(uint64_t{strip.vertex_start} + strip.vertex_count, lod.vertices.size());
      for (uint64_t v = strip.vertex_start; v < end; ++v) {
        const RenderVertex& vertex = lod.vertices[v];
        const uint8_t slot = vertex.bone_slots[0];
        // Only the first bone slot is used, and it indexes the strip's own bone table. With bones
        // 5 and 9, slot 1 prints 9 while slot 2 is out of range and prints the part index. A strip
        // without bones prints the part index for all its vertices.
        const int bone = slot < bones ? strip.bones[slot] : static_cast<int>(j);
        append_vert_line(level, j, k, bone, mission(vertex.position), out);
      }
    }
  }
}

void append_strips(const ModelLod& lod, std::string* out) {
  for (size_t j = 0; j < lod.strips.size(); ++j) {
    const Strip& s = lod.strips[j];
    // Unsigned fields are cast to int for printing, so a material of 0xffffffff shows as -1. The
    // bone count is printed as stored, even if the list after it is clamped.
    appendf(out, "    strip %zu mat %d strip %d idx %d+%u verts %d+%d bones[%d]", j, static_cast<int>(s.material),
            static_cast<int>(s.primitive), static_cast<int>(s.index_start), static_cast<unsigned>(s.index_count),
            static_cast<int>(s.vertex_start), static_cast<int>(s.vertex_count), static_cast<int>(s.bone_count));
    const size_t bones = std::min<size_t>(s.bone_count, kMaxStripBones);
    for (size_t b = 0; b < bones; ++b) appendf(out, " %u", static_cast<unsigned>(s.bones[b]));
    out->push_back('\n');
  }
  for (size_t j = 0; j < lod.parts.size(); ++j) {
    const MeshPart& p = lod.parts[j];
    appendf(out, "    robj %zu center %.3f %.3f %.3f rel %.3f %.3f %.3f\n", j, p.sphere_center[0], p.sphere_center[1],
            p.sphere_center[2], p.rel_offset[0], p.rel_offset[1], p.rel_offset[2]);
  }
}

void append_panm(const Model& model, const ModelLod& lod, std::string* out) {
  // The names must follow the order in which the tracks lie in the record, and there must be one
  // for each track; a missing entry would hand a null pointer to %s.
  static const char* const kTrackNames[kPanmTrackCount] = {"rotx", "roty", "rotz", "scalex", "scaley", "scalez",
                                                           "trans"};
  for (const PanmRow& row : lod.panm) {
    appendf(out, "    panm part %u parent %u flags 0x%08x  matrix %u offset %u bind %d\n", unsigned{row.part},
            unsigned{row.parent}, row.flags, unsigned{row.matrix}, unsigned{row.matrix_offset},
            row.bind_matrix_index);
    for (size_t t = 0; t < kPanmTrackCount; ++t) {
      const PanmTrack& track = row.tracks[t];
      // A track with all fields zero is left out, so a row may print its head line alone.
      if (track.style == 0 && track.param == 0 && track.rate == 0 && track.start == 0 && track.end == 0) continue;
      const char* label = style_label(track.style);
      // The parameter is used as a register index only for register styles and only inside the
      // table; otherwise the number is printed without a name.
      const bool names_register = is_register_style(track.style) && track.param < model.registers.size();
      appendf(out, "        %-6s style %3u (%s) param %u%s%s rate %d start %d end %d\n", kTrackNames[t],
              unsigned{track.style}, label != nullptr ? label : "?", unsigned{track.param},
              names_register ? " reg " : "", names_register ? model.registers[track.param].c_str() : "", track.rate,
              track.start, track.end);
    }
  }
}

void append_lod(const Model& model, size_t level, int mode, std::string* out) {
  const ModelLod& lod = model.lods[level];
  // Adds up the counts stored in the strips, not a number worked out from the indices, so it can
  // differ from what the winding check visits.
  size_t triangles = 0;
  for (const Strip& s : lod.strips) triangles += s.triangle_count;
  appendf(out,
          "lod %zu  type %s  threshold %d  parts %zu  strips %zu  verts %u  tris %zu  vflags 0x%x  panm %zu  "
          "ccw-vs-normal %.1f%%\n",
          level, lod.type.c_str(), lod.threshold, lod.parts.size(), lod.strips.size(),
          static_cast<unsigned>(lod.vertices.size()), triangles, lod.vertex_flags, lod.panm.size(),
          ccw_vs_normal_percent(lod));
  // Mode 0 details only the first level; higher modes detail each one.
  const bool detailed = mode != 0 || level == 0;
  if (detailed) append_parts(lod, out);
  // Equality is enough because 3 is the highest mode. The vertex lines come between the parts and
  // the strips.
  if (mode == kModeVerts) append_vertices(level, lod, out);
  if (mode >= kModePlanes) append_strips(lod, out);
  if (detailed) append_panm(model, lod, out);
}

// ---------------------------------------------------------------------------
// Materials, registers, matrices, user points and lights.

void append_materials(const Model& model, std::string* out) {
  for (size_t m = 0; m < model.materials.size(); ++m) {
    const Material& mat = model.materials[m];
    appendf(out, "material %u  shader %s  flags 0x%02x  alpha_test %u  glass %u  emissive %u",
            static_cast<unsigned>(m), mat.shader.c_str(), unsigned{mat.matflags}, unsigned{mat.alphatest},
            unsigned{mat.glass}, unsigned{mat.emissive});
    // The stored count may exceed the texture array, so it is clamped. The slots continue the
    // material's line, which is closed after the loop.
    const size_t textures = std::min<size_t>(mat.texture_count, kMaxMaterialTextures);
    for (size_t t = 0; t < textures; ++t) {
      const TextureSlot& slot = mat.textures[t];
      appendf(out, "  [%s slot %u type %u flags %u]", slot.name.c_str(), unsigned{slot.slot}, unsigned{slot.type},
              unsigned{slot.flags});
    }
    out->push_back('\n');
    if (mat.rgbgen.style != 0)
      appendf(out, "    rgbgen style %u reg %d rate %.3f\n", unsigned{mat.rgbgen.style}, mat.rgbgen.reg,
              mat.rgbgen.rate);
    // The start and end are floats, so they go through whole() to match %d; passing a float there
    // would be undefined. A generator with style 0 prints no line.
    if (mat.alphagen.style != 0)
      appendf(out, "    alphagen style %u reg %d rate %.3f start %d end %d\n", unsigned{mat.alphagen.style},
              mat.alphagen.reg, mat.alphagen.rate, whole(mat.alphagen.start), whole(mat.alphagen.end));
    // One line covers both directions, so it also appears when just one is set, with 0 for the
    // other.
    if (mat.ugen.style != 0 || mat.vgen.style != 0)
      appendf(out, "    uvgen u %u v %u\n", unsigned{mat.ugen.style}, unsigned{mat.vgen.style});
  }
}

void append_matrices(const Model& model, std::string* out) {
  for (size_t i = 0; i < model.matrices.size(); ++i) {
    const std::array<float, 16>& m = model.matrices[i];
    // Elements are printed in storage order, four to a group, without transposing.
    appendf(out,
            "    mtrx %u  %.3f %.3f %.3f %.3f | %.3f %.3f %.3f %.3f | %.3f %.3f %.3f %.3f | %.3f %.3f %.3f %.3f\n",
            static_cast<unsigned>(i), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12],
            m[13], m[14], m[15]);
  }
}

void append_user_points(const Model& model, std::string* out) {
  for (const UserPoint& u : model.user_points) {
    // The width pads short names to 15 characters but does not cut longer ones. Position and
    // direction are both 16.16 values.
    appendf(out, "userpoint %-15s  type %d  part %d  pos(mission) %.3f %.3f %.3f  dir %.3f %.3f %.3f\n",
            u.name.c_str(), u.type, u.part, from_16_16(u.position[0]), from_16_16(u.position[1]),
            from_16_16(u.position[2]), from_16_16(u.direction[0]), from_16_16(u.direction[1]),
            from_16_16(u.direction[2]));
  }
}

void append_lights(const Model& model, int mode, std::string* out) {
  for (size_t n = 0; n < model.lights.size(); ++n) {
    const Light& l = model.lights[n];
    const std::array<double, 3> pos = mission(l.position);
    // Colours are stored blue, green, red.
    appendf(out,
            "light %zu  style %u  part %u  atten %.2f..%.2f  phase %u rate %u  rgb %u %u %u -> %u %u %u  flags 0x%x  "
            "pos(mission) %.3f %.3f %.3f\n",
            n, unsigned{l.style}, unsigned{l.part}, l.atten_start, l.atten_end, unsigned{l.phase}, unsigned{l.rate},
            unsigned{l.colour_a[2]}, unsigned{l.colour_a[1]}, unsigned{l.colour_a[0]}, unsigned{l.colour_b[2]},
            unsigned{l.colour_b[1]}, unsigned{l.colour_b[0]}, unsigned{l.flags}, pos[0], pos[1], pos[2]);
    // Mode 0 keeps one line per light.
    if (mode == 0) continue;
    const std::array<double, 3> dir = mission(l.direction);
    // The matrix is printed as stored, while the direction on the same line is converted to the
    // mission frame.
    const std::array<float, 16>& m = l.view_proj;
    appendf(out,
            "    dir(mission) %.4f %.4f %.4f  cos %.4f  falloff %u  unknown %u  view_proj %g %g %g %g | %g %g %g %g | "
            "%g %g %g %g | %g %g %g %g\n",
            dir[0], dir[1], dir[2], l.cos_angle, unsigned{l.falloff}, unsigned{l.unknown}, m[0], m[1], m[2], m[3], m[4],
            m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
  }
}

// ---------------------------------------------------------------------------
// Occlusion and collision.

void append_occlusion(const Model& model, int mode, std::string* out) {
  const bool listed = mode >= kModePlanes;
  // The records hold counts but no start offsets, so each table needs a cursor that lives across
  // the whole loop. Records with 8 and then 4 vertices own entries 0 to 7 and 8 to 11.
  size_t vert_cursor = 0;
  size_t plane_cursor = 0;
  size_t face_cursor = 0;
  for (size_t n = 0; n < model.occ_records.size(); ++n) {
    const OcclusionRecord& r = model.occ_records[n];
    const std::array<double, 3> centre = mission(r.center);
    appendf(out,
            "occl %zu  type %u  sections %u -> %u  verts %d planes %d faces %d  centre(mission) %.3f %.3f %.3f  "
            "r %.3f  slot priority %g\n",
            n, unsigned{r.type}, unsigned{r.section}, unsigned{r.connecting}, r.vert_count, r.plane_count,
            r.face_count, centre[0], centre[1], centre[2], r.radius, r.slot_priority);

    // The line above shows the counts as stored; the runs taken here may be shorter if a table
    // ends early. After each call the cursor marks the end of this record's run and so bounds the
    // loops below.
    const size_t first_vert = take_run(&vert_cursor, owned_count(r.vert_count), model.occ_verts.size());
    const size_t first_plane = take_run(&plane_cursor, owned_count(r.plane_count), model.occ_planes.size());
    const size_t first_face = take_run(&face_cursor, owned_count(r.face_count), model.occ_faces.size());
    if (!listed) continue;
    for (size_t i = first_vert; i < vert_cursor; ++i) {
      const std::array<double, 3> v = mission(model.occ_verts[i].position);
      // Entries are numbered from the start of the record's own run, not by their place in the
      // table.
      appendf(out, "    ov %d  %.4f %.4f %.4f\n", static_cast<int>(i - first_vert), v[0], v[1], v[2]);
    }
    for (size_t i = first_plane; i < plane_cursor; ++i) {
      const OccPlane& p = model.occ_planes[i];
      // Changing axes only swaps and negates components about the same origin, so the plane
      // distance stays valid and is printed unchanged.
      const std::array<double, 3> normal = mission(p.normal);
      appendf(out, "    op %d  n %.4f %.4f %.4f  d %.4f\n", static_cast<int>(i - first_plane), normal[0], normal[1],
              normal[2], p.d);
    }
    for (size_t i = first_face; i < face_cursor; ++i) {
      const OccFace& f = model.occ_faces[i];
      appendf(out, "    of %d  %u %u %u  plane %u  edges 0x%08x 0x%08x\n", static_cast<int>(i - first_face),
              unsigned{f.corners[0]}, unsigned{f.corners[1]}, unsigned{f.corners[2]}, unsigned{f.plane}, f.edges_a,
              f.edges_b);
    }
  }
}

void append_collision_sections(const CollisionBlock& block, int mode, std::string* out) {
  const CollisionBounds& b = block.bounds;
  // The box is printed directly, unlike the section and volume fields below, which are 16.16
  // integers and need scaling.
  appendf(out,
          "collision  objects %zu  verts %zu  faces %zu  volumes %zu  bbox(mission) %.2f %.2f %.2f .. %.2f %.2f %.2f\n",
          block.sections.size(), block.verts.size(), block.bullet_faces.size(), block.volumes.size(), b.bbox_min[0],
          b.bbox_min[1], b.bbox_min[2], b.bbox_max[0], b.bbox_max[1], b.bbox_max[2]);
  for (size_t i = 0; i < block.sections.size(); ++i) {
    const CollisionSection& s = block.sections[i];
    appendf(out, "    cobj %zu parent %d  verts %d faces %d volumes %d", i, s.parent, s.vertex_count, s.face_count,
            s.volume_count);
    // Adds to the same line, so the newline is written afterwards for every mode.
    if (mode != 0) {
      appendf(out, "  offset %.3f %.3f %.3f  sphere %.3f %.3f %.3f r %.3f", from_16_16(s.offset[0]),
              from_16_16(s.offset[1]), from_16_16(s.offset[2]), from_16_16(s.sphere_center[0]),
              from_16_16(s.sphere_center[1]), from_16_16(s.sphere_center[2]), from_16_16(s.sphere_radius));
    }
    out->push_back('\n');
  }
}

// Each section's volumes with their planes, then its faces counted by
// surface.
void append_collision_volumes(const CollisionBlock& block, int mode, std::string* out) {
  // None of these cursors is reset between sections. Planes are owned by volumes rather than
  // sections, so their cursor runs on through all volumes: with 6 and then 4 planes, the second
  // volume gets entries 6 to 9.
  size_t volume_cursor = 0;
  size_t plane_cursor = 0;
  size_t face_cursor = 0;
  for (size_t b = 0; b < block.sections.size(); ++b) {
    const CollisionSection& section = block.sections[b];
    const size_t first_volume = take_run(&volume_cursor, owned_count(section.volume_count), block.volumes.size());
    for (size_t v = first_volume; v < volume_cursor; ++v) {
      const CollisionVolume& vol = block.volumes[v];
      // The volume number is its index in the whole table. If section 0 owns two volumes, the
      // first one of section 1 is printed as volume 2.
      appendf(out, "    cobj %zu volume %zu type %d flags 0x%x planes %2d  box %.2f %.2f %.2f .. %.2f %.2f %.2f\n", b,
              v, vol.type, vol.flags, vol.plane_count, from_16_16(vol.box[0]), from_16_16(vol.box[1]),
              from_16_16(vol.box[2]), from_16_16(vol.box[3]), from_16_16(vol.box[4]), from_16_16(vol.box[5]));
      const size_t first_plane = take_run(&plane_cursor, owned_count(vol.plane_count), block.volume_planes.size());
      if (mode < kModePlanes) continue;
      for (size_t p = first_plane; p < plane_cursor; ++p) {
        const VolumePlane& plane = block.volume_planes[p];
        appendf(out, "        plane flags %d  n %.3f %.3f %.3f  d %.3f\n", plane.flags, plane.normal[0],
                plane.normal[1], plane.normal[2], plane.d);
      }
    }

    const size_t first_face = take_run(&face_cursor, owned_count(section.face_count), block.bullet_faces.size());
    // Starts at zero for each section. Walking it by index prints the surfaces in rising order
    // whatever the order of the faces: types 7, 3, 3 give "3 x2" and then "7 x1", and types with
    // no faces are skipped.
    std::array<int, 256> per_type{};
    for (size_t f = first_face; f < face_cursor; ++f) ++per_type[block.bullet_faces[f].poly_type];
    for (size_t type = 0; type < per_type.size(); ++type) {
      if (per_type[type] != 0)
        appendf(out, "    cobj %zu faces poly_type %d x%d\n", b, static_cast<int>(type), per_type[type]);
    }
  }
}

}  // namespace

double ccw_vs_normal_percent(const ModelLod& lod) {
  // Counts the triangles that gave a usable sign; skipped ones enter neither number, so they do
  // not pull the percentage down.
  uint64_t counted = 0;
  uint64_t ccw = 0;
  const size_t index_total = lod.indices.size();
  const size_t vertex_total = lod.vertices.size();
  for (const Strip& s : lod.strips) {
    if (s.primitive != 0 || s.index_count <= 2) continue;
    // Steps by whole triangles and ignores one or two leftover indices: with 7 indices the
    // triangles start at 0 and 3, and index 6 is unused.
    for (uint32_t p = 0; p + 2 < s.index_count; p += 3) {
      const RenderVertex* corner[3] = {};
      bool valid = true;
      for (uint32_t c = 0; c < 3 && valid; ++c) {
        // Both this sum and the vertex sum below are 64-bit, so a large start value cannot wrap
        // round to an index that looks valid.
        const uint64_t position = uint64_t{s.index_start} + p + c;
        valid = position < index_total;
        if (!valid) break;
        const uint64_t vertex = uint64_t{s.vertex_start} + lod.indices[position];
        valid = vertex < vertex_total;
        if (valid) corner[c] = &lod.vertices[vertex];
      }
      // From here all three corner pointers are set; a single bad corner drops the whole triangle.
      if (!valid) continue;
      const std::array<float, 3>& p0 = corner[0]->position;
      const std::array<float, 3>& p1 = corner[1]->position;
      const std::array<float, 3>& p2 = corner[2]->position;
      const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      // The cross product is left at its raw length because only the sign of the dot product
      // matters. Corners (0,0,0), (1,0,0) and (0,1,0) give (0,0,1); with corner normals of (0,0,1)
      // the sum is (0,0,3), the dot product 3, and the triangle counts as counter-clockwise.
      const float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
      float normal_sum[3];
      for (int i = 0; i < 3; ++i)
        normal_sum[i] = corner[0]->normal[i] + corner[1]->normal[i] + corner[2]->normal[i];
      const float dot = face[0] * normal_sum[0] + face[1] * normal_sum[1] + face[2] * normal_sum[2];
      // A triangle with no area has a zero face vector and lands here, as it has no winding to
      // compare.
      if (dot == 0) continue;  // a NaN product is counted
      ++counted;
      if (dot > 0) ++ccw;
    }
  }
  // The zero case avoids 0/0, which would print as NaN. Three matches out of four give 75.0.
  return counted == 0 ? 0.0 : static_cast<double>(ccw) * 100.0 / static_cast<double>(counted);
}

void append_model_info(const Model& model, int mode, std::string* out) {
  // The radius is held as a 16.16 integer, so it is scaled before printing.
  appendf(out, "model %s  mesh_type %d  lods %zu  max_radius %.3f\n", model.name.c_str(),
          static_cast<int>(model.mesh_type), model.lods.size(), from_16_16(model.max_radius));
  for (size_t level = 0; level < model.lods.size(); ++level) append_lod(model, level, mode, out);
  append_materials(model, out);
  for (size_t i = 0; i < model.registers.size(); ++i)
    appendf(out, "register %u  %s\n", static_cast<unsigned>(i), model.registers[i].c_str());
  // Printed in every mode, so the counts are there even when the matrices themselves are not
  // listed.
  appendf(out, "mtrx %u  occl objects %zu  lights %zu\n", static_cast<unsigned>(model.matrices.size()),
          model.occ_records.size(), model.lights.size());
  if (mode >= kModePlanes) append_matrices(model, out);
  append_user_points(model, out);
  append_lights(model, mode, out);
  append_occlusion(model, mode, out);
  // A model may have no collision block; its part of the listing is then left out entirely.
  if (model.collision) {
    append_collision_sections(*model.collision, mode, out);
    // Volumes start at mode 1, and the mode is passed on because their planes wait for mode 2.
    if (mode >= kModeVerbose) append_collision_volumes(*model.collision, mode, out);
  }
}

}  // namespace t3di
