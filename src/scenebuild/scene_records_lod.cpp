// Levels of detail, parts, strips with their vertices and triangles, and
// part animation rows with their tracks.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "scenebuild/fixed_point.h"
#include "scenebuild/scene_records.h"

namespace t3di {
namespace {

// Turns lod, part, strip, v, t, bones, panm and track records into levels of the scene. The
// handlers take fields off p.line in order and store them after the line has passed its checks, so
// a rejected line adds nothing. A lod opens a level, a part then opens within it, and a strip
// gathers bones, vertices and triangles in p.strip until close_strip copies them to the part.
// Animation rows hang on the open level, and a track edits its last row. add_plain_strip_line is a
// shortcut for plain v and t lines.
constexpr size_t kMaxStripVertices = 65535;
constexpr size_t kMaxBones = 16;
constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;

// Mission (x, y, z) to model (-y, z, x) as floats; the negation keeps the
// sign of a zero.
std::array<float, 3> model_axes(double x, double y, double z) {
  // The point (1, 2, 3) becomes (-2, 3, 1), and a y of 0 becomes -0. The mapping mirrors space,
  // which is why add_triangle has to swap two corners.
  return {static_cast<float>(-y), static_cast<float>(z), static_cast<float>(x)};
}

// Appends the vertex of a v record's position, normal and texture
// coordinates (mission axes).
RenderVertex& add_vertex(SceneStrip& strip, const double base[8], const double second[2]) {
  RenderVertex& v = strip.vertices.emplace_back();
  v.position = model_axes(base[0], base[1], base[2]);
  v.normal = model_axes(base[3], base[4], base[5]);
  v.uv0 = {static_cast<float>(base[6]), static_cast<float>(base[7])};
  v.uv1 = {static_cast<float>(second[0]), static_cast<float>(second[1])};
  return v;
}

// Does no checking: both callers must have shown that the corners are below the vertex count,
// which the 65535 limit keeps within 16 bits. A line t 0 1 2 is stored as 0, 2, 1.
void add_triangle(SceneStrip& strip, const int64_t corner[3]) {
  // The mission-to-model reflection reverses the winding.
  strip.indices.push_back(static_cast<uint16_t>(corner[0]));
  strip.indices.push_back(static_cast<uint16_t>(corner[2]));
  strip.indices.push_back(static_cast<uint16_t>(corner[1]));
}

// The fields of one v record: position, normal and uv, the second uv pair,
// and in a skinned model the bone slots and weights.
struct VertexFields {
  double base[8];
  double second[2];
  int64_t slots[3] = {};
  double weights[3] = {};
};

// Appends the vertex of fields that passed every check of its record.
void store_vertex(SceneParser& p, const VertexFields& fields) {
  SceneStrip& strip = p.strip.strip;
  RenderVertex& v = add_vertex(strip, fields.base, fields.second);
  if (p.scene.skinned) {
    for (size_t k = 0; k < 3; ++k) {
      // Both callers hold the slots to 0..255, so the cast keeps the value. A slot is a position
      // in the strip's bones list, not a part index.
      v.bone_slots[k] = static_cast<uint8_t>(fields.slots[k]);
      v.weights[k] = static_cast<float>(fields.weights[k]);
      // A NaN weight is not zero either.
      if (!(v.weights[k] == 0.0f) && static_cast<size_t>(fields.slots[k]) >= strip.bones.size()) {
        // Counts influences rather than vertices, so one vertex can add up to three. The bones
        // list is complete by now because handle_bones refuses to add to it after the first
        // vertex.
        ++p.context.stray_weighted_slots;
      }
    }
  }
}

bool handle_vertex(SceneParser& p) {
  SceneStrip& strip = p.strip.strip;
  // Collected here and stored at the end, so a line that fails halfway leaves no partial vertex in
  // the strip.
  VertexFields fields;
  if (!read_reals(p.line, 8, fields.base)) return p.fail("v needs px py pz nx ny nz u v");
  // Without uv1 the second pair repeats the first; with uv1 the next read overwrites it.
  fields.second[0] = fields.base[6];
  fields.second[1] = fields.base[7];
  if (p.uv1 && !read_reals(p.line, 2, fields.second)) return p.fail("with 'uv1 1' a v carries u1 v1 after its u v");
  if (p.scene.skinned) {
    for (int64_t& slot : fields.slots) {
      if (!read_int_in(p.line, 0, 255, slot)) {
        return p.fail("a skinned v needs bone slots i0 i1 i2 (bytes) and weights w0 w1 w2 after the uv");
      }
    }
    if (!read_reals(p.line, 3, fields.weights)) {
      return p.fail("a skinned v needs bone slots i0 i1 i2 (bytes) and weights w0 w1 w2 after the uv");
    }
  }
  if (strip.vertices.size() >= kMaxStripVertices) return p.fail("strip exceeds 65535 vertices (u16 indices)");
  if (!p.at_end()) return false;
  store_vertex(p, fields);
  return true;
}

// A v line of plain fields, read as handle_vertex reads it; false, with
// nothing stored, for a line that might fail one of its checks.
bool add_plain_vertex(SceneParser& p, std::string_view row) {
  if (p.strip.strip.vertices.size() >= kMaxStripVertices) return false;
  VertexFields fields;
  if (!p.scene.skinned) {
    if (p.uv1) {
      double values[10];
      if (!read_plain_record(row, "v", 10, values)) return false;
      add_vertex(p.strip.strip, values, values + 8);
    } else {
      if (!read_plain_record(row, "v", 8, fields.base)) return false;
      add_vertex(p.strip.strip, fields.base, fields.base + 6);
    }
    return true;
  }
  // Reals in line order: the base eight, the second pair with uv1, then the
  // three weights.
  double reals[13];
  uint32_t slots[3];
  // The pattern has one letter per field, r for a real and c for a slot. Reals and slots land in
  // separate arrays, so the weights directly follow the uv values: they are reals[10] to reals[12]
  // with uv1, and reals[8] to reals[10] without it.
  if (!read_plain_fields(row, "v", p.uv1 ? "rrrrrrrrrrcccrrr" : "rrrrrrrrcccrrr", reals, slots)) return false;
  const size_t weights_at = p.uv1 ? 10 : 8;
  for (size_t k = 0; k < 3; ++k) {
    if (slots[k] > 255) return false;
    fields.slots[k] = slots[k];
    fields.weights[k] = reals[weights_at + k];
  }
  std::copy(reals, reals + 8, fields.base);
  // Entries 8 and 9 are the second pair only with uv1. Without it they are the first two weights,
  // so the first pair at 6 and 7 is repeated instead.
  fields.second[0] = reals[p.uv1 ? 8 : 6];
  fields.second[1] = reals[p.uv1 ? 9 : 7];
  store_vertex(p, fields);
  return true;
}

bool handle_triangle(SceneParser& p) {
  const size_t count = p.strip.strip.vertices.size();
  int64_t corner[3] = {};
  for (int64_t& c : corner) {
    if (!read_int(p.line, c) || c < 0 || static_cast<uint64_t>(c) >= count) {
      return p.fail("t needs three vertices already declared in this strip");
    }
  }
  if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2]) {
    return p.fail("t repeats a vertex (the loader drops such a triangle)");
  }
  if (!p.at_end()) return false;
  add_triangle(p.strip.strip, corner);
  return true;
}

