/*
 * Sorts a level's strip triangles into groups keyed by part, material text and an alpha mark, then
 * compares two levels group by group. `collect_strip_triangles` expands the strips first, then
 * fills each group's face list and adds up its area-weighted sums, and turns those into means at
 * the end. `compare_triangle_groups` looks groups up by key and pairs their faces: paired faces go
 * on to a check for small drift, and the others are described by their aggregates. A group's faces
 * point into the model and level they came from, so both must outlive the groups.
 */
#include "compare/triangle_groups.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace t3di {

using namespace std::string_literals;
namespace {

// Shortens labels only. Groups are looked up by the full key, so two groups whose materials differ
// late in the text can share a label.
constexpr size_t kLabelKeyLength = 60;

// A whole number as "%.0f", never "-0".
std::string whole_text(double v) {
  if (!std::isfinite(v)) return "0";
  // The largest finite double prints 309 digits, which fits with a sign and the terminator.
  char text[400];
  // Adding 0.0 turns -0.0 into 0.0. A colour component of -0.001 scales to -0.255 and rounds to
  // -0.0, and would otherwise print as "-0" and give a different key.
  std::snprintf(text, sizeof text, "%.0f", v + 0.0);
  return text;
}

// A colour component in 0..1 as a byte value: x 255, rounded half away from
// zero; a non-finite value gives 0.
std::string colour_text(float component) { return whole_text(std::round(static_cast<double>(component) * 255.0)); }

std::string generator_head(const Model& model, const char* name, const Generator& g) {
  return std::string(" ") + name + " " + std::to_string(g.style) + " " + register_text(model, g.style, g.reg) + " " +
         format_value(g.rate) + " " + format_value(g.phase);
}

// A match on the stored index wins over the position in the table, and the first match wins among
// duplicates. With indices 5, 2 and -1, number 2 gives the second material, number 0 falls back to
// position 0 and gives the one with index 5, and number 7 gives null.
const Material* find_material(const Model& model, uint32_t number) {
  // The sign is tested before the cast, as -1 would otherwise become 4294967295 and could match a
  // strip's number.
  for (const Material& m : model.materials)
    if (m.index >= 0 && static_cast<uint32_t>(m.index) == number) return &m;
  if (number < model.materials.size()) return &model.materials[number];
  return nullptr;
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Adds a face to the group's sums; the means are divided by the area once
// all triangles are in.
void account_face(TriangleGroup* g, const ComparisonFace& face) {
  const Vec3& p0 = face.corners[0].position;
  const Vec3& p1 = face.corners[1].position;
  const Vec3& p2 = face.corners[2].position;
  // The edge to p2 comes first, so c points opposite to the usual (p1 - p0) x (p2 - p0). For
  // (0,0,0), (1,0,0), (0,1,0) it is (0,0,-1) and the area is 0.5. Swapping the operands would
  // reverse the meaning of `wound_count`.
  const Vec3 c = cross(sub(p2, p0), sub(p1, p0));
  const double a = std::sqrt(dot(c, c)) / 2;
  ++g->triangle_count;
  g->area += a;
  for (int i = 0; i < 3; ++i) {
    g->centroid[i] += (p0[i] + p1[i] + p2[i]) * a / 3;
    // Half the cross product has the triangle's area as its length, so this sum is in area units
    // and `finish_means` leaves it undivided.
    g->face_normal_sum[i] += c[i] / 2;
  }
  const Vec3 normal_sum = add(add(face.corners[0].normal, face.corners[1].normal), face.corners[2].normal);
  // Only the sign matters, so neither vector is normalised. A degenerate triangle, or corner
  // normals that cancel out, gives 0 and is not counted as wound.
  if (dot(normal_sum, c) > 0) ++g->wound_count;
  for (const ComparisonCorner& corner : face.corners) {
    // Each corner stands for a third of the area. A triangle of zero area therefore adds nothing
    // to the means, though it still counts as a triangle and widens the bounds.
    for (int i = 0; i < 3; ++i) g->vertex_normal_mean[i] += corner.normal[i] * a / 3;
    for (int i = 0; i < 2; ++i) {
      g->uv0_mean[i] += corner.uv[i] * a / 3;
      g->uv1_mean[i] += corner.uv[2 + i] * a / 3;
    }
    for (int i = 0; i < 3; ++i) {
      if (corner.position[i] < g->bounds_min[i]) g->bounds_min[i] = corner.position[i];
      if (corner.position[i] > g->bounds_max[i]) g->bounds_max[i] = corner.position[i];
    }
  }
}

void finish_means(TriangleGroup* g) {
  // Also true for a NaN area. A group without area keeps its sums as they are instead of dividing
  // by zero. Call this once per group, since a second call would divide again.
  if (!(g->area > 0)) return;
  for (int i = 0; i < 3; ++i) {
    g->centroid[i] /= g->area;
    g->vertex_normal_mean[i] /= g->area;
  }
  for (int i = 0; i < 2; ++i) {
    g->uv0_mean[i] /= g->area;
    g->uv1_mean[i] /= g->area;
  }
}

// "lod 0 part 3 [<at most 60 characters of the material text>]".
std::string group_label(const std::string& level_label, const std::string& key) {
  // Starts past the space in "part ", so it finds the one after the part number: position 7 in
  // "part 12 ...".
  const size_t space = key.find(' ', 5);
  if (space == std::string::npos) return level_label + " " + key + " []";
  return level_label + " " + key.substr(0, space) + " [" + key.substr(space + 1, kLabelKeyLength) + "]";
}

std::string uv_text(const std::array<double, 2>& uv) {
  return "("s + format_value(uv[0]) + " " + format_value(uv[1]) + ")";
}

void explain_with_aggregates(CompareReport* report, const std::string& label, const TriangleGroup& e,
                             const TriangleGroup& a) {
  // Scales with the expected area but does not fall below 1e-4: an area of 250 allows 0.025, an
  // area of 0.2 allows 0.0001. The face normal sum shares it because it is measured in area units
  // too.
  const double t = std::max(e.area, 1.0) * 1e-4;
  if (std::fabs(e.area - a.area) > t)
    add_difference(report, label + ": area " + format_value(e.area) + " vs " + format_value(a.area));
  if (component_distance(e.centroid, a.centroid) > 1e-4)
    add_difference(report, label + ": centroid " + format_vector(e.centroid) + " vs " + format_vector(a.centroid));
  if (component_distance(e.face_normal_sum, a.face_normal_sum) > t)
    add_difference(report, label + ": face normal sum " + format_vector(e.face_normal_sum) + " vs " +
                               format_vector(a.face_normal_sum));
  if (e.wound_count != a.wound_count)
    add_difference(report, label + ": " + std::to_string(e.wound_count) + " vs " + std::to_string(a.wound_count) +
                               " triangles wound with their vertex normals (winding)");
  if (component_distance(e.vertex_normal_mean, a.vertex_normal_mean) > 0.002)
    add_difference(report, label + ": vertex normals " + format_vector(e.vertex_normal_mean) + " vs " +
                               format_vector(a.vertex_normal_mean));
  if (value_distance(e.uv0_mean[0], a.uv0_mean[0]) > 1e-4 || value_distance(e.uv0_mean[1], a.uv0_mean[1]) > 1e-4)
    add_difference(report, label + ": uv0 mean " + uv_text(e.uv0_mean) + " vs " + uv_text(a.uv0_mean));
  if (value_distance(e.uv1_mean[0], a.uv1_mean[0]) > 1e-4 || value_distance(e.uv1_mean[1], a.uv1_mean[1]) > 1e-4)
    add_difference(report, label + ": uv1 mean " + uv_text(e.uv1_mean) + " vs " + uv_text(a.uv1_mean));
  // A group without triangles has had no corner to set its bounds, so they are compared only when
  // both sides have some.
  if (e.triangle_count > 0 && a.triangle_count > 0 &&
      (component_distance(e.bounds_min, a.bounds_min) > 1e-4 || component_distance(e.bounds_max, a.bounds_max) > 1e-4))
    add_difference(report, label + ": bounds " + format_vector(e.bounds_min) + ".." + format_vector(e.bounds_max) +
                               " vs " + format_vector(a.bounds_min) + ".." + format_vector(a.bounds_max));
}

}  // namespace

std::string register_text(const Model& model, uint32_t style, int32_t reg) {
  // Below 113 the register number is ignored, so two generators that differ only in an unused
  // number give the same text.
  if (style < 113) return "-";
  // The negative case is excluded before the cast to an unsigned size. A number outside the table
  // prints as itself, such as "#9" in a model with 4 registers.
  if (reg >= 0 && static_cast<size_t>(reg) < model.registers.size()) return model.registers[reg];
  return "#"s + std::to_string(reg);
}

std::string material_text(const Model& model, const Material& m) {
  // This text is part of the group key, so whatever is written here must match exactly, and a
  // field left out is not compared. Adding a field splits groups that used to match.
  std::string text = m.shader + " flags " + std::to_string(m.matflags);
  // The alpha test value counts only when bit 0 of the flags is set; otherwise a difference in it
  // is ignored.
  if (m.matflags & 1) text += " at "s + std::to_string(m.alphatest);
  text += " glass "s + std::to_string(m.glass) + " emissive " + std::to_string(m.emissive);
  text += " reflect";
  // Rounding to bytes absorbs small float differences: 0.5 and 0.501 scale to 127.5 and 127.755,
  // and both print as 128.
  for (float component : m.reflect) text += " "s + colour_text(component);
  const size_t textures = std::min<size_t>(m.texture_count, kMaxMaterialTextures);
  for (size_t i = 0; i < textures; ++i) {
    const TextureSlot& t = m.textures[i];
    text += " ["s + t.name + " " + std::to_string(t.slot) + " " + std::to_string(t.type) + " " +
            std::to_string(t.flags) + " " + std::to_string(t.frame) + "]";
  }
  // For type 1 the time is a register number. Passing 113, the lowest style for which
  // `register_text` consults the table, makes it print the register's name.
  if (m.texanim_frames != 0 || m.texanim_type != 0 || m.texanim_time != 0)
    text += " anim "s + std::to_string(m.texanim_frames) + "/" + std::to_string(m.texanim_type) + "/" +
            (m.texanim_type == 1 ? register_text(model, 113, m.texanim_time) : std::to_string(m.texanim_time));
  // A generator of style 0 adds nothing to the text, whatever its other fields hold. The same
  // holds for the three below.
  if (m.rgbgen.style != 0) {
    text += generator_head(model, "rgb", m.rgbgen);
    for (int i = 0; i < 3; ++i) text += " "s + colour_text(m.rgbgen.colour_one[i]);
    for (int i = 0; i < 3; ++i) text += " "s + colour_text(m.rgbgen.colour_two[i]);
  }
  if (m.alphagen.style != 0)
    text += generator_head(model, "alpha", m.alphagen) + " " + whole_text(m.alphagen.start) + " " +
            whole_text(m.alphagen.end);
  if (m.ugen.style != 0)
    text += generator_head(model, "ugen", m.ugen) + " " + format_value(m.ugen.start) + " " + format_value(m.ugen.end);
  if (m.vgen.style != 0)
    text += generator_head(model, "vgen", m.vgen) + " " + format_value(m.vgen.start) + " " + format_value(m.vgen.end);
  return text;
}

TriangleGroups collect_strip_triangles(CompareReport* report, const std::string& level_label, const Model& model,
                                       const ModelLod& level) {
  // First the strips' triangles and groups, so that each group's faces are
  // allocated once.
  struct StripTriangles {
    // Held while later strips insert more keys, so the container must keep its elements in place
    // on insertion, as std::map and std::unordered_map do.
    TriangleGroup* group;
    const Strip* strip;
    std::vector<StripTriangle> triangles;
  };
  TriangleGroups groups;
  std::vector<StripTriangles> drawn;
  // Runs on across parts, because each part owns the next strips in the level, opaque ones first.
  // With 2 opaque and 1 alpha strip in part 0, strip 2 is its alpha strip and strip 3 belongs to
  // part 1. Strips beyond the parts' totals are not collected.
  size_t position = 0;  // the next strip of the level
  for (size_t part = 0; part < level.parts.size() && position < level.strips.size(); ++part) {
    const MeshPart& p = level.parts[part];
    const int32_t owned = static_cast<int32_t>(p.opaque_strip_count + p.alpha_strip_count);
    for (int64_t k = 0; k < owned && position < level.strips.size(); ++k, ++position) {
      const Strip& strip = level.strips[position];
      const Material* material = find_material(model, strip.material);
      std::string key = "part " + std::to_string(part) + " " + (material ? material_text(model, *material) : "?");
      if (static_cast<uint64_t>(k) >= p.opaque_strip_count) key += " alpha";
      // The group is created before the strip is expanded, so a material whose strips draw nothing
      // still has a group, and its absence on the other side is reported with 0 triangles.
      TriangleGroup& group = groups[key];
      group.key = key;
      // A strip without indices draws nothing; the builder writes one for a
      // `strip` record without triangles, so it is not malformed.
      if (strip.index_count == 0) continue;
      StripTriangles expanded{&group, &strip, {}};
      // A failing strip is dropped whole, but `continue` still advances the position, so the
      // strips after it keep their part.
      if (strip_triangles(level, strip, &expanded.triangles) != 0) {
        add_malformed(report, level_label + " strip " + std::to_string(position) + ": indices outside its vertex window");
        continue;
      }
      group.triangle_count += static_cast<int32_t>(expanded.triangles.size());
      drawn.push_back(std::move(expanded));
    }
  }

  for (auto& [key, group] : groups) {
    group.faces.model = &model;
    group.faces.level = &level;
    group.faces.vertex_of.reserve(static_cast<size_t>(group.triangle_count));
    group.faces.strip_of.reserve(static_cast<size_t>(group.triangle_count));
    // The count so far served only to reserve space. `account_face` counts each triangle again
    // below, so without this reset the totals would double.
    group.triangle_count = 0;
  }
  for (const StripTriangles& s : drawn) {
    RenderFaces& faces = s.group->faces;
    const uint32_t strip = static_cast<uint32_t>(s.strip - level.strips.data());
    for (const StripTriangle& t : s.triangles) {
      // Triangle indices are relative to the strip's vertex window: with a start of 100, the
      // triangle 0, 1, 2 becomes 100, 101, 102.
      faces.vertex_of.push_back({s.strip->vertex_start + t[0], s.strip->vertex_start + t[1],
                                 s.strip->vertex_start + t[2]});
      // Both lists must have grown before the next line, because indexing `faces` reads the vertex
      // numbers and the strip number of the same face.
      faces.strip_of.push_back(strip);
      account_face(s.group, faces[faces.size() - 1]);
    }
  }
  for (auto& [key, group] : groups) finish_means(&group);
  return groups;
}

void compare_triangle_groups(CompareReport* report, const std::string& level_label, const TriangleGroups& expected,
                             const TriangleGroups& actual) {
  int32_t unpaired = 0;  // groups beyond the pairing's work allowance
  for (const auto& [key, e] : expected) {
    const std::string label = group_label(level_label, key);
    const auto found = actual.find(key);
    if (found == actual.end()) {
      add_difference(report, label + ": missing (" + std::to_string(e.triangle_count) + " triangles)");
      continue;
    }
    const TriangleGroup& a = found->second;
    const FacePairing pairing = pair_faces(e.faces, a.faces, kRenderTolerances);
    if (pairing.paired) {
      compare_render_corners(report, label, e.faces, a.faces, pairing.pairs);
      continue;
    }
    // Running out of the work allowance proves no difference, so no line is added for the failed
    // pairing itself. If the aggregates agree as well, the note at the end is the only trace.
    if (pairing.beyond_allowance) {
      ++unpaired;
      explain_with_aggregates(report, label, e, a);
      continue;
    }
    add_difference(report, label + ": triangle corners differ: " + pairing.failure);
    explain_with_aggregates(report, label, e, a);
  }
  // The loop above sees only keys present in `expected`, so groups found only in `actual` need
  // this second pass.
  for (const auto& [key, a] : actual)
    if (expected.find(key) == expected.end())
      add_difference(report, level_label + " " + key.substr(0, kLabelKeyLength) + ": extra (" +
                                 std::to_string(a.triangle_count) + " triangles)");
  if (unpaired > 0)
    report->notes.push_back(level_label + ": " + std::to_string(unpaired) +
                            " triangle group(s) compared by their aggregates alone: their triangles lie too close "
                            "together to pair within the work allowed");
}

void compare_render_corners(CompareReport* report, const std::string& group_label, const RenderFaces& expected,
                            const RenderFaces& actual, const std::vector<FacePair>& pairs) {
  // Records only the band between the two bounds. For positions, 5e-5 is recorded, while 5e-6
  // counts as equal and 2e-4 is above the limit and left out.
  auto drift_between = [&](const char* quantity, double d, double epsilon, double limit) {
    if (d > epsilon && d <= limit) record_drift(report, quantity, d, group_label, 1);
  };
  for (const FacePair& pair : pairs) {
    // Equal corners measure 0 in every quantity and record nothing.
    if (same_render_corners(expected, pair.expected, actual, pair.actual, pair.rotation)) continue;
    const ComparisonFace ef = expected[pair.expected];
    const ComparisonFace af = actual[pair.actual];
    const uint32_t copies = static_cast<uint32_t>(pair.copies);
    for (int j = 0; j < 3; ++j) {
      const ComparisonCorner& e = ef.corners[j];
      // The pairing may match faces that start at different corners. With rotation 2, expected
      // corners 0, 1 and 2 meet actual corners 2, 0 and 1.
      const ComparisonCorner& a = af.corners[(j + pair.rotation) % 3];
      drift_between("render corner positions (m)", component_distance(e.position, a.position), 1e-5, 1e-4);

      const bool e_nan = std::isnan(e.normal[0]) || std::isnan(e.normal[1]) || std::isnan(e.normal[2]);
      const bool a_nan = std::isnan(a.normal[0]) || std::isnan(a.normal[1]) || std::isnan(a.normal[2]);
      // A zero-length normal has no direction to measure an angle from, so gaining one is recorded
      // under its own name with the value 1. A NaN normal is not taken for zero on the expected
      // side but counts as directed on the actual side.
      const bool e_zero = !e_nan && std::sqrt(dot(e.normal, e.normal)) < 1e-6;
      const bool a_directed = a_nan || !(std::sqrt(dot(a.normal, a.normal)) < 1e-6);
      if (e_zero && a_directed)
        record_drift(report, "zero-length vertex normals given a direction", 1, group_label, copies);
      else
        drift_between("render vertex normals (degrees)", angle_degrees(e.normal, a.normal), 0.001, 2);

      drift_between("render UVs", component_distance(e.uv, a.uv), 1e-6, 1e-4);
      // Weights are comparable slot by slot only when the bones agree. Infinity exceeds the limit
      // in `drift_between`, so differing bones record no drift here.
      const double skin = e.bones == a.bones ? component_distance(e.weights, a.weights) : INFINITY;
      drift_between("skin weights", skin, 1e-6, 1e-4);

      if (e.has_tangent_frame && a.has_tangent_frame) {
        const std::array<double, 6> et = {e.tangent[0], e.tangent[1], e.tangent[2],
                                          e.bitangent[0], e.bitangent[1], e.bitangent[2]};
        const std::array<double, 6> at = {a.tangent[0], a.tangent[1], a.tangent[2],
                                          a.bitangent[0], a.bitangent[1], a.bitangent[2]};
        const double d = component_distance(et, at);
        // Unlike the quantities above, this has no upper limit, so a large tangent difference is
        // recorded as drift too. Corners where either side lacks a tangent frame are not measured.
        if (d > 1e-4)
          record_drift(report,
                       "tangent/bitangent values (the builder derives them by the Kelso rule; retail's tool is "
                       "unwitnessed)",
                       d, group_label, copies);
      }
    }
  }
}

}  // namespace t3di
