// Level-of-detail records: lod, its parts with their strips (bones, the
// vertices a strip uses and its triangles), and the panm rows with tracks.
//
// The level's vertex pool and index list are not written as such: each strip
// writes the vertices and triangles it uses, and build lays them out again.
// Strips belong to parts by position (each part takes the next opaque +
// alpha strips); in a skinned model, whose builder hands every strip to
// part 0, they are given back to the part whose bounding sphere holds them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "cli/catalog.h"
#include "scenebuild/check_scene.h"
#include "sceneexport/lod_layout.h"
#include "sceneexport/scene_writer.h"
#include "text/name_field.h"

namespace t3di {
namespace {

uint64_t window_end(const Strip& s) { return uint64_t{s.vertex_start} + s.vertex_count; }

// Marks every strip whose non-empty vertex window overlaps the non-empty
// window of another strip. With the windows sorted by start, a window
// overlaps an earlier one when the largest end before it passes its start,
// and a later one when the next start lies before its end.
std::vector<bool> overlapping_windows(const std::vector<Strip>& strips) {
  std::vector<size_t> order;
  for (size_t k = 0; k < strips.size(); ++k) {
    if (strips[k].vertex_count != 0) order.push_back(k);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return strips[a].vertex_start < strips[b].vertex_start; });
  std::vector<bool> marked(strips.size(), false);
  uint64_t largest_end = 0;
  for (size_t n = 0; n < order.size(); ++n) {
    const Strip& s = strips[order[n]];
    const bool overlaps_earlier = n > 0 && largest_end > s.vertex_start;
    const bool overlaps_later = n + 1 < order.size() && strips[order[n + 1]].vertex_start < window_end(s);
    if (overlaps_earlier || overlaps_later) marked[order[n]] = true;
    largest_end = std::max(largest_end, window_end(s));
  }
  return marked;
}

StripView view_strip(const ModelLod& lod, const Strip& strip, bool overlaps) {
  StripView view;
  view.overlaps = overlaps;
  if (strip.index_count != 0) view.has_triangles = strip_triangles(lod, strip, &view.triangles) == 0;
  if (overlaps && view.has_triangles) {
    for (const StripTriangle& t : view.triangles) view.vertices.insert(view.vertices.end(), t.begin(), t.end());
    std::sort(view.vertices.begin(), view.vertices.end());
    view.vertices.erase(std::unique(view.vertices.begin(), view.vertices.end()), view.vertices.end());
    return view;
  }
  const uint64_t pool = lod.vertices.size();
  const uint64_t end = std::min(window_end(strip), std::max(pool, uint64_t{strip.vertex_start}));
  view.window_past_pool = window_end(strip) > pool && strip.vertex_count != 0;
  view.vertices.reserve(static_cast<size_t>(end - strip.vertex_start));
  for (uint64_t k = strip.vertex_start; k < end; ++k) {
    view.vertices.push_back(static_cast<uint32_t>(k - strip.vertex_start));
  }
  return view;
}

// The offset build gives a part: its pivot less its parent's, or the pivot
// itself for a root (or a parent the level does not write).
std::array<float, 3> rebuilt_offset(const ModelLod& lod, size_t parts, size_t p) {
  const MeshPart& part = lod.parts[p];
  if (part.parent < 0 || part.parent >= static_cast<int64_t>(parts)) return part.abs_position;
  const auto& base = lod.parts[static_cast<size_t>(part.parent)].abs_position;
  return {part.abs_position[0] - base[0], part.abs_position[1] - base[1], part.abs_position[2] - base[2]};
}

bool same_bits(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Part p takes the next opaque + alpha strips, the opaque ones first.
// Returns the number of strips the parts own.
size_t assign_by_position(const ModelLod& lod, std::vector<std::vector<StripEntry>>& lists) {
  size_t next = 0;
  for (size_t p = 0; p < lod.parts.size(); ++p) {
    const MeshPart& part = lod.parts[p];
    const uint64_t wanted = uint64_t{part.opaque_strip_count} + part.alpha_strip_count;
    for (uint64_t k = 0; k < wanted && next < lod.strips.size(); ++k, ++next) {
      lists[p].push_back({next, k < part.opaque_strip_count ? 0 : 1});
    }
  }
  return next;
}

bool sphere_holds(const MeshPart& part, const ModelLod& lod, const Strip& strip, const StripView& view) {
  const double limit = static_cast<double>(part.sphere_radius) * 1.0001 + 0.00001;
  for (uint32_t k : view.vertices) {
    const RenderVertex& v = lod.vertices[strip.vertex_start + k];
    double squared = 0;
    for (size_t axis = 0; axis < 3; ++axis) {
      const double d = static_cast<double>(v.position[axis]) - static_cast<double>(part.sphere_center[axis]);
      squared += d * d;
    }
    if (!(std::sqrt(squared) <= limit)) return false;
  }
  return true;
}

// Skinned levels: every strip goes to the smallest candidate part whose
// sphere holds all its vertices. Candidates are the parts with a radius
// that no bone table names (or, without such parts, every part with a
// radius), among the first `parts` parts, which the level writes.
void assign_by_bounds(const ModelLod& lod, size_t lod_number, size_t parts, const std::vector<StripView>& views,
                      std::vector<std::vector<StripEntry>>& lists, SceneOutput& out) {
  std::vector<StripEntry> entries;
  for (std::vector<StripEntry>& list : lists) {
    entries.insert(entries.end(), list.begin(), list.end());
    list.clear();
  }
  std::vector<bool> named_by_bones(lod.parts.size(), false);
  for (const Strip& strip : lod.strips) {
    for (size_t k = 0; k < std::min<size_t>(strip.bone_count, strip.bones.size()); ++k) {
      if (strip.bones[k] < named_by_bones.size()) named_by_bones[strip.bones[k]] = true;
    }
  }
  std::vector<size_t> candidates;
  for (size_t p = 0; p < parts; ++p) {
    if (!named_by_bones[p] && lod.parts[p].sphere_radius > 0) candidates.push_back(p);
  }
  if (candidates.empty()) {
    for (size_t p = 0; p < parts; ++p) {
      if (lod.parts[p].sphere_radius > 0) candidates.push_back(p);
    }
  }
  const std::string level = "lod " + std::to_string(lod_number) + ": ";
  if (candidates.empty()) {
    lists[0] = entries;
    if (!entries.empty()) note(out, level + "no part carries bounds (strips kept on the root)");
    return;
  }
  size_t outside = 0;
  for (const StripEntry& entry : entries) {
    const Strip& strip = lod.strips[entry.strip];
    size_t chosen = candidates.size();
    for (size_t c = 0; c < candidates.size(); ++c) {
      const MeshPart& part = lod.parts[candidates[c]];
      if (chosen < candidates.size() && !(part.sphere_radius < lod.parts[candidates[chosen]].sphere_radius)) continue;
      if (sphere_holds(part, lod, strip, views[entry.strip])) chosen = c;
    }
    if (chosen == candidates.size()) {
      chosen = 0;
      ++outside;
    }
    lists[candidates[chosen]].push_back(entry);
  }
  if (outside > 0) {
    note(out, level + std::to_string(outside) + " skinned strips lie in no part's bounds (placed on part " +
                  std::to_string(candidates[0]) + ")");
  }
}

// The material number a strip is written with: the first material whose
// index is the strip's, else the strip's value when it names a material,
// else 0 with a drop. The model has at least one material.
void write_strip_head(const Model& model, const Strip& strip, int alpha, SceneOutput& out) {
  int64_t material = -1;
  for (size_t m = 0; m < model.materials.size(); ++m) {
    if (int64_t{model.materials[m].index} == int64_t{strip.material}) {
      material = static_cast<int64_t>(m);
      break;
    }
  }
  if (material < 0 && strip.material < model.materials.size()) material = strip.material;
  if (material < 0) drop(out, "a strip names material id " + std::to_string(strip.material) + " the model lacks");
  append_text(out, "strip ");
  append_int(out, material < 0 ? 0 : material);
  append_text(out, alpha ? " 1\n" : " 0\n");
}

// The bone table of a skinned strip as build takes it: at least one entry,
// each a part the level writes.
void write_bones(const Strip& strip, size_t parts, const std::string& label, SceneOutput& out) {
  const size_t bone_count = std::min<size_t>(strip.bone_count, strip.bones.size());
  append_text(out, "bones");
  std::vector<std::string> changed;
  for (size_t k = 0; k < bone_count; ++k) {
    uint8_t bone = strip.bones[k];
    if (bone >= parts) {
      changed.push_back(label + ": its bone table names part " + std::to_string(bone) +
                        " the level lacks (written as 0)");
      bone = 0;
    }
    append_text(out, " ");
    append_int(out, bone);
  }
  if (bone_count == 0) append_text(out, " 0");
  append_text(out, "\n");
  if (bone_count == 0) drop(out, label + ": a skinned strip without a bone table (written with bones 0)");
  for (const std::string& message : changed) drop(out, message);
}

// The room of a vertex line, built in place: "v ", each float at most 15
// bytes and a blank, each bone slot at most 3 digits and a blank, what the
// last value may store past its end, and the line feed.
size_t vertex_line_room(bool second_uv, bool skinned) {
  const size_t floats = 8 + (second_uv ? 2 : 0) + (skinned ? 3 : 0);
  return 2 + 16 * floats + (skinned ? 3 * 4 : 0) + kFloatRoom + 1;
}

void write_vertex(const RenderVertex& v, bool second_uv, bool skinned, SceneOutput& out) {
  char* at = open_room(out, vertex_line_room(second_uv, skinned));
  at = put_text(at, "v ");
  at = put_mission_vector(at, v.position);
  *at++ = ' ';
  at = put_mission_vector(at, v.normal);
  *at++ = ' ';
  at = put_float(at, v.uv0[0]);
  *at++ = ' ';
  at = put_float(at, v.uv0[1]);
  if (second_uv) {
    *at++ = ' ';
    at = put_float(at, v.uv1[0]);
    *at++ = ' ';
    at = put_float(at, v.uv1[1]);
  }
  if (skinned) {
    for (size_t k = 0; k < 3; ++k) {
      *at++ = ' ';
      at = put_int(at, v.bone_slots[k]);
    }
    for (size_t k = 0; k < 3; ++k) {
      *at++ = ' ';
      at = put_float(at, v.weights[k]);
    }
  }
  *at++ = '\n';
  close_room(out, at);
}

// A strip holds at most 65535 vertices and 65535 indices (u16 counts).
constexpr size_t kMaxStripVertices = 65535;
constexpr size_t kMaxStripTriangles = 65535 / 3;

void write_strip(const Model& model, const ModelLod& lod, size_t lod_number, size_t parts, const StripEntry& entry,
                 StripView& view, bool second_uv, SceneOutput& out) {
  const Strip& strip = lod.strips[entry.strip];
  const bool skinned = model.mesh_type == 2;
  const std::string label = "lod " + std::to_string(lod_number) + " strip " + std::to_string(entry.strip);
  write_strip_head(model, strip, entry.alpha, out);
  if (skinned) write_bones(strip, parts, label, out);

  // Written numbers of the window vertices: only the written ones are needed,
  // and only when a subset is written or the strip holds more than a strip
  // can.
  const size_t past_limit = view.vertices.size() > kMaxStripVertices ? view.vertices.size() - kMaxStripVertices : 0;
  view.vertices.resize(view.vertices.size() - past_limit);
  for (uint32_t k : view.vertices) write_vertex(lod.vertices[strip.vertex_start + k], second_uv, skinned, out);
  if (view.window_past_pool) {
    drop(out, label + ": its vertex window runs past the vertex pool (only the vertices inside it written)");
  }

  if (strip.index_count == 0) return;
  if (!view.has_triangles) {
    drop(out, "a strip whose indices escape its vertex window");
    return;
  }
  const size_t listed = strip.index_count / 3;
  if (strip.primitive == 0 && view.triangles.size() < listed) {
    drop(out, "a strip's " + std::to_string(listed - view.triangles.size()) + " triangles that repeat a corner");
  }
  const bool renumbered = view.overlaps || past_limit > 0;
  constexpr uint32_t kNotWritten = UINT32_MAX;
  std::vector<uint32_t> number;
  if (renumbered) {
    number.assign(strip.vertex_count, kNotWritten);
    for (size_t n = 0; n < view.vertices.size(); ++n) number[view.vertices[n]] = static_cast<uint32_t>(n);
  }
  auto written = [&](uint32_t k) -> uint32_t { return renumbered ? number[k] : k; };
  size_t count = 0, unwritten_corner = 0, past_triangles = 0;
  for (const StripTriangle& t : view.triangles) {
    if (written(t[0]) == kNotWritten || written(t[1]) == kNotWritten || written(t[2]) == kNotWritten) {
      ++unwritten_corner;
      continue;
    }
    if (count == kMaxStripTriangles) {
      ++past_triangles;
      continue;
    }
    ++count;
    // The parser stores "t a b c" as a, c, b: writing i k j gives i j k back.
    char* at = open_room(out, 2 + 3 * (kIntRoom + 1));
    at = put_text(at, "t ");
    at = put_int(at, written(t[0]));
    *at++ = ' ';
    at = put_int(at, written(t[2]));
    *at++ = ' ';
    at = put_int(at, written(t[1]));
    *at++ = '\n';
    close_room(out, at);
  }
  if (past_limit > 0) {
    drop(out, label + ": " + std::to_string(past_limit) + " vertices past " + std::to_string(kMaxStripVertices) +
                  " and the " + std::to_string(unwritten_corner) + " triangles that use them (left out)");
  }
  if (past_triangles > 0) {
    drop(out, label + ": " + std::to_string(past_triangles) + " triangles past " +
                  std::to_string(kMaxStripTriangles) + " (left out; a strip holds 65535 indices)");
  }
}

// The flags the parser derives for a row from its tracks and trans axis.
uint32_t derived_flags(const PanmRow& row, uint32_t axis) {
  uint32_t flags = 0;
  const auto& t = row.tracks;
  if (t[kTrackRotX].style || t[kTrackRotY].style || t[kTrackRotZ].style) flags += 0x200;
  if (t[kTrackScaleX].style || t[kTrackScaleY].style || t[kTrackScaleZ].style) flags += 2;
  if (t[kTrackTrans].style) flags += axis << 24;
  return flags;
}

// True when the parser resolves `name`, as the register field of a track,
// back to register `index`: a field it reads as "-" or a decimal number is
// not a name, a name that loses characters is another name, and of names
// declared twice the last declaration counts.
bool register_name_resolves(const std::vector<std::string>& registers, size_t index) {
  const std::string& name = registers[index];
  if (name.empty() || name == "-" || name_field(name).cleaned != name) return false;
  char* stop = nullptr;
  std::strtoul(name.c_str(), &stop, 10);
  if (stop == name.c_str() + name.size()) return false;
  for (size_t later = index + 1; later < registers.size(); ++later) {
    if (registers[later] == name) return false;
  }
  return true;
}

const char* const kTrackNames[kPanmTrackCount] = {"rotx", "roty", "rotz", "scalex", "scaley", "scalez", "trans"};

// Where the level's rows stand: build takes row r only as the row of part
// r, with a part the level writes and a frame the model writes.
struct PanmLimits {
  size_t parts = 0;        // parts the level writes
  size_t mtrx_records = 0;  // mtrx records written (matrix 0 is build's own)
};

void write_track(const Model& model, size_t slot, const PanmTrack& track, bool register_lacking, uint32_t axis,
                 SceneOutput& out) {
  append_text(out, "track ");
  append_text(out, kTrackNames[slot]);
  append_text(out, " ");
  append_int(out, register_lacking ? 0 : track.style);
  append_text(out, " ");
  if (!register_lacking && is_register_style(track.style) && register_name_resolves(model.registers, track.param)) {
    append_name(out, model.registers[track.param]);
  } else if (track.param == 0) {
    append_text(out, "-");
  } else {
    append_int(out, track.param);
  }
  for (int16_t value : {track.rate, track.start, track.end}) {
    append_text(out, " ");
    append_int(out, value);
  }
  if (slot == kTrackTrans && axis != 0) {
    append_text(out, " ");
    append_int(out, axis);
  }
  end_line(out);
  if (register_lacking) {
    drop(out, "a track names CTRL " + std::to_string(track.param) + " the model lacks (written with style 0)");
  }
}

void write_panm_row(const Model& model, const PanmRow& row, size_t r, const PanmLimits& limits, SceneOutput& out) {
  const std::string label = "panm part " + std::to_string(row.part);
  if (r >= limits.parts) {
    drop(out, label + " at row " + std::to_string(r) + " lies past the level's " + std::to_string(limits.parts) +
                  " parts (left out)");
    return;
  }
  // A track of a register style needs a register the model has; without one
  // it is written with style 0.
  PanmRow written = row;
  std::array<bool, kPanmTrackCount> register_lacking{};
  for (size_t slot = 0; slot < kPanmTrackCount; ++slot) {
    const PanmTrack& track = row.tracks[slot];
    register_lacking[slot] = is_register_style(track.style) && track.param >= model.registers.size();
    if (register_lacking[slot]) written.tracks[slot].style = 0;
  }
  const bool frame_lacking = row.matrix > limits.mtrx_records;
  if (frame_lacking) written.matrix = 0;

  // The trans axis: the top byte of the flags, 1 to 3 as the trans track's
  // axis field; 0 means the default axis 3. A byte the axis field cannot
  // take is left off the track, and the flags are then given outright.
  const uint32_t top_byte = row.flags >> 24;
  const bool axis_writable = top_byte <= 3;
  const uint32_t axis = top_byte == 0 || !axis_writable ? 3 : top_byte;
  append_text(out, "panm ");
  append_int(out, static_cast<int64_t>(r));
  append_text(out, " ");
  // The parser takes -1..255 and stores -1 as 255.
  append_int(out, row.parent == 255 ? -1 : int64_t{row.parent});
  if (row.flags != derived_flags(written, axis) || written.matrix != 0 || !axis_writable) {
    char flags[16];
    std::snprintf(flags, sizeof flags, " 0x%08x", row.flags);
    append_text(out, flags);
    if (written.matrix != 0) {
      append_text(out, " ");
      append_int(out, written.matrix);
    }
  }
  append_text(out, "\n");
  const std::string row_number = std::to_string(r);
  if (row.part != r) drop(out, label + " stands at row " + row_number + " (written as part " + row_number + ")");
  if (frame_lacking) {
    drop(out, label + " selects mtrx " + std::to_string(row.matrix) + " the model lacks (written as 0)");
  }
  if (row.matrix_offset != 0 || row.bind_matrix_index != 0) drop(out, label + " matrix_offset/bind_matrix_index");

  for (size_t slot = 0; slot < kPanmTrackCount; ++slot) {
    const PanmTrack& track = row.tracks[slot];
    if (track.style == 0 && track.param == 0 && track.rate == 0 && track.start == 0 && track.end == 0) continue;
    write_track(model, slot, track, register_lacking[slot], axis_writable ? top_byte : 0, out);
  }
}

// Rows of the model-level part animation stand in for every level without
// rows of its own, and build gives every level rows of its own: they come
// back only as level 0's own rows, when every level has its own.
bool same_row(const PanmRow& a, const PanmRow& b) {
  auto fields = [](const PanmRow& row) {
    return std::tie(row.flags, row.parent, row.part, row.matrix, row.matrix_offset, row.bind_matrix_index);
  };
  auto same_track = [](const PanmTrack& x, const PanmTrack& y) {
    return x.style == y.style && x.param == y.param && x.rate == y.rate && x.start == y.start && x.end == y.end;
  };
  return fields(a) == fields(b) && std::equal(a.tracks.begin(), a.tracks.end(), b.tracks.begin(), same_track);
}

bool model_panm_rebuilt(const Model& model) {
  if (model.model_panm.empty()) return true;
  if (model.lods.empty()) return false;
  for (const ModelLod& lod : model.lods) {
    if (!lod.has_panm && lod.panm.empty()) return false;
  }
  const std::vector<PanmRow>& first = model.lods.front().panm;
  return first.size() == model.model_panm.size() &&
         std::equal(first.begin(), first.end(), model.model_panm.begin(), same_row);
}

}  // namespace

LodLayout write_lod(const Model& model, size_t lod_number, bool second_uv, SceneOutput& out) {
  const ModelLod& lod = model.lods[lod_number];
  const std::string level = std::to_string(lod_number);
  append_text(out, "lod ");
  append_int(out, lod.threshold);
  append_text(out, " ");
  if (lod.type.empty()) {
    append_text(out, "gnrc  # lod " + level);
    end_line(out);
    drop(out, "lod " + level + " has no type (written as gnrc)");
  } else if (name_field(lod.type).cleaned.empty()) {
    // Nothing but quotes and line feeds: the field would read back empty.
    append_text(out, "gnrc  # lod " + level);
    end_line(out);
    drop(out, "lod " + level + " type holds only '\"' and line breaks (written as gnrc)");
  } else {
    append_name(out, lod.type);
    append_text(out, "  # lod " + level);
    end_line(out);
  }

  LodLayout layout;
  std::vector<std::vector<StripEntry>>& lists = layout.parts;
  lists.resize(lod.parts.size());
  if (assign_by_position(lod, lists) < lod.strips.size()) drop(out, "lod " + level + " strips no ROBJ owns");

  const std::vector<bool> overlaps = overlapping_windows(lod.strips);
  std::vector<StripView>& views = layout.strips;
  views.reserve(lod.strips.size());
  for (size_t k = 0; k < lod.strips.size(); ++k) views.push_back(view_strip(lod, lod.strips[k], overlaps[k]));

  // A level holds at most 255 parts (part indices are bytes); the rest are
  // left out with their strips.
  const size_t parts = std::min(lod.parts.size(), kMaxLodParts);
  if (model.mesh_type == 2 && parts > 0) assign_by_bounds(lod, lod_number, parts, views, lists, out);
  if (parts < lod.parts.size()) {
    size_t strips = 0;
    for (size_t p = parts; p < lod.parts.size(); ++p) strips += lists[p].size();
    drop(out, "lod " + level + ": " + std::to_string(lod.parts.size() - parts) + " parts past " +
                  std::to_string(kMaxLodParts) + " and their " + std::to_string(strips) + " strips (left out)");
    lists.resize(parts);
  }

  for (size_t p = 0; p < parts; ++p) {
    const MeshPart& part = lod.parts[p];
    const bool parent_lacking = part.parent < -1 || part.parent >= static_cast<int64_t>(parts);
    append_text(out, "part ");
    append_int(out, parent_lacking ? -1 : part.parent);
    append_text(out, " ");
    append_mission_vector(out, part.abs_position);
    const auto& c = part.sphere_center;
    if (lists[p].empty() && part.sphere_radius == 0 && !(c[0] == 0 && c[1] == 0 && c[2] == 0)) {
      append_text(out, " ");
      append_mission_vector(out, c);
    }
    append_text(out, "  # part " + std::to_string(p) + "\n");
    if (parent_lacking) {
      drop(out, "lod " + level + " part " + std::to_string(p) + " names parent " + std::to_string(part.parent) +
                    " the level lacks (written as -1)");
    }
    if (!same_bits(part.rel_offset, rebuilt_offset(lod, parts, p))) {
      drop(out, "lod " + level + " part " + std::to_string(p) + " rel_offset (build derives it from the pivots)");
    }
    // A strip needs a material to name; a model without materials writes
    // none.
    if (model.materials.empty()) {
      for (const StripEntry& entry : lists[p]) {
        drop(out, "lod " + level + " strip " + std::to_string(entry.strip) + " names material id " +
                      std::to_string(lod.strips[entry.strip].material) + " in a model without materials (left out)");
      }
      lists[p].clear();
    }
    for (const StripEntry& entry : lists[p]) {
      write_strip(model, lod, lod_number, parts, entry, views[entry.strip], second_uv, out);
    }
  }

  const PanmLimits limits{parts, model.matrices.empty() ? 0 : model.matrices.size() - 1};
  for (size_t r = 0; r < lod.panm.size(); ++r) write_panm_row(model, lod.panm[r], r, limits, out);
  return layout;
}

void write_empty_lod(SceneOutput& out) {
  append_text(out, "lod 0 gnrc  # lod 0\n");
  drop(out, "the model has no level of detail (written as an empty lod 0)");
}

void drop_model_panm(const Model& model, SceneOutput& out) {
  if (model_panm_rebuilt(model)) return;
  drop(out, "the model-level PANM of " + std::to_string(model.model_panm.size()) +
                " rows (build keeps only each lod's own rows)");
}

}  // namespace t3di