bool handle_bones(SceneParser& p) {
  SceneStrip& strip = p.strip.strip;
  if (!p.scene.skinned || !strip.vertices.empty()) {
    return p.fail("bones needs a skinned model and must precede the strip's vertices");
  }
  const char* message = "bones takes 1 to 16 part indices";
  if (!has_more(p.line)) return p.fail(message);
  // The indices wait here until the whole line has been read, so a bad fifth index does not leave
  // the first four in the strip.
  std::array<uint8_t, kMaxBones> added{};
  size_t count = 0;
  while (has_more(p.line)) {
    int64_t bone = 0;
    // Tests the room before the write: a strip with 10 bones from earlier lines takes 6 more and
    // fails on the seventh. This also keeps count inside the 16 entries of added.
    if (!read_int_in(p.line, 0, 255, bone) || strip.bones.size() + count >= kMaxBones) return p.fail(message);
    added[count++] = static_cast<uint8_t>(bone);
  }
  strip.bones.insert(strip.bones.end(), added.begin(), added.begin() + static_cast<std::ptrdiff_t>(count));
  return true;
}

// The seven track targets in slot order.
constexpr std::array<std::string_view, kPanmTrackCount> kTrackTargets = {"rotx",   "roty",   "rotz", "scalex",
                                                                          "scaley", "scalez", "trans"};

