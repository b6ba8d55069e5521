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
#include <string>
#include <vector>

#include "cli/catalog.h"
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
// radius).
void assign_by_bounds(const ModelLod& lod, size_t lod_number, const std::vector<StripView>& views,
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
  for (size_t p = 0; p < lod.parts.size(); ++p) {
    if (!named_by_bones[p] && lod.parts[p].sphere_radius > 0) candidates.push_back(p);
  }
  if (candidates.empty()) {
    for (size_t p = 0; p < lod.parts.size(); ++p) {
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
// index is the strip's, else the strip's value when it names a material.
void write_strip_head(const Model& model, const Strip& strip, int alpha, SceneOutput& out) {
  int64_t material = -1;
  for (size_t m = 0; m < model.materials.size(); ++m) {
    if (int64_t{model.materials[m].index} == int64_t{strip.material}) {
      material = static_cast<int64_t>(m);
      break;
    }
  }
  if (material < 0 && strip.material < model.materials.size()) material = strip.material;
  append_text(out, "strip ");
  append_int(out, material < 0 ? 0 : material);
  append_text(out, alpha ? " 1\n" : " 0\n");
  if (material < 0) drop(out, "a strip names material id " + std::to_string(strip.material) + " the model lacks");
}

void write_vertex(const RenderVertex& v, bool second_uv, bool skinned, SceneOutput& out) {
  append_text(out, "v ");
  append_mission_vector(out, v.position);
  append_text(out, " ");
  append_mission_vector(out, v.normal);
  append_text(out, " ");
  append_float(out, v.uv0[0]);
  append_text(out, " ");
  append_float(out, v.uv0[1]);
  if (second_uv) {
    append_text(out, " ");
    append_float(out, v.uv1[0]);
    append_text(out, " ");
    append_float(out, v.uv1[1]);
  }
  if (skinned) {
    for (size_t k = 0; k < 3; ++k) {
      append_text(out, " ");
      append_int(out, v.bone_slots[k]);
    }
    for (size_t k = 0; k < 3; ++k) {
      append_text(out, " ");
      append_float(out, v.weights[k]);
    }
  }
  append_text(out, "\n");
}

void write_strip(const Model& model, const ModelLod& lod, size_t lod_number, const StripEntry& entry,
                 const StripView& view, bool second_uv, SceneOutput& out) {
  const Strip& strip = lod.strips[entry.strip];
  const bool skinned = model.mesh_type == 2;
  write_strip_head(model, strip, entry.alpha, out);
  const size_t bone_count = std::min<size_t>(strip.bone_count, strip.bones.size());
  if (skinned && bone_count > 0) {
    append_text(out, "bones");
    for (size_t k = 0; k < bone_count; ++k) {
      append_text(out, " ");
      append_int(out, strip.bones[k]);
    }
    append_text(out, "\n");
  }

  // Written numbers of the window vertices: only the written ones are needed,
  // and only when a subset is written.
  for (uint32_t k : view.vertices) write_vertex(lod.vertices[strip.vertex_start + k], second_uv, skinned, out);
  if (view.window_past_pool) {
    drop(out, "lod " + std::to_string(lod_number) + " strip " + std::to_string(entry.strip) +
                  ": its vertex window runs past the vertex pool (only the vertices inside it written)");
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
  const bool subset = view.overlaps;
  std::vector<uint32_t> number;
  if (subset) {
    number.assign(strip.vertex_count, 0);
    for (size_t n = 0; n < view.vertices.size(); ++n) number[view.vertices[n]] = static_cast<uint32_t>(n);
  }
  auto written = [&](uint32_t k) -> int64_t { return subset ? number[k] : k; };
  for (const StripTriangle& t : view.triangles) {
    // The parser stores "t a b c" as a, c, b: writing i k j gives i j k back.
    append_text(out, "t ");
    append_int(out, written(t[0]));
    append_text(out, " ");
    append_int(out, written(t[2]));
    append_text(out, " ");
    append_int(out, written(t[1]));
    append_text(out, "\n");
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

void write_panm_row(const Model& model, const PanmRow& row, SceneOutput& out) {
  const uint32_t top_byte = row.flags >> 24;
  const uint32_t axis = top_byte == 0 ? 3 : top_byte;
  append_text(out, "panm ");
  append_int(out, row.part);
  append_text(out, " ");
  // The parser takes -1..255 and stores -1 as 255.
  append_int(out, row.parent == 255 ? -1 : int64_t{row.parent});
  if (row.flags != derived_flags(row, axis) || row.matrix != 0) {
    char flags[16];
    std::snprintf(flags, sizeof flags, " 0x%08x", row.flags);
    append_text(out, flags);
    if (row.matrix != 0) {
      append_text(out, " ");
      append_int(out, row.matrix);
    }
  }
  append_text(out, "\n");
  if (row.matrix_offset != 0 || row.bind_matrix_index != 0) {
    drop(out, "panm part " + std::to_string(row.part) + " matrix_offset/bind_matrix_index");
  }

  for (size_t slot = 0; slot < kPanmTrackCount; ++slot) {
    const PanmTrack& track = row.tracks[slot];
    if (track.style == 0 && track.param == 0 && track.rate == 0 && track.start == 0 && track.end == 0) continue;
    append_text(out, "track ");
    append_text(out, kTrackNames[slot]);
    append_text(out, " ");
    append_int(out, track.style);
    append_text(out, " ");
    const bool names_register = is_register_style(track.style);
    if (names_register && track.param < model.registers.size() &&
        register_name_resolves(model.registers, track.param)) {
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
    if (slot == kTrackTrans && top_byte != 0) {
      append_text(out, " ");
      append_int(out, top_byte);
    }
    end_line(out);
    if (names_register && track.param >= model.registers.size()) {
      drop(out, "a track names CTRL " + std::to_string(track.param) + " the model lacks");
    }
  }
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

  if (model.mesh_type == 2 && !lod.parts.empty()) assign_by_bounds(lod, lod_number, views, lists, out);

  for (size_t p = 0; p < lod.parts.size(); ++p) {
    const MeshPart& part = lod.parts[p];
    append_text(out, "part ");
    append_int(out, part.parent);
    append_text(out, " ");
    append_mission_vector(out, part.abs_position);
    const auto& c = part.sphere_center;
    if (lists[p].empty() && part.sphere_radius == 0 && !(c[0] == 0 && c[1] == 0 && c[2] == 0)) {
      append_text(out, " ");
      append_mission_vector(out, c);
    }
    append_text(out, "  # part " + std::to_string(p) + "\n");
    for (const StripEntry& entry : lists[p]) {
      write_strip(model, lod, lod_number, entry, views[entry.strip], second_uv, out);
    }
  }

  for (const PanmRow& row : lod.panm) write_panm_row(model, row, out);
  return layout;
}

}  // namespace t3di
