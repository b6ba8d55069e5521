// The collision subtree and the occluders, made visible: collision faces as
// a mesh per section, each volume as the closed mesh its planes cut, each
// occluder as the mesh of its faces. The exact tables travel in extras.
#include <algorithm>
#include <cmath>

#include "gltf/model_export.h"
#include "gltf/model_records_json.h"

namespace t3di {
namespace {

using nlohmann::json;
using Vec = std::array<double, 3>;

// Replaces whatever extras the target held, so each node needs its whole value built before a
// single call.
void set_extras(tinygltf::Value& target, const json& value) { target = to_value(json{{"t3di", value}}); }

// A run of a shared table: [begin, end), cut at the table's end.
struct Run {
  size_t begin = 0;
  size_t end = 0;
};

// Takes the next count entries at the cursor and moves the cursor past them, so calls must follow
// the order of the records. A zero or negative count gives an empty run and leaves the cursor
// alone. With cursor 10, count 5 and a table of 12, the run is [10, 12), the cursor becomes 12,
// and later runs are empty.
Run take_run(size_t& cursor, int64_t count, size_t table_size) {
  Run run{cursor, cursor};
  if (count > 0) run.end = static_cast<size_t>(std::min<uint64_t>(table_size, cursor + static_cast<uint64_t>(count)));
  cursor = run.end;
  return run;
}

// A mesh of triangles over glTF positions, without material; -1 when empty.
int add_triangle_mesh(GltfDocument& doc, const std::string& name, const std::vector<float>& positions,
                      const std::vector<uint32_t>& indices) {
  // Leaving before the accessors are made keeps the document free of vertex data that no mesh
  // uses, even when positions is not empty.
  if (indices.empty()) return -1;
  tinygltf::Primitive p;
  p.mode = TINYGLTF_MODE_TRIANGLES;
  p.attributes["POSITION"] = add_float_accessor(doc, positions, TINYGLTF_TYPE_VEC3, true, TINYGLTF_TARGET_ARRAY_BUFFER);
  // The vertex count passed along is the number of positions, three floats each.
  p.indices = add_index_accessor(doc, indices, static_cast<uint32_t>(positions.size() / 3));
  tinygltf::Mesh mesh;
  mesh.name = clean_name(name);
  mesh.primitives.push_back(p);
  doc.gltf.meshes.push_back(mesh);
  return static_cast<int>(doc.gltf.meshes.size() - 1);
}

void push_mission(std::vector<float>& out, double x, double y, double z) {
  const Vec g = gltf_from_mission(x, y, z);
  // A value that is not finite becomes 0 instead of dropping the vertex, because the triangle
  // indices count on one position per source vertex.
  for (double v : g) out.push_back(std::isfinite(v) ? static_cast<float>(v) : 0.0f);
}

// Tests the squared length of the cross product of two edges, which is the square of twice the
// area. Legs of 1e-4 at a right angle give 1e-16 and pass; legs of 1e-6 give 1e-24 and count as
// degenerate. It reads the stored floats, so corners that differ only as doubles are caught too.
bool degenerate(const std::vector<float>& p, uint32_t a, uint32_t b, uint32_t c) {
  auto at = [&](uint32_t i, int k) { return static_cast<double>(p[3 * i + static_cast<uint32_t>(k)]); };
  const double ux = at(b, 0) - at(a, 0), uy = at(b, 1) - at(a, 1), uz = at(b, 2) - at(a, 2);
  const double vx = at(c, 0) - at(a, 0), vy = at(c, 1) - at(a, 1), vz = at(c, 2) - at(a, 2);
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  // Written as a negated comparison so that a NaN also counts as degenerate.
  return !(cx * cx + cy * cy + cz * cz > 1e-20);
}

// The closed mesh of the convex solid n.p + d <= 0 over every plane, in
// mission axes, written as glTF positions and outward triangles. Corners are
// found among the meets of plane triples, a cubic search: each volume is
// bounded in planes, and all volumes together share one budget of triples,
// past which volumes are left without a mesh (their values travel all the
// same).
constexpr size_t kMaxVolumePlanes = 64;

// Appends to positions and indices, and does so only after every early return, so a refused volume
// leaves both as they were. It works in four steps: normalise and merge the planes, meet them in
// triples to find corners, keep the corners inside all planes, then build a triangle fan on each
// plane.
void volume_mesh(const std::vector<std::array<double, 4>>& all_planes, uint64_t& budget,
                 std::vector<float>& positions, std::vector<uint32_t>& indices) {
  // This limit on the raw list bounds the pairwise search for repeats below; the tighter limit
  // applies once repeats are gone.
  if (all_planes.size() > 2 * kMaxVolumePlanes) return;
  // Unit planes, each once: a box plane often repeats one of the volume's.
  std::vector<std::array<double, 4>> planes;
  for (const auto& pl : all_planes) {
    const double len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
    // The negated test drops NaN lengths as well as zero normals, which the next step would divide
    // by.
    if (!(len > 1e-9) || !std::isfinite(len) || !std::isfinite(pl[3])) continue;
    // Dividing d by the same length leaves the plane where it was and turns n.p + d into a
    // distance, so the tolerances below mean the same for every plane. For example (0, 0, 2, -4)
    // becomes (0, 0, 1, -2), still z <= 2.
    const std::array<double, 4> unit{pl[0] / len, pl[1] / len, pl[2] / len, pl[3] / len};
    bool repeated = false;
    for (const auto& f : planes)
      repeated = repeated || (std::fabs(f[0] - unit[0]) < 1e-6 && std::fabs(f[1] - unit[1]) < 1e-6 &&
                              std::fabs(f[2] - unit[2]) < 1e-6 && std::fabs(f[3] - unit[3]) < 1e-6);
    // A plane kept twice would get its face drawn twice and would raise the work estimate.
    // Opposite sides of a flat solid both stay, since their normals differ in sign.
    if (!repeated) planes.push_back(unit);
  }
  const size_t n = planes.size();
  // Fewer than four planes cannot close off a solid.
  if (n < 4 || n > kMaxVolumePlanes) return;
  // About n^3/6 triples, each checked against up to n planes. A plain box of 6 planes costs 216, a
  // volume of 64 planes about 2.8 million. A volume too dear for what is left takes nothing from
  // the budget, so a smaller one after it can still get its mesh.
  const uint64_t work = static_cast<uint64_t>(n) * n * n * n / 6;
  if (work > budget) return;
  budget -= work;
  std::vector<Vec> corners;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (size_t k = j + 1; k < n; ++k) {
        const auto& a = planes[i];
        const auto& b = planes[j];
        const auto& c = planes[k];
        // Solve [a;b;c] p = -d by Cramer's rule.
        const Vec bc{b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
        const double det = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
        // A determinant near zero means the three planes share no single point, as when two of
        // them are the opposite sides of a box.
        if (std::fabs(det) < 1e-9) continue;
        const Vec ca{c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2], c[0] * a[1] - c[1] * a[0]};
        const Vec ab{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        Vec p{};
        // For x <= 1, y <= 2 and z <= 3 the d values are -1, -2 and -3 and det is 1, which gives
        // the corner (1, 2, 3).
        for (int r = 0; r < 3; ++r) p[r] = (-a[3] * bc[r] - b[3] * ca[r] - c[3] * ab[r]) / det;
        bool inside = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        // The meet of three planes may lie outside a fourth, so every plane is checked. The slack
        // of 1e-4 keeps rounding from rejecting a corner that lies on its own planes.
        for (size_t q = 0; q < n && inside; ++q)
          inside = planes[q][0] * p[0] + planes[q][1] * p[1] + planes[q][2] * p[2] + planes[q][3] <= 1e-4;
        if (!inside) continue;
        // Where more than three planes meet, several triples find the same point: the tip of a
        // four-sided pyramid turns up four times. Repeats would put coinciding corners into the
        // fans.
        bool seen = false;
        for (const Vec& o : corners)
          if (std::fabs(o[0] - p[0]) < 1e-6 && std::fabs(o[1] - p[1]) < 1e-6 && std::fabs(o[2] - p[2]) < 1e-6) seen = true;
        if (!seen && corners.size() < 4 * n * n) corners.push_back(p);
      }
  if (corners.size() < 4) return;
  // Indices are offset by the vertices already in positions, so the mesh can be added behind
  // others.
  const uint32_t base = static_cast<uint32_t>(positions.size() / 3);
  for (const Vec& c : corners) push_mission(positions, c[0], c[1], c[2]);
  for (const auto& pl : planes) {
    // The planes are unit length by now, so this factor changes nothing in the tolerance or the
    // normal.
    const double len = 1.0;
    std::vector<uint32_t> on;
    Vec centre{0, 0, 0};
    for (uint32_t i = 0; i < corners.size(); ++i) {
      const Vec& c = corners[i];
      // Uses the same tolerance as the inside test, so a corner accepted there is also found on
      // the planes that made it.
      if (std::fabs(pl[0] * c[0] + pl[1] * c[1] + pl[2] * c[2] + pl[3]) <= 1e-4 * std::max(1.0, len)) {
        on.push_back(i);
        for (int r = 0; r < 3; ++r) centre[r] += c[r];
      }
    }
    // A plane that touches the solid only at an edge or a corner, or misses it, has no face to
    // draw.
    if (on.size() < 3) continue;
    // The mean of the corners lies within the convex face, so the corners go round it and can be
    // ordered by angle.
    for (double& v : centre) v /= static_cast<double>(on.size());
    const Vec nrm{pl[0] / len, pl[1] / len, pl[2] / len};
    // A basis of the plane, then corners by angle: counter-clockwise seen
    // from outside, in mission axes.
    Vec u = std::fabs(nrm[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
    Vec v{nrm[1] * u[2] - nrm[2] * u[1], nrm[2] * u[0] - nrm[0] * u[2], nrm[0] * u[1] - nrm[1] * u[0]};
    // Recomputing u from v and the normal makes it perpendicular to both, and u x v points along
    // the normal, so growing angles run counter-clockwise from outside. For the normal (0, 0, 1)
    // this gives u = (1, 0, 0) and v = (0, 1, 0).
    u = {v[1] * nrm[2] - v[2] * nrm[1], v[2] * nrm[0] - v[0] * nrm[2], v[0] * nrm[1] - v[1] * nrm[0]};
    std::sort(on.begin(), on.end(), [&](uint32_t a, uint32_t b) {
      auto angle = [&](uint32_t i) {
        const Vec d{corners[i][0] - centre[0], corners[i][1] - centre[1], corners[i][2] - centre[2]};
        return std::atan2(d[0] * v[0] + d[1] * v[1] + d[2] * v[2], d[0] * u[0] + d[1] * u[1] + d[2] * u[2]);
      };
      return angle(a) < angle(b);
    });
    // A fan from the first corner, valid because the face is convex and its corners are sorted.
    // Four corners give (0, 1, 2) and (0, 2, 3).
    for (size_t k = 1; k + 1 < on.size(); ++k) {
      // The mission-to-glTF change, (x, y, z) to (y, z, x), is a rotation:
      // the corners keep their order.
      const uint32_t a = base + on[0], b = base + on[k], c = base + on[k + 1];
      if (!degenerate(positions, a, b, c)) indices.insert(indices.end(), {a, b, c});
    }
  }
}

}  // namespace

// Returns the index of the group node, or -1 when the model has no collision block. Sections hang
// under the group and volumes under their section.
int export_collision(const Model& model, GltfDocument& doc) {
  if (!model.collision) return -1;
  const CollisionBlock& block = *model.collision;
  const int group = add_node(doc, "collision", -1);
  uint64_t budget = 50'000'000;  // plane-triple checks for all volume meshes
  // The records hold counts and no start offsets, so these cursors run on across all sections.
  // Skipping or reordering a take_run call would shift the data of every later section or volume.
  size_t vert_cursor = 0, normal_cursor = 0, face_cursor = 0, volume_cursor = 0, plane_cursor = 0;
  for (size_t s = 0; s < block.sections.size(); ++s) {
    const CollisionSection& section = block.sections[s];
    const std::string name = "collision_section" + std::to_string(s);
    const int node = add_node(doc, name, group);
    const Run verts = take_run(vert_cursor, section.vertex_count, block.verts.size());
    const Run normals = take_run(normal_cursor, section.normal_count, block.normals.size());
    const Run faces = take_run(face_cursor, section.face_count, block.bullet_faces.size());
    const Run volumes = take_run(volume_cursor, section.volume_count, block.volumes.size());
    json extras{{"section", s}, {"record", collision_section_json(section)}};
    PackedRows vj, nj, fj;
    std::vector<float> positions;
    for (size_t i = verts.begin; i < verts.end; ++i) {
      pack_collision_vertex(vj, block.verts[i]);
      // One position per vertex of the run, in order, so the face corners can serve as mesh
      // indices unchanged.
      push_mission(positions, block.verts[i][0], block.verts[i][1], block.verts[i][2]);
    }
    for (size_t i = normals.begin; i < normals.end; ++i) pack_collision_normal(nj, block.normals[i]);
    std::vector<uint32_t> indices;
    const size_t count = verts.end - verts.begin;
    for (size_t i = faces.begin; i < faces.end; ++i) {
      const BulletFace& f = block.bullet_faces[i];
      // Packed before the checks below, so a face that cannot be drawn still travels in the
      // extras.
      pack_bullet_face(fj, f);
      const auto& c = f.corners;
      // Negative corners must go before the casts, which would turn them into huge unsigned
      // values.
      if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
      const auto a = static_cast<uint32_t>(c[0]), b = static_cast<uint32_t>(c[1]), d = static_cast<uint32_t>(c[2]);
      // Corners count from the start of this section's run, so they are held against its length
      // and not against the whole table.
      if (a >= count || b >= count || d >= count || a == b || b == d || a == d) continue;
      // Faces wind outward in mission axes, and so in glTF axes (a rotation).
      indices.insert(indices.end(), {a, b, d});
    }
    extras["verts"] = packed_json(vj);
    extras["normals"] = packed_json(nj);
    extras["faces"] = packed_json(fj);
    set_extras(doc.gltf.nodes[static_cast<size_t>(node)].extras, extras);
    const int mesh = add_triangle_mesh(doc, name + "_faces", positions, indices);
    // Without a drawable face the node keeps its extras and simply has no mesh.
    if (mesh >= 0) doc.gltf.nodes[static_cast<size_t>(node)].mesh = mesh;
    for (size_t v = volumes.begin; v < volumes.end; ++v) {
      const CollisionVolume& volume = block.volumes[v];
      // Taken for every volume, whether or not it ends up with a mesh, so the next volume starts
      // at its own planes.
      const Run planes = take_run(plane_cursor, volume.plane_count, block.volume_planes.size());
      // The name counts volumes within the section, while the extras below hold the index in the
      // whole table. If section 0 has three volumes, the first of section 1 is named
      // "collision_section1_volume0" and carries volume 3.
      const std::string vname = name + "_volume" + std::to_string(v - volumes.begin);
      const int vnode = add_node(doc, vname, node);
      PackedRows pj;
      // Kept apart from the packed rows because the box planes are added only here; the extras
      // hold just the volume's own planes.
      std::vector<std::array<double, 4>> cut;
      for (size_t i = planes.begin; i < planes.end; ++i) {
        const VolumePlane& p = block.volume_planes[i];
        pack_volume_plane(pj, p);
        cut.push_back({p.normal[0], p.normal[1], p.normal[2], p.d});
      }
      // The volume's box bounds the solid too, so an open plane set still
      // shows as a closed mesh.
      const auto& box = volume.box;
      // A box with a minimum above its maximum would cut everything away, so it is left out and
      // the volume's own planes stand alone.
      if (box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5]) {
        for (int axis = 0; axis < 3; ++axis) {
          // Box values are divided by 65536 to match the planes. A minimum of -65536 and a maximum
          // of 131072 on x become -x - 1 <= 0 and x - 2 <= 0, that is -1 <= x <= 2.
          std::array<double, 4> hi{0, 0, 0, -box[static_cast<size_t>(axis) + 3] / 65536.0};
          hi[static_cast<size_t>(axis)] = 1;
          std::array<double, 4> lo{0, 0, 0, box[static_cast<size_t>(axis)] / 65536.0};
          lo[static_cast<size_t>(axis)] = -1;
          cut.push_back(hi);
          cut.push_back(lo);
        }
      }
      std::vector<float> vpos;
      std::vector<uint32_t> vind;
      volume_mesh(cut, budget, vpos, vind);
      set_extras(doc.gltf.nodes[static_cast<size_t>(vnode)].extras,
                 json{{"section", s}, {"volume", v}, {"record", collision_volume_json(volume)}, {"planes", packed_json(pj)}});
      const int vmesh = add_triangle_mesh(doc, vname, vpos, vind);
      if (vmesh >= 0) doc.gltf.nodes[static_cast<size_t>(vnode)].mesh = vmesh;
    }
  }
  json translations = json::array();
  for (const auto& t : block.translations) translations.push_back(json::array({t[0], t[1], t[2]}));
  // The cursors now stand behind the last run, so what follows them belongs to no section. Ten
  // vertices with section counts 4 and 3 leave vertices 7 to 9 here. Runs and rest together hold
  // each table entry once, which is why this must come after the loop.
  PackedRows rest_verts, rest_normals, rest_faces, rest_planes;
  json rest_volumes = json::array();
  for (size_t i = vert_cursor; i < block.verts.size(); ++i) pack_collision_vertex(rest_verts, block.verts[i]);
  for (size_t i = normal_cursor; i < block.normals.size(); ++i) pack_collision_normal(rest_normals, block.normals[i]);
  for (size_t i = face_cursor; i < block.bullet_faces.size(); ++i) pack_bullet_face(rest_faces, block.bullet_faces[i]);
  for (size_t i = volume_cursor; i < block.volumes.size(); ++i) rest_volumes.push_back(collision_volume_json(block.volumes[i]));
  for (size_t i = plane_cursor; i < block.volume_planes.size(); ++i) pack_volume_plane(rest_planes, block.volume_planes[i]);
  const json rest{{"verts", packed_json(rest_verts)},   {"normals", packed_json(rest_normals)},
                  {"faces", packed_json(rest_faces)},   {"volumes", rest_volumes},
                  {"volume_planes", packed_json(rest_planes)}};
  set_extras(doc.gltf.nodes[static_cast<size_t>(group)].extras,
             json{{"bounds", collision_bounds_json(block.bounds)},
                  {"section_count", block.sections.size()},
                  {"translations", translations},
                  {"rest", rest}});
  return group;
}

// Gives -1 only when all four tables are empty; entries without any record still get a group node,
// whose "rest" carries them.
int export_occlusion(const Model& model, GltfDocument& doc) {
  if (model.occ_records.empty() && model.occ_verts.empty() && model.occ_planes.empty() && model.occ_faces.empty())
    return -1;
  const int group = add_node(doc, "occlusion", -1);
  // As with the collision sections, each record takes its share by count alone, so the records
  // must be walked in order.
  size_t vert_cursor = 0, plane_cursor = 0, face_cursor = 0;
  for (size_t r = 0; r < model.occ_records.size(); ++r) {
    const OcclusionRecord& record = model.occ_records[r];
    const std::string name = "occluder" + std::to_string(r);
    const int node = add_node(doc, name, group);
    const Run verts = take_run(vert_cursor, record.vert_count, model.occ_verts.size());
    const Run planes = take_run(plane_cursor, record.plane_count, model.occ_planes.size());
    const Run faces = take_run(face_cursor, record.face_count, model.occ_faces.size());
    PackedRows vj, pj, fj;
    std::vector<float> positions;
    for (size_t i = verts.begin; i < verts.end; ++i) {
      pack_occ_vertex(vj, model.occ_verts[i]);
      // Occluder vertices go through the model axes, not the mission axes used for collision.
      const auto g = gltf_from_model(model.occ_verts[i].position);
      for (float v : g) positions.push_back(std::isfinite(v) ? v : 0.0f);
    }
    for (size_t i = planes.begin; i < planes.end; ++i) pack_occ_plane(pj, model.occ_planes[i]);
    std::vector<uint32_t> indices;
    const size_t count = verts.end - verts.begin;
    for (size_t i = faces.begin; i < faces.end; ++i) {
      const OccFace& f = model.occ_faces[i];
      pack_occ_face(fj, f);
      const uint32_t a = f.corners[0], b = f.corners[1], c = f.corners[2];
      // Corners are relative to this occluder's own vertices; a face that points past them or
      // repeats one stays in the packed rows but is not drawn.
      if (a >= count || b >= count || c >= count || a == b || b == c || a == c) continue;
      // The last two corners change places, which reverses the winding: (0, 1, 2) is drawn as (0,
      // 2, 1). The packed face keeps the stored order.
      indices.insert(indices.end(), {a, c, b});
    }
    set_extras(doc.gltf.nodes[static_cast<size_t>(node)].extras,
               json{{"occluder", r}, {"record", occlusion_record_json(record)}, {"verts", packed_json(vj)}, {"planes", packed_json(pj)}, {"faces", packed_json(fj)}});
    const int mesh = add_triangle_mesh(doc, name, positions, indices);
    if (mesh >= 0) doc.gltf.nodes[static_cast<size_t>(node)].mesh = mesh;
  }
  // Entries past the last record's runs, gathered after the loop for the same reason as in the
  // collision export.
  PackedRows rest_verts, rest_planes, rest_faces;
  for (size_t i = vert_cursor; i < model.occ_verts.size(); ++i) pack_occ_vertex(rest_verts, model.occ_verts[i]);
  for (size_t i = plane_cursor; i < model.occ_planes.size(); ++i) pack_occ_plane(rest_planes, model.occ_planes[i]);
  for (size_t i = face_cursor; i < model.occ_faces.size(); ++i) pack_occ_face(rest_faces, model.occ_faces[i]);
  const json rest{{"verts", packed_json(rest_verts)}, {"planes", packed_json(rest_planes)}, {"faces", packed_json(rest_faces)}};
  set_extras(doc.gltf.nodes[static_cast<size_t>(group)].extras,
             json{{"record_count", model.occ_records.size()}, {"rest", rest}});
  return group;
}

}  // namespace t3di