// The position found here indexes a row's tracks and is compared with kTrackTrans, so the order of
// the names must match the kTrack constants. The match is exact, and an unknown name gives -1.
int track_slot(std::string_view target) {
  for (size_t i = 0; i < kTrackTargets.size(); ++i) {
    if (kTrackTargets[i] == target) return static_cast<int>(i);
  }
  return -1;
}

// A row's flags derived from its tracks: 0x200 for any rotation, 2 for any
// scale, the trans axis in bits 24 and up for a translation.
uint32_t derived_panm_flags(const PanmRow& row, uint32_t trans_axis) {
  // Built afresh from all seven tracks, so a track replaced by one with style 0 no longer counts.
  // A row with rotx and a trans on axis 3 gives 0x200 + (3 << 24) = 0x03000200. The values share
  // no bits, so adding acts as a bitwise or.
  uint32_t flags = 0;
  if (row.tracks[kTrackRotX].style || row.tracks[kTrackRotY].style || row.tracks[kTrackRotZ].style) flags += 0x200;
  if (row.tracks[kTrackScaleX].style || row.tracks[kTrackScaleY].style || row.tracks[kTrackScaleZ].style) flags += 2;
  if (row.tracks[kTrackTrans].style) flags += trans_axis << 24;
  return flags;
}

}  // namespace

void close_strip(SceneParser& p) {
  p.strip_open = false;
  // Found through the indices handle_strip saved, since a pointer could go stale when the lists of
  // levels or parts grow.
  ScenePart& part = p.scene.lods[p.strip.lod].parts[p.strip.part];
  // The part keeps lists of exactly the strip's size; the open strip's lists
  // keep their grown capacity for the next strip, so that a large scene
  // neither regrows them for every strip nor holds their spare room.
  const SceneStrip& open = p.strip.strip;
  SceneStrip& kept = part.strips.emplace_back();
  kept.material = open.material;
  kept.alpha = open.alpha;
  kept.vertices.assign(open.vertices.begin(), open.vertices.end());
  kept.indices.assign(open.indices.begin(), open.indices.end());
  kept.bones.assign(open.bones.begin(), open.bones.end());
}

// Both fields are optional but positional: a bare lod has threshold 0 and type gnrc, and a type
// can only follow a threshold.
bool handle_lod(SceneParser& p) {
  int64_t threshold = 0;
  if (has_more(p.line) && !read_int_in(p.line, kInt32Min, kInt32Max, threshold)) {
    return p.fail("lod's threshold is a whole number");
  }
  std::string type = "gnrc";
  if (read_text(p.line, p.text)) {
    if (p.text.size() > 4) return p.fail("lod type is at most four characters");
    type = p.text;
  }
  if (!p.at_end()) return false;
  SceneLod& lod = p.scene.lods.emplace_back();
  lod.type = type;
  lod.threshold = static_cast<int32_t>(threshold);
  // Keeps the row states in step with the levels; handle_panm and handle_track index both lists
  // with open_lod.
  p.panm_state.emplace_back();
  p.open_lod = static_cast<int64_t>(p.scene.lods.size() - 1);
  // The new level has no parts yet, so a strip is refused until a part record comes.
  p.open_part = -1;
  return true;
}

