// User points, lights, collision sections and occlusion records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/console.h"
#include "scenebuild/collision_compile.h"
#include "scenebuild/fixed_point.h"
#include "scenebuild/scene_records.h"

namespace t3di {
namespace {

// Reads user points, lights, collision sections and occlusion records into the scene. A point or a
// light is finished in one line, while a cobj opens a section that later sphere, vertex, face and
// volume lines extend. A cvmesh or an occ instead gathers its vertices and faces in a draft on the
// parser, because it is compiled as a whole by close_cvmesh or close_open_occluder. Faces name
// vertices by index, so the vertices have to come first. As a rule a handler stores its values
// only after the line has passed its checks.
constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;

bool read_int32(FieldLine& line, int64_t& out) { return read_int_in(line, kInt32Min, kInt32Max, out); }

// Null until the first cobj. The pointer must not be kept across another cobj, which may move the
// list.
SceneSection* open_section(SceneParser& p) {
  if (p.open_section < 0) return nullptr;
  return &p.scene.sections[static_cast<size_t>(p.open_section)];
}

// Reads three indices that must each be below `count`.
bool read_corners(FieldLine& line, size_t count, int64_t (&corner)[3]) {
  // A count of 0 fails on the first corner, so a face cannot precede its vertices. Repeated
  // corners pass here.
  for (int64_t& c : corner) {
    if (!read_int(line, c) || c < 0 || static_cast<uint64_t>(c) >= count) return false;
  }
  return true;
}

// A light direction component in model axes: a negative zero becomes +0.
float direction_component(double x) {
  const float f = static_cast<float>(x);
  // Since -0 equals 0, both come out as +0. A light without spot fields has the mission direction
  // (0, 0, -1), which would otherwise become (-0, -1, 0) in model axes.
  return f == 0.0f ? 0.0f : f;
}

}  // namespace

bool handle_userpoint(SceneParser& p) {
  const char* usage = "userpoint needs name x y z dx dy dz part [type]";
  if (!read_text(p.line, p.text)) return p.fail(usage);
  if (p.text.size() > 15) return p.fail("user point name '" + p.text + "' exceeds 15 characters");
  double values[6];
  int64_t part = 0;
  if (!read_reals(p.line, 6, values) || !read_int32(p.line, part)) return p.fail(usage);
  int64_t type = kUserPointG;
  if (has_more(p.line) && !read_int32(p.line, type)) return p.fail("userpoint's type is a whole number (71 G, 83 S)");
  if (!p.at_end()) return false;
  UserPoint& point = p.scene.user_points.emplace_back();
  for (size_t k = 0; k < 3; ++k) {
    // Both vectors keep the axis order of the line; the swap and negation that lights get are not
    // applied here.
    point.position[k] = fixed_16_16(values[k]);
    point.direction[k] = fixed_16_16(values[3 + k]);
  }
  point.part = static_cast<int32_t>(part);
  point.type = static_cast<int32_t>(type);
  point.name = p.text;
  return true;
}

bool handle_light(SceneParser& p) {
  int64_t part = 0, style = 0;
  double position[3], atten[2], rate = 0, phase = 0;
  if (!read_int_in(p.line, 0, 255, part) || !read_reals(p.line, 3, position) || !read_reals(p.line, 2, atten) ||
      !read_int_in(p.line, 0, 255, style) || !p.real(rate) || !p.real(phase)) {
    return p.fail(
        "light needs part x y z atten_start atten_end style rate phase|reg r g b r g b flags (part and style bytes)");
  }
  int64_t colours[6] = {};
  for (int64_t& value : colours) {
    if (!read_int_in(p.line, 0, 255, value)) return p.fail("light's colours are bytes (0..255)");
  }
  int64_t flags = 0;
  if (!read_int_in(p.line, 0, 255, flags)) return p.fail("light's flags are a byte");
  double spot[4] = {0, 0, -1, 0};  // dx dy dz falloff
  const bool has_spot = has_more(p.line);
  if (has_spot && !read_reals(p.line, 4, spot)) return p.fail("a spot light needs dx dy dz falloff");
  // Written as a negated range so that NaN fails as well; the cone angle below is tested the same
  // way.
  if (!(rate >= 0 && rate < 256)) return p.fail("light's rate is 0 up to 256 (a u16 of 1/256 steps)");
  if (!(spot[3] >= 0 && spot[3] < 256)) return p.fail("light's cone half-angle is 0 up to 256 degrees (a byte)");
  const bool register_driven = style >= kFirstRegisterStyle;
  // The phase field then holds a register index, so it must be whole. The size limit keeps the
  // cast to an integer in the next check within range.
  if (register_driven && !(std::trunc(phase) == phase && std::fabs(phase) < 1000000)) {
    return p.fail("a register-driven light's phase field is its register index");
  }
  if (register_driven && !p.register_reference_ok(style, static_cast<int64_t>(phase))) return false;
  if (!p.at_end()) return false;

  Light& light = p.scene.lights.emplace_back();
  light.position = {static_cast<float>(-position[1]), static_cast<float>(position[2]),
                    static_cast<float>(position[0])};
  light.atten_start = static_cast<float>(atten[0]);
  light.atten_end = static_cast<float>(atten[1]);
  light.style = static_cast<uint8_t>(style);
  // A rate just below 256 can round to 256 as a float; it is held at the
  // largest count rather than wrapped to 0.
  light.rate = static_cast<uint16_t>(std::min<int64_t>(steps_of_256(rate), 65535));
  // A register index is stored as it is. A real phase becomes a count of 1/256 steps whose low
  // byte is kept, so it wraps by whole turns: 1.25 gives 320 steps and is stored as 64, the same
  // as 0.25.
  light.phase = register_driven ? static_cast<uint8_t>(static_cast<int64_t>(phase))
                                : static_cast<uint8_t>(steps_of_256(phase));
  // Stored as blue, green, red and a zero, the reverse of the line: 255 128 0 becomes {0, 128,
  // 255, 0}.
  light.colour_a = {static_cast<uint8_t>(colours[2]), static_cast<uint8_t>(colours[1]),
                    static_cast<uint8_t>(colours[0]), 0};
  light.colour_b = {static_cast<uint8_t>(colours[5]), static_cast<uint8_t>(colours[4]),
                    static_cast<uint8_t>(colours[3]), 0};
  light.part = static_cast<uint8_t>(part);
  light.flags = static_cast<uint8_t>(flags);
  light.direction = {direction_component(-spot[1]), direction_component(spot[2]), direction_component(spot[0])};
  light.falloff = static_cast<uint8_t>(spot[3]);
  // The byte above drops the fraction, so an angle of 45.5 is 45 there and stays 45.5 here. One
  // entry is pushed per light, which keeps both lists on the same index.
  p.scene.light_falloffs.push_back(static_cast<float>(spot[3]));
  return true;
}

// Collision sections.

bool handle_cobj(SceneParser& p) {
  int64_t parent = 0;
  if (!read_int32(p.line, parent)) return p.fail("cobj needs a parent part");
  std::array<double, 3> offset{};
  if (has_more(p.line) && !read_reals(p.line, 3, offset.data())) return p.fail("cobj's offset needs ox oy oz");
  if (!p.at_end()) return false;
  SceneSection& section = p.scene.sections.emplace_back();
  section.parent = static_cast<int32_t>(parent);
  section.offset = offset;
  // Following section records apply to this cobj until the next one opens.
  p.open_section = static_cast<int64_t>(p.scene.sections.size() - 1);
  return true;
}

bool handle_csphere(SceneParser& p) {
  SceneSection* section = open_section(p);
  double sphere[4];
  if (section == nullptr || !read_reals(p.line, 4, sphere) || !(sphere[3] >= 0)) {
    return p.fail("csphere needs an open cobj and cx cy cz radius [minx miny minz maxx maxy maxz]");
  }
  std::array<double, 6> bounds{};
  const bool has_bounds = has_more(p.line);
  if (has_bounds && !read_reals(p.line, 6, bounds.data())) {
    return p.fail("csphere's bounds need minx miny minz maxx maxy maxz");
  }
  if (!p.at_end()) return false;
  section->has_sphere = true;
  section->centre = {sphere[0], sphere[1], sphere[2]};
  section->radius = sphere[3];
  // A second csphere replaces the first completely: if it gives no bounds, the earlier ones are
  // cleared too.
  section->has_bounds = has_bounds;
  section->bounds = bounds;
  return true;
}

bool handle_cv(SceneParser& p) {
  SceneSection* section = open_section(p);
  Vec3d xyz{};
  if (section == nullptr || !read_reals(p.line, 3, xyz.data())) return p.fail("cv needs an open cobj and x y z");
  for (double c : xyz) {
    // The limit is strict on both sides: 127.5 passes, while 128 and -128 fail. The negated test
    // also turns away NaN.
    if (!(std::fabs(c) < 128)) return p.fail("a collision vertex lies 128 or more from the origin (8.8 in an int16)");
  }
  // The last vertex allowed has index 32767, the largest value a signed 16-bit index can hold.
  if (section->vertices.size() >= kMaxSectionVertices) {
    return p.fail("a collision section exceeds 32768 vertices (signed int16 face indices)");
  }
  if (!p.at_end()) return false;
  add_collision_vertex(*section, xyz);
  return true;
}

bool handle_cf(SceneParser& p) {
  SceneSection* section = open_section(p);
  if (section == nullptr) return p.fail("cf needs an open cobj");
  int64_t corner[3];
  if (!read_corners(p.line, section->vertices.size(), corner)) {
    return p.fail("cf needs three collision vertices already declared in this cobj");
  }
  int64_t poly_type = 1, flags = 0;
  const char* words = "cf's poly_type is a byte and its flags a 32-bit word (decimal or 0x)";
  // The optional fields are positional, so a normal needs the type and flags before it. A line
  // with just three corners gets type 1, flags 0 and no normal, which compile_face can tell from a
  // given one.
  if (has_more(p.line) && !read_int_in(p.line, 0, 255, poly_type)) return p.fail(words);
  if (has_more(p.line) && !read_int_in(p.line, 0, 4294967295LL, flags)) return p.fail(words);
  std::optional<Vec3d> normal;
  if (has_more(p.line)) {
    Vec3d n{};
    if (!read_reals(p.line, 3, n.data())) return p.fail("cf's normal needs nx ny nz");
    normal = n;
  }
  if (!p.at_end()) return false;
  // A face that compile_face turns down is counted and the line still succeeds, so such triangles
  // do not stop the build.
  if (!compile_face(*section, static_cast<int32_t>(corner[0]), static_cast<int32_t>(corner[1]),
                    static_cast<int32_t>(corner[2]), static_cast<uint8_t>(poly_type), static_cast<uint32_t>(flags),
                    normal)) {
    ++p.context.skipped_collinear_faces;
  }
  return true;
}

bool handle_box_volume(SceneParser& p) {
  SceneSection* section = open_section(p);
  int64_t type = 0, flags = 0;
  std::array<double, 6> box{};
  if (section == nullptr || !read_int32(p.line, type) || !read_int32(p.line, flags) ||
      !read_reals(p.line, 6, box.data())) {
    return p.fail(p.keyword() + " needs an open cobj, type flags and a box minx miny minz maxx maxy maxz");
  }
  if (!p.at_end()) return false;
  const int32_t t = static_cast<int32_t>(type);
  // Flags are read as a signed 32-bit number and reinterpreted, so -1 becomes 0xFFFFFFFF. Unlike
  // in handle_cf, a value above 2147483647 is refused.
  const uint32_t f = static_cast<uint32_t>(static_cast<int32_t>(flags));
  if (p.keyword() == "cvol") {
    add_box_volume(*section, t, f, box);
  } else {
    open_plane_volume(*section, t, f, box);
    // Lets handle_cp find the section whose volume receives the planes; a cvol takes no planes and
    // leaves this alone.
    p.open_cvolume = p.open_section;
  }
  return true;
}

bool handle_cp(SceneParser& p) {
  double plane[4];
  if (p.open_cvolume < 0 || !read_reals(p.line, 4, plane)) return p.fail("cp needs an open cvolume and nx ny nz d [flags]");
  int64_t flags = 0;
  if (has_more(p.line) && !read_int_in(p.line, -32768, 32767, flags)) return p.fail("cp's flags are an int16");
  if (!p.at_end()) return false;
  add_volume_plane(p.scene.sections[static_cast<size_t>(p.open_cvolume)], {plane[0], plane[1], plane[2]}, plane[3],
                   static_cast<int16_t>(flags));
  return true;
}

bool handle_cvmesh(SceneParser& p) {
  int64_t type = 0, flags = 0;
  if (p.open_section < 0 || !read_int32(p.line, type) || !read_int32(p.line, flags)) {
    return p.fail("cvmesh needs an open cobj and type flags [label]");
  }
  std::string label;
  // The result is ignored because the label is optional: without one it stays empty, and
  // close_cvmesh prints a question mark.
  read_text(p.line, label);
  if (!p.at_end()) return false;
  p.cvmesh_open = true;
  p.cvmesh = CvmeshDraft{};
  // The section is fixed now, so the volume still goes to this cobj if another one opens before
  // close_cvmesh runs.
  p.cvmesh.section = static_cast<size_t>(p.open_section);
  p.cvmesh.type = static_cast<int32_t>(type);
  p.cvmesh.flags = static_cast<uint32_t>(static_cast<int32_t>(flags));
  p.cvmesh.label = std::move(label);
  // close_cvmesh runs after later lines have been read, so its messages need the line where the
  // volume began.
  p.cvmesh.line = p.context.diagnostics.line_number;
  return true;
}

bool handle_cvmesh_record(SceneParser& p) {
  if (!p.cvmesh_open) return p.fail("'" + p.keyword() + "' outside a cvmesh volume");
  if (p.keyword() == "vv") {
    std::array<double, 3> v{};
    if (!read_reals(p.line, 3, v.data())) return p.fail("vv needs x y z");
    if (!p.at_end()) return false;
    p.cvmesh.vertices.push_back(v);
    return true;
  }
  int64_t corner[3];
  if (!read_corners(p.line, p.cvmesh.vertices.size(), corner)) {
    return p.fail("vf needs three vertices already declared in this cvmesh");
  }
  if (!p.at_end()) return false;
  p.cvmesh.faces.push_back(
      {static_cast<int32_t>(corner[0]), static_cast<int32_t>(corner[1]), static_cast<int32_t>(corner[2])});
  return true;
}

void close_cvmesh(SceneParser& p) {
  p.cvmesh_open = false;
  // The draft is moved out and the parser's copy reset first, so the early return below leaves
  // nothing behind for the next cvmesh.
  CvmeshDraft draft = std::move(p.cvmesh);
  p.cvmesh = CvmeshDraft{};
  if (draft.vertices.size() < 4 || draft.faces.empty()) {
    report(p.context.diagnostics, draft.line, "cvmesh: a volume needs at least 4 vertices and a triangle");
    return;
  }
  const double excess =
      compile_cvmesh(p.scene.sections[draft.section], draft.type, draft.flags, draft.vertices, draft.faces);
  // The volume is already in the section by now. A lack of convexity beyond the tolerance only
  // prints a note and does not count as an error here.
  if (excess > kConvexityTolerance) {
    char reach[64];
    std::snprintf(reach, sizeof reach, "%.3f", excess);
    print_line(stderr, p.context.diagnostics.file_name + ":" + std::to_string(draft.line) + ": note: volume " +
                           (draft.label.empty() ? std::string("?") : draft.label) + " is not convex: its vertices reach " +
                           reach + " outside the solid its faces bound, which is all that collides (split it into "
                           "convex volumes)");
  }
}

bool handle_cxlt(SceneParser& p) {
  std::array<double, 3> entry{};
  const bool has_values = has_more(p.line);
  if (has_values && !read_reals(p.line, 3, entry.data())) return p.fail("cxlt needs x y z (or nothing: an empty table)");
  if (!p.at_end()) return false;
  // Set even for a bare cxlt, so that an empty table can be told from none. Repeated lines add
  // entries, and a bare one does not remove those already there.
  p.scene.has_cxlt = true;
  if (has_values) p.scene.cxlt.push_back(entry);
  return true;
}

// Occlusion records.

bool handle_occ(SceneParser& p) {
  int64_t bytes[3] = {};
  for (int64_t& value : bytes) {
    if (!read_int_in(p.line, 0, 255, value)) return p.fail("occ needs type section connecting (bytes)");
  }
  if (!p.at_end()) return false;
  p.occluder_open = true;
  p.occluder = OccluderDraft{};
  p.occluder.type = static_cast<uint8_t>(bytes[0]);
  p.occluder.section = static_cast<uint8_t>(bytes[1]);
  p.occluder.connecting = static_cast<uint8_t>(bytes[2]);
  p.occluder.line = p.context.diagnostics.line_number;
  return true;
}

bool handle_occluder_record(SceneParser& p) {
  if (!p.occluder_open) return p.fail("'" + p.keyword() + "' outside an occ record");
  OccluderDraft& occ = p.occluder;
  const std::string& k = p.keyword();
  if (k == "ov") {
    std::array<double, 3> v{};
    if (!read_reals(p.line, 3, v.data())) return p.fail("ov needs x y z");
    // Tested before the push, so the 129th vertex fails and the highest index is 127, which fits
    // in 7 bits.
    if (occ.vertices.size() >= kMaxOccluderVertices) {
      return p.fail("an occlusion record holds at most 128 vertices (7-bit edge words)");
    }
    if (!p.at_end()) return false;
    occ.vertices.push_back(v);
    return true;
  }
  if (k == "op") {
    std::array<double, 4> plane{};
    if (!read_reals(p.line, 4, plane.data())) return p.fail("op needs nx ny nz d");
    if (occ.planes.size() >= kMaxOccluderPlanes) {
      return p.fail("an occlusion record holds at most 32 planes (the runtime's 32-bit clip mask)");
    }
    if (!p.at_end()) return false;
    occ.planes.push_back(plane);
    return true;
  }
  int64_t corner[3];
  if (!read_corners(p.line, occ.vertices.size(), corner)) {
    return p.fail("of needs three vertices already declared in this occ record");
  }
  // A face without a plane keeps -1. The index is held to 0..31 but not compared with the planes
  // read so far, so an of line may come before the op it refers to.
  int64_t plane = -1;
  if (has_more(p.line) && !read_int_in(p.line, 0, 31, plane)) return p.fail("of's plane is an index 0..31");
  if (!p.at_end()) return false;
  occ.faces.push_back(
      {{static_cast<int32_t>(corner[0]), static_cast<int32_t>(corner[1]), static_cast<int32_t>(corner[2])},
       static_cast<int32_t>(plane)});
  return true;
}

void close_open_occluder(SceneParser& p) {
  p.occluder_open = false;
  close_occluder(p.context.diagnostics, p.occluder, p.scene);
  // Emptied once close_occluder has used it, so the vertices and planes do not linger in the
  // parser.
  p.occluder = OccluderDraft{};
}

}  // namespace t3di
