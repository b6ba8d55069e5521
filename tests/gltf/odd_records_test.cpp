// Records a viewer cannot show as stored still export, and their stored
// values travel exactly in extras: a strip naming a missing material with a
// window past the vertex pool, a normal that is not unit length, a matrix
// holding NaN, a part whose parent comes later, and a collision block.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "gltf/gltf_output.h"
#include "gltf/model_export.h"
#include "gltf_fixture.h"
#include "support/model_fixtures.h"

namespace t3di::test {
namespace {

tinygltf::Model round_trip(GltfDocument& doc) {
  std::string bytes;
  EXPECT_TRUE(glb_bytes(doc, bytes));
  tinygltf::TinyGLTF loader;
  tinygltf::Model gltf;
  std::string error, warning;
  EXPECT_TRUE(loader.LoadBinaryFromMemory(&gltf, &error, &warning, reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<unsigned int>(bytes.size())))
      << error;
  return gltf;
}

TEST(GltfOddRecords, ExportAndKeepTheirStoredValues) {
  Model model = grid_model();
  ModelLod& lod = model.lods[0];
  lod.vertices[4].normal = {0, 2, 0};
  Strip odd = lod.strips[0];
  odd.material = 7;
  odd.vertex_count = 1000;  // runs past the pool of 9
  lod.strips.push_back(odd);
  lod.parts[0].alpha_strip_count = 1;
  MeshPart late = lod.parts[0];
  late.opaque_strip_count = late.alpha_strip_count = 0;
  late.parent = 2;  // a later part: hung on the level instead
  lod.parts.push_back(late);
  lod.parts.push_back(lod.parts[0]);
  lod.parts.back().opaque_strip_count = lod.parts.back().alpha_strip_count = 0;
  std::array<float, 16> matrix{};
  matrix[0] = std::numeric_limits<float>::quiet_NaN();
  model.matrices = {matrix};
  model.collision = ground_collision();

  GltfDocument doc;
  export_model(model, "/nonexistent/crate.3di", doc);
  EXPECT_EQ(doc.notes, std::vector<std::string>{"material 0: texture 'body' is not beside the model (left untextured)"});
  const tinygltf::Model gltf = round_trip(doc);

  const nlohmann::json header = t3di_extras(gltf.scenes[0].extras)["model"];
  // A float array holding NaN is written wholly as bit patterns.
  EXPECT_EQ(header["matrices"][0][0], "0x7fc00000");
  EXPECT_EQ(header["matrices"][0][1], "0x00000000");
  EXPECT_EQ(header["max_radius"], 0x18000);

  const int mesh_node = find_node(gltf, "lod0_part0_mesh");
  ASSERT_GE(mesh_node, 0);
  const auto& mesh = gltf.meshes[static_cast<size_t>(gltf.nodes[static_cast<size_t>(mesh_node)].mesh)];
  ASSERT_EQ(mesh.primitives.size(), 2u);
  EXPECT_EQ(mesh.primitives[1].material, -1);  // material 7 does not exist
  const nlohmann::json strips = t3di_extras(mesh.extras)["strips"];
  EXPECT_EQ(strips[1]["material"], 7);
  EXPECT_EQ(strips[1]["vertex_count"], 1000);
  EXPECT_EQ(strips[1]["vertex_total"], 9);  // only the pool's vertices
  // Vertex 4's stored normal (0, 2, 0): its number, then three floats.
  const float two = 2;
  uint8_t row[16] = {4, 0, 0, 0};
  std::memcpy(row + 8, &two, 4);
  EXPECT_EQ(strips[0]["exact_normals"], hex_bytes(row, 16));
  const auto normals = accessor_values(gltf, mesh.primitives[0].attributes.at("NORMAL"));
  EXPECT_EQ(normals[3 * 4 + 1], 1.0);

  // The later-parented part hangs on the level; its record keeps parent 2.
  const int level = find_node(gltf, "lod0");
  const int late_node = find_node(gltf, "lod0_part1");
  const auto& children = gltf.nodes[static_cast<size_t>(level)].children;
  EXPECT_NE(std::find(children.begin(), children.end(), late_node), children.end());
  EXPECT_EQ(t3di_extras(gltf.nodes[static_cast<size_t>(late_node)].extras)["record"]["parent"], 2);

  const int volume = find_node(gltf, "collision_section0_volume0");
  ASSERT_GE(volume, 0);
  EXPECT_GE(gltf.nodes[static_cast<size_t>(volume)].mesh, 0);
  EXPECT_EQ(t3di_extras(gltf.nodes[static_cast<size_t>(volume)].extras)["planes"].get<std::string>().size(),
            2u * 18 * 6);
}

TEST(GltfOddRecords, AnEmptyModelStillMakesAValidScene) {
  Model model;
  GltfDocument doc;
  export_model(model, "empty.3di", doc);
  const tinygltf::Model gltf = round_trip(doc);
  ASSERT_EQ(gltf.scenes.size(), 1u);
  EXPECT_EQ(gltf.scenes[0].nodes.size(), 1u);
}

}  // namespace
}  // namespace t3di::test