bool handle_part(SceneParser& p) {
  const char* usage = "part needs an open lod, a parent index and a pivot x y z";
  int64_t parent = 0;
  if (p.open_lod < 0 || !read_int(p.line, parent)) return p.fail(usage);
  if (parent < -1 || parent > 255) return p.fail("part parent is -1 or a part index");
  std::array<double, 3> pivot{};
  if (!read_reals(p.line, 3, pivot.data())) return p.fail(usage);
  std::array<double, 3> centre{};
  // Remembered because a missing centre and a given 0 0 0 leave the same three zeros.
  const bool has_centre = has_more(p.line);
  if (has_centre && !read_reals(p.line, 3, centre.data())) return p.fail("part's sphere centre needs cx cy cz");
  if (!p.at_end()) return false;
  SceneLod& lod = p.scene.lods[static_cast<size_t>(p.open_lod)];
  ScenePart& part = lod.parts.emplace_back();
  part.parent = static_cast<int32_t>(parent);
  part.pivot = pivot;
  part.has_centre = has_centre;
  part.centre = centre;
  p.open_part = static_cast<int64_t>(lod.parts.size() - 1);
  return true;
}

bool handle_strip(SceneParser& p) {
  int64_t material = 0;
  if (p.open_lod < 0 || p.open_part < 0 || !read_int(p.line, material)) {
    return p.fail("strip needs an open part and a material index");
  }
  int64_t alpha = 0;
  if (has_more(p.line) && !read_int_in(p.line, 0, 1, alpha)) return p.fail("strip's alpha is 0 or 1");
  if (material < 0 || static_cast<uint64_t>(material) >= p.scene.materials.size()) {
    return p.fail("strip material index out of range");
  }
  if (!p.at_end()) return false;
  p.strip_open = true;
  // These lists are reused from strip to strip, so the previous strip must have gone through
  // close_strip by now or its contents are lost.
  p.strip.strip.vertices.clear();
  p.strip.strip.indices.clear();
  p.strip.strip.bones.clear();
  p.strip.strip.material = static_cast<int32_t>(material);
  p.strip.strip.alpha = alpha == 1;
  p.strip.lod = static_cast<size_t>(p.open_lod);
  p.strip.part = static_cast<size_t>(p.open_part);
  return true;
}

// Returns false for a line it cannot take, with nothing stored and no message, so the caller can
// pass the same line on to the general handlers. Those repeat the checks and word the error.
bool add_plain_strip_line(SceneParser& p, std::string_view row) {
  // Only where the general way would hand the line to the open strip.
  if (!p.header_seen || !p.strip_open || p.occluder_open || p.cvmesh_open) return false;
  if (add_plain_vertex(p, row)) return true;
  SceneStrip& strip = p.strip.strip;
  uint32_t counts[3];
  if (!read_plain_counts(row, "t", 3, counts)) return false;
  const size_t declared = strip.vertices.size();
  if (counts[0] >= declared || counts[1] >= declared || counts[2] >= declared || counts[0] == counts[1] ||
      counts[1] == counts[2] || counts[0] == counts[2])
    return false;
  const int64_t corner[3] = {counts[0], counts[1], counts[2]};
  add_triangle(strip, corner);
  return true;
}

bool handle_strip_record(SceneParser& p) {
  if (!p.strip_open) return p.fail("'" + p.keyword() + "' outside a strip");
  const std::string& k = p.keyword();
  if (k == "v") return handle_vertex(p);
  if (k == "t") return handle_triangle(p);
  // Whatever is neither v nor t is read as bones, so the caller has to route only these three
  // keywords here.
  return handle_bones(p);
}

bool handle_panm(SceneParser& p) {
  int64_t part = 0, parent = 0;
  if (p.open_lod < 0 || !read_int(p.line, part) || !read_int(p.line, parent)) {
    return p.fail("panm needs an open lod, a part and its parent");
  }
  if (part < 0 || part > 255 || parent < -1 || parent > 255) {
    return p.fail("panm part is a byte and parent is -1 or a byte");
  }
  SceneLod& lod = p.scene.lods[static_cast<size_t>(p.open_lod)];
  // A row's place in the list is therefore its part number: the first row must name part 0, and a
  // repeated or skipped part fails.
  if (static_cast<uint64_t>(part) != lod.panm_rows.size()) {
    return p.fail("panm rows go in part order, one per part: this row must transform part " +
                  std::to_string(lod.panm_rows.size()));
  }
  int64_t flags = 0, matrix = 0;
  // Flags given on the line win for good, even a 0: handle_track then leaves them alone instead of
  // deriving them.
  const bool explicit_flags = has_more(p.line);
  if (explicit_flags && !read_int_in(p.line, 0, 4294967295LL, flags)) {
    return p.fail("panm's flags are a 32-bit word (decimal or 0x)");
  }
  if (has_more(p.line) && !read_int_in(p.line, 0, 255, matrix)) return p.fail("panm matrix index is a byte");
  if (!p.at_end()) return false;
  PanmRow& row = lod.panm_rows.emplace_back();
  row.part = static_cast<uint8_t>(part);
  row.parent = static_cast<uint8_t>(parent);  // -1 is stored as 255
  row.flags = static_cast<uint32_t>(flags);
  row.matrix = static_cast<uint8_t>(matrix);
  // Pushed together with the row, so that back() of both lists means the same row in handle_track.
  p.panm_state[static_cast<size_t>(p.open_lod)].push_back({explicit_flags, 0});
  return true;
}

