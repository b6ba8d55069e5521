/*
 * Fills model and collision records by hand, so counts, strides and flags must be kept in step
 * with the arrays they describe. Vertices take their layout from the level at the moment they are
 * added, so vertex_flags has to be set before add_vertex is called.
 */
#include "support/model_fixtures.h"

#include <cstdint>
#include <vector>

#include "model3di/writer.h"
#include "support/tool_runner.h"

namespace t3di::test {

uint16_t add_vertex(ModelLod* lod, std::array<float, 3> position, std::array<float, 3> normal) {
  RenderVertex v;
  v.position = position;
  v.normal = normal;
  v.uv0 = {position[0], position[2]};
  // Both sets start equal because the scene writer tests expect no uv1 record until a vertex's
  // second set differs.
  v.uv1 = v.uv0;
  v.layout_flags = lod->vertex_flags;
  v.has_tangent_frame = (lod->vertex_flags & kVertexTangentFrame) != 0;
  v.is_skinned = (lod->vertex_flags & kVertexSkinned) != 0;
  lod->vertices.push_back(v);
  return static_cast<uint16_t>(lod->vertices.size() - 1);
}

Model grid_model() {
  Model m;
  m.has_header = 1;
  m.name = "crate";
  m.mesh_type = 1;
  m.declared_lod_count = 1;
  m.max_radius = 0x18000;  // 1.5 m
  m.registers = {"DOOR_00", "SWING"};
  m.register_stride = 24;
  m.material_stride = 584;
  Material material;
  material.shader = "FF_ST_OP";
  material.texture_count = 1;
  material.textures[0].name = "body";
  material.alphagen.reg = material.rgbgen.reg = material.rgbgen2.reg = material.ugen.reg = material.vgen.reg = -1;
  m.materials.push_back(material);

  ModelLod lod;
  lod.type = "LOD0";
  lod.vertex_stride = 40;
  lod.strip_stride = 48;
  lod.panm_stride = 68;
  lod.has_panm = 1;
  for (float z : {-1.0f, 0.0f, 1.0f})
    for (float x : {-1.0f, 0.0f, 1.0f}) add_vertex(&lod, {x, 0, z});
  // Each grid cell (lower-left corner k) is cut into two triangles.
  for (uint16_t k : {0, 1, 3, 4}) {
    // Vertices run along x first, three to a row, so k + 1 is the next x and k + 3 the next z; k =
    // 2 is left out because it ends a row. Cell 0 gives 0 3 1 and 1 3 4, and this corner order
    // makes (c - a) x (b - a) point to +y, like the vertex normals.
    const uint16_t a = k, b = static_cast<uint16_t>(k + 1), c = static_cast<uint16_t>(k + 3),
                   d = static_cast<uint16_t>(k + 4);
    lod.indices.insert(lod.indices.end(), {a, c, b, b, c, d});
  }
  Strip strip;
  strip.index_count = static_cast<uint16_t>(lod.indices.size());
  strip.triangle_count = 8;
  strip.vertex_count = static_cast<uint32_t>(lod.vertices.size());
  lod.strips.push_back(strip);
  MeshPart part;
  part.opaque_strip_count = 1;
  part.parent = -1;
  part.sphere_radius = 1.5f;
  lod.parts.push_back(part);
  PanmRow row;
  lod.panm.push_back(row);
  m.lods.push_back(lod);
  return m;
}

std::vector<VolumePlane> box_planes() {
  std::vector<VolumePlane> planes;
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {-1.0f, 1.0f}) {
      VolumePlane plane;
      plane.normal[axis] = sign;
      // With a plane read as normal . p + d = 0, the normals point outwards: the value is 0 on
      // each face and -0.5 at the origin.
      plane.d = -0.5f;
      planes.push_back(plane);
    }
  return planes;
}

CollisionBlock ground_collision() {
  CollisionBlock block;
  block.bounds.bbox_min = {-1, -1, 0};
  block.bounds.bbox_max = {1, 1, 0.5f};
  block.bounds.radii = {1.5f, 1.5f, 1.5f};
  // The triangle lies in the plane z = 0 and faces +z, unlike the render grid, which lies in y =
  // 0.
  block.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  block.normals = {{{0, 0, 1}, 1}};
  BulletFace face;
  face.corners = {0, 1, 2};
  face.face_words = {0, 0, 0, 0, 0x10000, 0x10000, 0};
  face.poly_type = 3;
  block.bullet_faces = {face};
  block.volume_planes = box_planes();
  CollisionVolume volume;
  volume.type = 1;
  // Fixed point with 16 fraction bits: 0x8000 is 0.5, so the box agrees with the planes from
  // box_planes.
  volume.box = {-0x8000, -0x8000, -0x8000, 0x8000, 0x8000, 0x8000};
  volume.plane_count = 6;
  block.volumes = {volume};
  CollisionSection section;
  // These counts repeat the sizes of the arrays above and must change with them.
  section.vertex_count = 3;
  section.face_count = 1;
  section.normal_count = 1;
  section.volume_count = 1;
  section.parent = -1;
  section.box_max = {0x10000, 0x10000, 0};
  block.sections = {section};
  return block;
}

bool write_model_to(const Model& model, const std::string& path) {
  std::vector<uint8_t> bytes;
  // A refused model returns before the path is opened, so a file already there stays untouched.
  if (write_model(model, &bytes) != 0) return false;
  write_bytes(path, bytes);
  return true;
}

}  // namespace t3di::test
