// Model export: what a viewer shows (axes, winding, nodes, skins, materials,
// textures) and the exact values carried in extras.
#include <cmath>
#include <map>
#include <cstring>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "gltf/gltf_output.h"
#include "gltf/model_export.h"
#include "gltf_fixture.h"
#include "sceneexport/scene_generator.h"
#include "support/build_fixture.h"

namespace t3di::test {
namespace {

// Checks exported glTF by reading it back through the loader. Most tests go through export_example
// or run the tool directly: build an example model in a scratch directory, export it with the
// command line tool, then load the file and look up nodes by name. The last test calls
// export_model on generated models in memory and writes the document itself. Stored values come
// from the t3di extras and are compared with what the glTF accessors and nodes show. A failed
// export is only recorded here, so loading is still tried and a missing file then shows up as
// further failures.
tinygltf::Model export_example(const std::string& name, const ScratchDir& dir, const std::string& out) {
  const std::string model = build_example_model(name, dir);
  const ToolResult r = run_gltf_tool({"export", model, "-o", out}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return load_gltf(dir.file(out));
}

// Every triangle's geometric normal points the way its vertex normals do.
void expect_outward_triangles(const tinygltf::Model& gltf) {
  // Counts the triangles compared, so that a file with no indexed, normal-bearing primitive fails
  // at the end instead of passing with nothing checked.
  size_t checked = 0;
  for (const auto& mesh : gltf.meshes)
    for (const auto& prim : mesh.primitives) {
      if (prim.indices < 0 || prim.attributes.count("NORMAL") == 0) continue;
      const auto p = accessor_values(gltf, prim.attributes.at("POSITION"));
      const auto n = accessor_values(gltf, prim.attributes.at("NORMAL"));
      const auto idx = accessor_values(gltf, prim.indices);
      // Writing t + 2 on the left keeps the arithmetic unsigned without wrapping: with no indices,
      // idx.size() - 2 would become a huge number.
      for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const size_t a = static_cast<size_t>(idx[t]), b = static_cast<size_t>(idx[t + 1]), c = static_cast<size_t>(idx[t + 2]);
        double u[3], v[3], g[3], s = 0;
        for (int k = 0; k < 3; ++k) u[k] = p[3 * b + k] - p[3 * a + k], v[k] = p[3 * c + k] - p[3 * a + k];
        // The cross product of the two edges leaving corner a. For a = (0,0,0), b = (1,0,0), c =
        // (0,1,0) it is (0,0,1), so counter-clockwise corners give a normal towards the viewer, as
        // glTF expects.
        g[0] = u[1] * v[2] - u[2] * v[1], g[1] = u[2] * v[0] - u[0] * v[2], g[2] = u[0] * v[1] - u[1] * v[0];
        // Only the sign of this sum matters, so neither the cross product nor the normals are
        // scaled to unit length. A triangle with no area gives 0 and fails the check too.
        for (int k = 0; k < 3; ++k) s += g[k] * (n[3 * a + k] + n[3 * b + k] + n[3 * c + k]);
        EXPECT_GT(s, 0) << mesh.name << " triangle " << t / 3;
        ++checked;
      }
    }
  EXPECT_GT(checked, 0u);
}

TEST(GltfModelExport, ExampleTrianglesFaceOutward) {
  ScratchDir dir;
  expect_outward_triangles(export_example("prop", dir, "prop.glb"));
  expect_outward_triangles(export_example("figure", dir, "figure.glb"));
}

TEST(GltfModelExport, RigidPartsAreNodesWithMeshesAndTheRestIsNamedGroups) {
  ScratchDir dir;
  const tinygltf::Model gltf = export_example("prop", dir, "prop.glb");
  ASSERT_EQ(gltf.scenes.size(), 1u);
  const nlohmann::json model = t3di_extras(gltf.scenes[0].extras)["model"];
  EXPECT_EQ(model["name"], "crate_lamp");
  EXPECT_EQ(model["registers"], nlohmann::json::array({"LIGHTSWITCH0"}));
  EXPECT_EQ(model["mesh_type"], 1);
  // The lamp part sits 1 m up in mission axes: +Y in glTF.
  const int lamp = find_node(gltf, "lod0_part1");
  ASSERT_GE(lamp, 0);
  EXPECT_EQ(gltf.nodes[static_cast<size_t>(lamp)].translation, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(gltf.nodes[static_cast<size_t>(find_node(gltf, "lod0_part0"))].children.size(), 2u);  // lamp and mesh
  const int mesh_node = find_node(gltf, "lod0_part1_mesh");
  ASSERT_GE(mesh_node, 0);
  // The exact opposite of the part node's (0, 1, 0). The two cancel out, so the vertices can stay
  // in model coordinates while the part still has its own pivot.
  EXPECT_EQ(gltf.nodes[static_cast<size_t>(mesh_node)].translation, (std::vector<double>{0, -1, 0}));
  for (const char* group : {"lights", "user_points", "occlusion", "collision"}) EXPECT_GE(find_node(gltf, group), 0) << group;
  EXPECT_EQ(gltf.lights.size(), 2u);
  EXPECT_EQ(gltf.lights[0].type, "spot");
  EXPECT_EQ(gltf.lights[1].type, "point");
  const int tip = find_node(gltf, "lamp_tip");
  ASSERT_GE(tip, 0);
  // The stored height is 16.16 fixed point: 85196 / 65536 is about 1.29999. Dividing by a power of
  // two is exact, so the doubles can be compared for equality. The record in extras keeps the raw
  // integer on its stored third axis, while the node has it on Y.
  EXPECT_EQ(gltf.nodes[static_cast<size_t>(tip)].translation, (std::vector<double>{0, 85196 / 65536.0, 0}));
  EXPECT_EQ(t3di_extras(gltf.nodes[static_cast<size_t>(tip)].extras)["record"]["position"],
            nlohmann::json::array({0, 0, 85196}));
  // Both volumes are closed meshes: every edge is shared by two triangles.
  const int volume = find_node(gltf, "collision_section0_volume1");
  ASSERT_GE(volume, 0);
  const auto& prim = gltf.meshes[static_cast<size_t>(gltf.nodes[static_cast<size_t>(volume)].mesh)].primitives[0];
  const auto idx = accessor_values(gltf, prim.indices);
  // Edges are kept with their direction: triangle 0, 1, 2 adds 0-1, 1-2 and 2-0. Neighbours wound
  // the same way walk their common edge in opposite directions, so each edge needs its reverse in
  // the map. This compares indices, not positions, so the volume's triangles must share vertices.
  std::map<std::pair<int, int>, int> edges;
  for (size_t t = 0; t < idx.size(); t += 3)
    for (int k = 0; k < 3; ++k) ++edges[{static_cast<int>(idx[t + k]), static_cast<int>(idx[t + (k + 1) % 3])}];
  for (const auto& [edge, count] : edges) EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
  // Six box faces of two triangles each make 12 triangles, or 36 indices.
  EXPECT_EQ(idx.size(), 36u);
  // And its triangles face out: they enclose a positive volume.
  const auto pos = accessor_values(gltf, prim.attributes.at("POSITION"));
  // Each triangle forms a tetrahedron with the origin, and a · (b × c) is six times its signed
  // volume. Over a closed mesh the parts outside cancel, wherever the origin lies; inward winding
  // would give -0.5 instead of 0.5.
  double volume6 = 0;
  for (size_t t = 0; t < idx.size(); t += 3) {
    const double* a = &pos[3 * static_cast<size_t>(idx[t])];
    const double* b = &pos[3 * static_cast<size_t>(idx[t + 1])];
    const double* c = &pos[3 * static_cast<size_t>(idx[t + 2])];
    volume6 += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  EXPECT_NEAR(volume6 / 6, 0.5, 1e-6);  // the lower half of the crate's box
}

TEST(GltfModelExport, SkinnedLevelsHaveASkinOverTheirPartsAndUnitWeights) {
  ScratchDir dir;
  const tinygltf::Model gltf = export_example("figure", dir, "figure.glb");
  ASSERT_EQ(gltf.scenes.size(), 2u);  // level 1 in a scene of its own
  ASSERT_EQ(gltf.skins.size(), 2u);
  EXPECT_EQ(gltf.skins[0].joints.size(), 3u);
  const auto inverse = accessor_values(gltf, gltf.skins[0].inverseBindMatrices);
  // Each matrix takes 16 values in column-major order, so 16 + 13 is the Y translation of the
  // second joint. It is negative because an inverse bind matrix undoes the joint's rest position.
  EXPECT_FLOAT_EQ(inverse[16 + 13], -1.0f);  // part 1 at 1 m up
  size_t skinned = 0;
  for (const auto& node : gltf.nodes) {
    if (node.mesh < 0 || node.skin < 0) continue;
    ++skinned;
    for (const auto& prim : gltf.meshes[static_cast<size_t>(node.mesh)].primitives) {
      const auto w = accessor_values(gltf, prim.attributes.at("WEIGHTS_0"));
      const auto j = accessor_values(gltf, prim.attributes.at("JOINTS_0"));
      for (size_t v = 0; v < w.size(); v += 4) {
        EXPECT_NEAR(w[v] + w[v + 1] + w[v + 2] + w[v + 3], 1.0, 1e-6);
        for (int k = 0; k < 4; ++k) {
          EXPECT_LT(j[v + k], 3);
          // An unused influence must name joint 0, so no leftover joint number is left beside a
          // zero weight.
          if (w[v + k] == 0) {
            EXPECT_EQ(j[v + k], 0);
          }
        }
      }
    }
  }
  EXPECT_GT(skinned, 0u);
}

// Write callback for stb_image_write, whose context pointer is the std::string to fill. The writer
// may deliver an image in several pieces, so each call appends.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

TEST(GltfModelExport, TexturesBesideTheModelAreConvertedOrReferenced) {
  ScratchDir dir;
  const std::string model = build_example_model("prop", dir);
  const unsigned char pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::string tga;
  stbi_write_tga_to_func(append_bytes, &tga, 2, 2, 3, pixels);
  write_file(dir.file("CRATE.TGA"), tga);  // found whatever its case
  write_file(dir.file("glow.dds"), "DDS |not decoded, only carried");
  const ToolResult r = run_gltf_tool({"export", model, "-o", "prop.glb"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The whole error stream is compared, so this is the only message allowed. A missing texture is
  // a note, and the exit code stays 0.
  EXPECT_EQ(r.err, "tessarin-gltf: note: material 0: texture 'crate_nm.tga' is not beside the model (left untextured)\n");
  const tinygltf::Model gltf = load_gltf(dir.file("prop.glb"));
  ASSERT_EQ(gltf.images.size(), 2u);
  EXPECT_EQ(gltf.images[0].mimeType, "image/png");
  EXPECT_EQ(gltf.images[0].width, 2);  // decoded by the loader: a real PNG
  EXPECT_EQ(gltf.images[1].mimeType, "image/vnd-ms.dds");
  EXPECT_EQ(gltf.materials[0].pbrMetallicRoughness.baseColorTexture.index, 0);
  // Core glTF textures hold PNG or JPEG, so the plain source stays unset and the DDS image is
  // reached through the extension alone.
  EXPECT_EQ(gltf.textures[1].source, -1);
  EXPECT_TRUE(gltf.textures[1].extensions.count("MSFT_texture_dds"));
  EXPECT_EQ(gltf.materials[1].pbrMetallicRoughness.baseColorTexture.index, 1);

  // Beside a .gltf, the PNG and the DDS are files named after the output.
  ASSERT_EQ(run_gltf_tool({"export", model, "-o", "prop.gltf"}, dir.path).exit_code, 0);
  EXPECT_EQ(read_file(dir.file("prop_glow.dds")), "DDS |not decoded, only carried");
  // A PNG file starts with one non-text byte and then the letters PNG, hence the offset of 1.
  EXPECT_EQ(read_file(dir.file("prop_CRATE.png")).substr(1, 3), "PNG");
}

// Generated models, rigid and skinned: every strip of every level is in
// exactly one mesh's extras, with its triangles in the primitive it names,
// and the document reads back.
TEST(GltfModelExport, GeneratedModelsCarryEveryStrip) {
  for (const bool skinned : {false, true})
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (skinned ? " skinned" : " rigid"));
      Model model = build_from_text(generate_scene(seed, skinned));
      GltfDocument doc;
      export_model(model, "generated.3di", doc);
      ScratchDir dir;
      ASSERT_TRUE(write_gltf_document(doc, dir.file("out.glb")));
      const tinygltf::Model gltf = load_gltf(dir.file("out.glb"));
      // One counter per strip of each level, raised whenever a mesh's extras list that strip. At
      // the end 0 means a strip was lost and 2 that it was exported twice.
      std::vector<std::vector<int>> seen(model.lods.size());
      for (size_t l = 0; l < model.lods.size(); ++l) seen[l].assign(model.lods[l].strips.size(), 0);
      for (const auto& mesh : gltf.meshes) {
        const nlohmann::json extras = t3di_extras(mesh.extras);
        if (extras.is_null()) continue;
        const size_t level = extras["lod"];
        for (const auto& strip : extras["strips"]) {
          ++seen[level][strip["strip"].get<size_t>()];
          const auto& prim = mesh.primitives[strip["primitive_index"].get<size_t>()];
          // A strip without triangles is still counted, but its primitive's index accessor is not
          // looked up.
          if (strip["triangles"].get<size_t>() > 0) {
            // The strip's range must end inside the accessor: starting at index 6 with 4 triangles
            // needs at least 18 indices.
            EXPECT_LE(strip["first_index"].get<size_t>() + 3 * strip["triangles"].get<size_t>(),
                      gltf.accessors[static_cast<size_t>(prim.indices)].count);
          }
        }
      }
      for (size_t l = 0; l < model.lods.size(); ++l)
        for (int count : seen[l]) EXPECT_EQ(count, 1);
      // Each level gets a scene of its own, and a model with no levels still gets one.
      EXPECT_EQ(gltf.scenes.size(), std::max<size_t>(1, model.lods.size()));
      EXPECT_EQ(gltf.skins.empty(), !skinned);
    }
}

}  // namespace
}  // namespace t3di::test