bool handle_track(SceneParser& p) {
  const char* usage = "track needs an open panm and target style register|-|param rate start end [axis]";
  if (p.open_lod < 0 || p.scene.lods[static_cast<size_t>(p.open_lod)].panm_rows.empty()) return p.fail(usage);
  std::string target, reg;
  int64_t style = 0, rate = 0, start = 0, end = 0;
  if (!read_text(p.line, target) || !read_int(p.line, style) || !read_text(p.line, reg) ||
      !read_int(p.line, rate) || !read_int(p.line, start) || !read_int(p.line, end)) {
    return p.fail(usage);
  }
  const int slot = track_slot(target);
  if (slot < 0) return p.fail("unknown track target '" + target + "'");
  auto is_int16 = [](int64_t x) { return x >= -32768 && x <= 32767; };
  // The numbers arrive as raw steps: a rotation of 4096 is a quarter turn, and 256 means 1.0 in
  // the 8.8 fields.
  if (style < 0 || style > 255 || !is_int16(rate) || !is_int16(start) || !is_int16(end)) {
    return p.fail("track style is a byte and rate/start/end are int16 (rotations 1/16384 turn, others 8.8)");
  }
  int64_t axis = 3;
  if (has_more(p.line) && (slot != kTrackTrans || !read_int_in(p.line, 1, 3, axis))) {
    return p.fail("only a trans track takes an axis, 1 (x), 2 (y) or 3 (z)");
  }

  // The register field: "-" is 0, a whole decimal number is itself (a
  // parameter byte), anything else names a declared register.
  int64_t param = 0;
  if (reg != "-") {
    char* stop = nullptr;
    // The field counts as a number only if strtoul uses up all of it: 12 is param 12, 12a is
    // looked up as a register name, and 300 fails. An overflow or a -1 comes back as a huge value
    // and fails too.
    const unsigned long number = std::strtoul(reg.c_str(), &stop, 10);
    // For an empty field stop also equals the end, so without the first test it would pass as the
    // number 0.
    if (!reg.empty() && stop == reg.c_str() + reg.size()) {
      if (number >= 256) return p.fail("track param is a byte");
      param = static_cast<int64_t>(number);
    } else {
      auto found = p.register_index.find(reg);
      if (found == p.register_index.end()) return p.fail("track register '" + reg + "' is not declared with 'register'");
      param = found->second;
    }
  }
  if (!p.register_reference_ok(style, param)) return false;
  if (!p.at_end()) return false;

  const size_t lod_index = static_cast<size_t>(p.open_lod);
  PanmRow& row = p.scene.lods[lod_index].panm_rows.back();
  PanmRowState& state = p.panm_state[lod_index].back();
  PanmTrack& track = row.tracks[static_cast<size_t>(slot)];
  track.style = static_cast<uint8_t>(style);
  track.param = static_cast<uint8_t>(param);
  track.rate = static_cast<int16_t>(rate);
  track.start = static_cast<int16_t>(start);
  track.end = static_cast<int16_t>(end);
  // Kept beyond this line because later tracks of the row rebuild the flags: a trans on axis 1
  // followed by rotx must still give 0x01000200.
  if (slot == kTrackTrans) state.trans_axis = static_cast<uint32_t>(axis);
  if (!state.explicit_flags) row.flags = derived_panm_flags(row, state.trans_axis);
  return true;
}

}  // namespace t3di
