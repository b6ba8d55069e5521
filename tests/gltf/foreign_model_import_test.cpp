// tessarin-gltf import of glTF files made by other tools: collision and
// convex volumes from node names, the format's limits as errors naming the
// node, embedded images and skins.
#include <cstring>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "foreign_gltf.h"
#include "gltf_fixture.h"
#include "gltf/collision_import.h"
#include "model3di/model.h"

namespace t3di::test {
namespace {

using nlohmann::json;

// The model a built 3DI file holds; fails the test when it does not read.
struct ReadModel {
  Model model;
  explicit ReadModel(const std::string& path) { EXPECT_EQ(read_model_file(path.c_str(), &model), 0) << path; }
  ~ReadModel() { release_model(&model); }
};

// Imports the document as in.gltf and builds the text; the import's result.
ToolResult import_and_build(const ForeignGltf& gltf, const ScratchDir& dir) {
  write_file(dir.file("in.gltf"), gltf.text());
  const ToolResult r = run_gltf_tool({"import", "in.gltf", "-o", "out.t3d"}, dir.path);
  if (r.exit_code != 0) return r;
  const ToolResult built = run_tool({"build", "out.t3d", "-o", "out.3di"}, dir.path);
  EXPECT_EQ(built.exit_code, 0) << built.err << read_file(dir.file("out.t3d"));
  EXPECT_EQ(built.err, "");
  return r;
}

bool has_line(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; }
bool has_line_starting(const std::string& text, const std::string& start) { return text.find("\n" + start) != std::string::npos; }

// A mesh node under the scene, so that a file has something to draw.
void add_triangle_part(ForeignGltf& g, const std::string& name) {
  g.node({{"name", name}, {"mesh", g.mesh("tri", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}})}});
}

// A crate with collision by name: a COL_ shell turned a quarter turn with a
// CVX_ lid inside it, two free CVX_ volumes on the crate, and an arm part
// with a free CVX_ volume of its own.
TEST(ForeignModelImport, CollisionAndVolumesComeFromNodeNames) {
  ScratchDir dir;
  ForeignGltf g;
  const int crate = g.node({{"name", "crate"}, {"mesh", g.mesh("crate", box_shape({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}))}});
  const int shell = g.node({{"name", "COL_shell"},
                            {"mesh", g.mesh("shell", box_shape({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}))},
                            {"rotation", {0, 0.70710678118654752, 0, 0.70710678118654752}},
                            {"translation", {0, 0, 2}}},
                           false);
  const int lid = g.node({{"name", "CVX_lid"}, {"mesh", g.mesh("lid", box_shape({-0.5f, 0.75f, -0.5f}, {0.5f, 1, 0.5f}))}}, false);
  const int a = g.node({{"name", "cvx_a"}, {"mesh", g.mesh("a", box_shape({2, 0, 0}, {3, 1, 1}))}}, false);
  const int b = g.node({{"name", "CVX_b"}, {"mesh", g.mesh("b", box_shape({4, 0, 0}, {5, 1, 1}))}}, false);
  const int arm = g.node({{"name", "arm"}, {"mesh", g.mesh("arm", box_shape({0, 0, 0}, {0.25f, 0.25f, 0.25f}))},
                          {"translation", {0, 1, 0}}},
                         false);
  const int c = g.node({{"name", "CVX_c"}, {"mesh", g.mesh("c", box_shape({0, 0, 0}, {0.25f, 0.25f, 0.25f}))}}, false);
  for (int child : {shell, a, b, arm}) g.attach(crate, child);
  g.attach(shell, lid);
  g.attach(arm, c);
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tessarin-gltf: note: mesh crate has no normals (computed)\n"
            "tessarin-gltf: note: mesh crate has no texture coordinates (zero)\n"
            "tessarin-gltf: note: mesh arm has no normals (computed)\n"
            "tessarin-gltf: note: mesh arm has no texture coordinates (zero)\n");
  const std::string text = read_file(dir.file("out.t3d"));
  // The turned shell's first corner, glTF (-0.5, 0, -0.5), turns to
  // (-0.5, 0, 0.5) and moves to (-0.5, 0, 2.5): mission (2.5, -0.5, 0),
  // on the grid despite the rotation's round-off. Its first triangle, the
  // glTF -z side, faces glTF -x after the turn: mission -y.
  for (const char* line : {"cobj 0 0 0 0  # section 0", "cv 2.5 -0.5 0", "cf 0 2 1 1 0 0 -1 0",
                           "cvolume 1 0 1.5 -0.5 0.75 2.5 0.5 1", "cp 1 0 0 -2.5 0", "cp 0 0 1 -1 0",
                           "cobj 1 0 0 0  # section 2"})
    EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;

  ReadModel built(dir.file("out.3di"));
  const Model& m = built.model;
  ASSERT_EQ(m.lods.size(), 1u);
  EXPECT_EQ(m.lods[0].parts.size(), 2u);  // crate and arm; collision draws nothing
  ASSERT_TRUE(m.collision.has_value());
  const auto& sections = m.collision->sections;
  ASSERT_EQ(sections.size(), 3u);
  struct Expected {
    int32_t parent, vertices, faces, volumes;
  };
  const Expected expected[] = {{0, 8, 12, 1}, {0, 0, 0, 2}, {1, 0, 0, 1}};
  for (size_t s = 0; s < 3; ++s) {
    SCOPED_TRACE("section " + std::to_string(s));
    EXPECT_EQ(sections[s].parent, expected[s].parent);
    EXPECT_EQ(sections[s].vertex_count, expected[s].vertices);
    EXPECT_EQ(sections[s].face_count, expected[s].faces);
    EXPECT_EQ(sections[s].volume_count, expected[s].volumes);
  }
  // Each box volume: its six faces lie on the six planes of its box.
  ASSERT_EQ(m.collision->volumes.size(), 4u);
  for (const CollisionVolume& v : m.collision->volumes) EXPECT_EQ(v.plane_count, 6);
  // The arm's volume, glTF (0..0.25) moved up 1: mission z 1..1.25.
  EXPECT_EQ(m.collision->volumes[3].box, (std::array<int32_t, 6>{0, 0, 65536, 16384, 16384, 81920}));
}

// A CVX_ mesh that is not convex (two boxes apart) still gives a volume,
// the solid its planes bound, with a note saying how far it reaches out.
TEST(ForeignModelImport, AVolumeThatIsNotConvexGetsANote) {
  ScratchDir dir;
  ForeignGltf g;
  add_triangle_part(g, "body");
  Shape pair = box_shape({0, 0, 0}, {1, 1, 1});
  const Shape second = box_shape({0, 0, 2}, {1, 1, 3});
  pair.positions.insert(pair.positions.end(), second.positions.begin(), second.positions.end());
  for (uint32_t i : second.indices) pair.indices.push_back(i + 8);
  g.node({{"name", "CVX_pair"}, {"mesh", g.mesh("pair", pair)}});
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("tessarin-gltf: note: node CVX_pair is not convex: its vertices reach 2.000 outside the solid its "
                       "faces bound, which is all that collides\n"),
            std::string::npos)
      << r.err;
}

// Our export of the example crate with its extras gone and its collision
// nodes renamed by the conventions: the collision comes back where it was.
TEST(ForeignModelImport, RenamedExportedCollisionLandsWhereItWas) {
  ScratchDir dir;
  const std::string original = build_example_model("prop", dir);
  ASSERT_EQ(run_gltf_tool({"export", original, "-o", "prop.gltf"}, dir.path).exit_code, 0);
  json doc = json::parse(read_file(dir.file("prop.gltf")));
  drop_extras(doc);
  for (auto& node : doc["nodes"]) {
    const std::string name = node.value("name", "");
    if (name.rfind("collision_section", 0) != 0) continue;
    node["name"] = (name.find("_volume") != std::string::npos ? "CVX_" : "COL_") + name;
  }
  write_file(dir.file("renamed.gltf"), doc.dump());
  ToolResult r = run_gltf_tool({"import", "renamed.gltf", "-o", "renamed.t3d"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_tool({"build", "renamed.t3d", "-o", "renamed.3di"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ReadModel before(original), after(dir.file("renamed.3di"));
  ASSERT_TRUE(before.model.collision && after.model.collision);
  const CollisionBlock& x = *before.model.collision;
  const CollisionBlock& y = *after.model.collision;
  EXPECT_EQ(y.verts, x.verts);
  ASSERT_EQ(y.sections.size(), x.sections.size());
  ASSERT_EQ(y.bullet_faces.size(), x.bullet_faces.size());
  for (size_t f = 0; f < x.bullet_faces.size(); ++f) {
    EXPECT_EQ(y.bullet_faces[f].corners, x.bullet_faces[f].corners) << "face " << f;
    EXPECT_EQ(y.bullet_faces[f].face_words, x.bullet_faces[f].face_words) << "face " << f;
  }
  // The example's volumes are boxes and a lid of box planes: each plane
  // comes back in its place.
  ASSERT_EQ(y.volume_planes.size(), x.volume_planes.size());
  for (size_t p = 0; p < x.volume_planes.size(); ++p) {
    EXPECT_EQ(y.volume_planes[p].normal, x.volume_planes[p].normal) << "plane " << p;
    EXPECT_EQ(y.volume_planes[p].d, x.volume_planes[p].d) << "plane " << p;
  }
  ASSERT_EQ(y.volumes.size(), x.volumes.size());
  for (size_t v = 0; v < x.volumes.size(); ++v) EXPECT_EQ(y.volumes[v].box, x.volumes[v].box) << "volume " << v;
}

// stb's writers append their output through this.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// "p7" and the like (built by appending: g++ 12 warns on a prefix plus a
// temporary string).
std::string numbered(const char* stem, int k) {
  std::string name = stem;
  name += std::to_string(k);
  return name;
}

// `count` distinct points on the 8.8 grid near the origin, and one triangle.
Shape point_cloud(size_t count) {
  Shape s;
  for (size_t i = 0; i < count; ++i)
    for (float c : {static_cast<float>(i % 256) / 4.0f, static_cast<float>(i / 256) / 4.0f, 0.0f}) s.positions.push_back(c);
  s.indices = {0, 1, 256};
  return s;
}

// Each limit of the format that a glTF can break, with the message that
// names it and the node, skin or material; nothing is written.
TEST(ForeignModelImport, LimitsThatCannotBeMetAreErrorsNamingTheNode) {
  struct Case {
    const char* label;
    std::function<void(ForeignGltf&, const ScratchDir&)> make;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"parts",
       [](ForeignGltf& g, const ScratchDir&) {
         const int tri = g.mesh("tri", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}});
         for (int p = 0; p < 256; ++p) g.node({{"name", numbered("p", p)}, {"mesh", tri}});
       },
       "node p255 would be part 256 of lod 0 (a level holds at most 255 parts)"},
      {"joints",
       [](ForeignGltf& g, const ScratchDir&) {
         json joints = json::array();
         for (int j = 0; j < 256; ++j) joints.push_back(g.node({{"name", numbered("j", j)}}));
         g.doc["skins"] = json::array({{{"name", "rig"}, {"joints", joints}}});
         add_triangle_part(g, "body");
       },
       "skin rig has 256 joints (a level holds at most 255 parts)"},
      {"collision vertex range",
       [](ForeignGltf& g, const ScratchDir&) {
         add_triangle_part(g, "body");
         g.node({{"name", "COL_far"}, {"mesh", g.mesh("far", box_shape({0, 0, 0}, {1, 1, 200}))}});
       },
       "node COL_far: a collision vertex lies 128 or more from the origin (8.8 in an int16)"},
      {"collision vertices",
       [](ForeignGltf& g, const ScratchDir&) {
         add_triangle_part(g, "body");
         g.node({{"name", "COL_big"}, {"mesh", g.mesh("big", point_cloud(32769))}});
       },
       "node COL_big: collision section 0 exceeds 32768 vertices (signed int16 face indices)"},
      {"volume vertices",
       [](ForeignGltf& g, const ScratchDir&) {
         add_triangle_part(g, "body");
         g.node({{"name", "CVX_tri"}, {"mesh", g.mesh("tri2", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}})}});
       },
       "node CVX_tri: a convex volume needs at least 4 vertices and a triangle"},
      {"volume planes",
       [](ForeignGltf& g, const ScratchDir&) {
         add_triangle_part(g, "body");
         g.node({{"name", "CVX_flat"}, {"mesh", g.mesh("flat", quad_shape())}});
       },
       "node CVX_flat: a convex volume needs faces on 4 or more planes (its faces lie on 1)"},
      {"volume range",
       [](ForeignGltf& g, const ScratchDir&) {
         add_triangle_part(g, "body");
         g.node({{"name", "CVX_far"}, {"mesh", g.mesh("far", box_shape({40000, 0, 0}, {40001, 1, 1}))}});
       },
       "node CVX_far: a convex volume reaches 32768 or more from the origin (16.16 box)"},
      {"user point range",
       [](ForeignGltf& g, const ScratchDir&) {
         add_triangle_part(g, "body");
         g.node({{"name", "UP_far"}, {"translation", {0, 0, 40000}}});
       },
       "node UP_far: a user point lies 32768 or more from the origin (16.16 position)"},
      {"sitex seats",
       [](ForeignGltf& g, const ScratchDir&) {
         add_triangle_part(g, "body");
         for (int k = 0; k < 9; ++k) g.node({{"name", numbered("UP_sitex", k)}});
       },
       "node UP_sitex8: a ninth sitex seat (a model holds at most 8)"},
      {"texture name",
       [](ForeignGltf& g, const ScratchDir& dir) {
         write_file(dir.file("brick_wall_diffuse.png"), "");
         g.doc["images"] = json::array({{{"uri", "brick_wall_diffuse.png"}}});
         g.doc["textures"] = json::array({{{"source", 0}}});
         g.doc["materials"] = json::array({{{"name", "brick"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
         g.node({{"name", "wall"}, {"mesh", g.mesh("wall", quad_shape(), 0)}});
       },
       "material brick: texture file brick_wall_diffuse.png exceeds 16 characters (a texture name holds 16; rename the file)"},
      {"model size",
       [](ForeignGltf& g, const ScratchDir&) {
         // 254202 vertices of 64 bytes (a normal map adds tangent frames)
         // and as many indices of 2 bytes: 16777332 bytes.
         const uint8_t rgb[] = {128, 128, 255};
         std::vector<uint8_t> png;
         stbi_write_png_to_func(append_bytes, &png, 1, 1, 3, rgb, 3);
         g.doc["images"] = json::array({{{"name", "bump"}, {"bufferView", g.view(png)}, {"mimeType", "image/png"}}});
         g.doc["textures"] = json::array({{{"source", 0}}});
         g.doc["materials"] = json::array({{{"name", "bumpy"}, {"normalTexture", {{"index", 0}}}}});
         Shape big;
         big.positions.assign(3 * 254202, 0.0f);
         for (uint32_t i = 0; i < 254202; ++i) big.indices.push_back(i);
         g.node({{"name", "big"}, {"mesh", g.mesh("big", big, 0)}});
       },
       "mesh big: the vertices and indices reach 16777332 bytes (a 3DI file holds at most 16777215)"},
      {"shader tag",
       [](ForeignGltf& g, const ScratchDir&) {
         g.doc["materials"] = json::array({{{"name", "odd"}, {"extras", {{"t3di", {{"shader", std::string(33, 'S')}}}}}}});
         g.node({{"name", "wall"}, {"mesh", g.mesh("wall", quad_shape(), 0)}});
       },
       "material odd: shader tag " + std::string(33, 'S') + " exceeds 32 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    ForeignGltf g;
    c.make(g, dir);
    const ToolResult r = import_and_build(g, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "tessarin-gltf: in.gltf: " + c.message + "\n");
    EXPECT_FALSE(file_exists(dir.file("out.t3d")));
  }
}

// More distinct face normals than a section indexes: points and triangles
// at random, so that nearly every face has a normal of its own.
TEST(ForeignModelImport, ASectionOfMoreNormalsThanItIndexesIsAnError) {
  CollisionImport collision;
  const size_t section = collision_section(collision, 0, true, "node COL_rough");
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  std::vector<MissionPoint> points(30000);
  for (auto& p : points)
    for (double& c : p) c = static_cast<double>(next() >> 8) / 16777216.0 * 100.0 - 50.0;
  std::vector<MissionTriangle> triangles(40000);
  for (auto& t : triangles)
    for (uint32_t& i : t) i = next() % 30000;
  int skipped = 0;
  std::string message;
  EXPECT_FALSE(add_collision_faces(collision, section, "node COL_rough", points, triangles, skipped, message));
  EXPECT_EQ(message, "node COL_rough: collision section 0 exceeds 32768 collision normals (signed int16 indices)");
}

// Names that only need shortening are cut, with a note.
TEST(ForeignModelImport, LongNamesAreCutWithANote) {
  ScratchDir dir;
  ForeignGltf g("a_rather_long_scene_name");
  add_triangle_part(g, "body");
  g.node({{"name", "UP_a_long_point_name"}});
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("tessarin-gltf: note: user point a_long_point_name is named a_long_point_na (15 characters at "
                       "most)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("tessarin-gltf: note: scene a_rather_long_scene_name gives the model name a_rather_long_s (15 "
                       "characters at most)\n"),
            std::string::npos)
      << r.err;
  const std::string text = read_file(dir.file("out.t3d"));
  EXPECT_TRUE(has_line(text, "model a_rather_long_s")) << text;
  // A scene without a name still gives the model one.
  ForeignGltf unnamed("");
  add_triangle_part(unnamed, "body");
  ASSERT_EQ(import_and_build(unnamed, dir).exit_code, 0);
  EXPECT_TRUE(has_line(read_file(dir.file("out.t3d")), "model model"));
}

// A primitive of more vertices than a strip holds is split where the
// format needs it, and builds.
TEST(ForeignModelImport, StripsSplitAtTheirVertexLimit) {
  ScratchDir dir;
  ForeignGltf g;
  Shape s;
  for (uint32_t t = 0; t < 21846; ++t) {  // 65538 vertices, none shared
    const float x = static_cast<float>(t % 200), y = static_cast<float>(t / 200);
    for (float c : {x, y, 0.f, x + 0.5f, y, 0.f, x, y + 0.5f, 0.f}) s.positions.push_back(c);
    for (uint32_t k = 0; k < 3; ++k) s.indices.push_back(3 * t + k);
  }
  g.node({{"name", "sheet"}, {"mesh", g.mesh("sheet", s)}});
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ReadModel built(dir.file("out.3di"));
  ASSERT_EQ(built.model.lods.size(), 1u);
  const auto& strips = built.model.lods[0].strips;
  ASSERT_EQ(strips.size(), 2u);
  EXPECT_EQ(strips[0].vertex_count, 65535u);
  EXPECT_EQ(strips[1].vertex_count, 3u);
}

// The RGBA pixels of an image file; empty when it does not decode.
std::vector<uint8_t> decoded_pixels(const std::vector<uint8_t>& file, int& width, int& height) {
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4);
  if (pixels == nullptr) return {};
  std::vector<uint8_t> out(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  stbi_image_free(pixels);
  return out;
}

// Embedded images, one in a buffer view (PNG) and one in a data URI (BMP),
// are written beside the output as <image name>.png and named by the
// material's texture slots.
TEST(ForeignModelImport, EmbeddedImagesAreWrittenBesideTheOutputAsPng) {
  ScratchDir dir;
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};  // 2 x 2
  std::vector<uint8_t> png, bmp;
  stbi_write_png_to_func(append_bytes, &png, 2, 2, 3, rgb, 6);
  stbi_write_bmp_to_func(append_bytes, &bmp, 2, 2, 3, rgb);
  ForeignGltf g;
  g.doc["images"] = json::array({{{"name", "crate_paint"}, {"bufferView", g.view(png)}, {"mimeType", "image/png"}},
                                 {{"name", "bump"}, {"uri", "data:image/bmp;base64," + base64_text(bmp)}}});
  g.doc["textures"] = json::array({{{"source", 0}}, {{"source", 1}}});
  g.doc["materials"] = json::array({{{"name", "crate"},
                                     {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
                                     {"normalTexture", {{"index", 1}}}}});
  g.node({{"name", "wall"}, {"mesh", g.mesh("wall", quad_shape(), 0)}});
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = read_file(dir.file("out.t3d"));
  for (const char* line : {"material VS_DOT3DIFF  # 0", "texture crate_paint.png 1 0 0 0", "texture bump.png 2 0 0 0"})
    EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
  // The PNG goes as it is; the BMP becomes a PNG of the same pixels.
  EXPECT_EQ(read_bytes(dir.file("crate_paint.png")), png);
  const std::vector<uint8_t> written = read_bytes(dir.file("bump.png"));
  ASSERT_GE(written.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}));
  int w = 0, h = 0;
  const std::vector<uint8_t> pixels = decoded_pixels(written, w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  int bw = 0, bh = 0;
  EXPECT_EQ(pixels, decoded_pixels(bmp, bw, bh));
  EXPECT_EQ(pixels[0], 255);  // red first
  EXPECT_EQ(pixels[3], 255);
}

// Image names become file names that fit a texture name and do not
// collide: a long one is cut, a repeated one numbered, each with a note.
TEST(ForeignModelImport, EmbeddedImageNamesFitAndStayApart) {
  ScratchDir dir;
  const uint8_t rgb[] = {10, 20, 30};
  std::vector<uint8_t> png;
  stbi_write_png_to_func(append_bytes, &png, 1, 1, 3, rgb, 3);
  ForeignGltf g;
  for (const char* name : {"stone_surface_texture", "stone", "stone"}) {
    const size_t k = g.doc["images"].size();
    g.doc["images"].push_back({{"name", name}, {"bufferView", g.view(png)}, {"mimeType", "image/png"}});
    g.doc["textures"].push_back({{"source", k}});
    g.doc["materials"].push_back({{"name", numbered("m", static_cast<int>(k))},
                                  {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", k}}}}}});
    g.node({{"name", numbered("wall", static_cast<int>(k))}, {"mesh", g.mesh("wall", quad_shape(), static_cast<int>(k))}});
  }
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* note : {"image stone_surface_texture is written as stone_surfac.png (a texture name holds 16 characters)",
                           "image stone is written as stone_1.png (another image takes its name)"})
    EXPECT_NE(r.err.find(std::string("tessarin-gltf: note: ") + note + "\n"), std::string::npos) << note << "\n" << r.err;
  const std::string text = read_file(dir.file("out.t3d"));
  for (const char* file : {"stone_surfac.png", "stone.png", "stone_1.png"}) {
    EXPECT_TRUE(file_exists(dir.file(file))) << file;
    EXPECT_TRUE(has_line(text, std::string("texture ") + file + " 0 0 0 0")) << file << "\n" << text;
  }
}

// A light, a user point and collision under a part of level 1 follow
// part 0: the model's parts are level 0's, and level 0 has one.
TEST(ForeignModelImport, ObjectsUnderALaterLevelFollowPartZero) {
  ScratchDir dir;
  ForeignGltf g;
  g.doc["extensionsUsed"] = json::array({"KHR_lights_punctual"});
  g.doc["extensions"] = {{"KHR_lights_punctual", {{"lights", json::array({{{"type", "point"}}})}}}};
  add_triangle_part(g, "body");
  const int far = g.node({{"name", "body_LOD1"}, {"mesh", 0}});
  const int arm = g.node({{"name", "arm"}, {"mesh", 0}, {"translation", {0, 1, 0}}}, false);
  g.attach(far, arm);
  for (const json& node : {json{{"name", "lamp"}, {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}},
                           json{{"name", "UP_grip"}},
                           json{{"name", "COL_arm"}, {"mesh", g.mesh("shell", box_shape({0, 0, 0}, {1, 1, 1}))}}})
    g.attach(arm, g.node(node, false));
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = read_file(dir.file("out.t3d"));
  // The point light's line ends at its flags: no spot fields.
  for (const char* start : {"light 0 0 0 1 0 10 0 0 0 255 255 255 255 255 255 0x00\n", "userpoint grip 0 0 1 1 0 0 0 71\n",
                            "cobj 0 "})
    EXPECT_TRUE(has_line_starting(text, start)) << start << "\n" << text;
}

// A skin of four joints in a chain, a vertex weighted to all four: the
// joints are the parts, the three largest weights are kept and
// renormalised, and a COL_ node under a joint is that joint's section.
TEST(ForeignModelImport, ASkinBecomesASkinnedModelOfItsJoints) {
  ScratchDir dir;
  ForeignGltf g("rig");
  int previous = -1;
  std::vector<int> joints;
  for (const char* name : {"root", "mid", "tip", "end"}) {
    const int j = g.node({{"name", name}, {"translation", {0, previous < 0 ? 0 : 1, 0}}}, previous < 0);
    if (previous >= 0) g.attach(previous, j);
    joints.push_back(j);
    previous = j;
  }
  g.doc["skins"] = json::array({{{"name", "rig"}, {"joints", joints}}});
  const int body = g.mesh("body", quad_shape());
  auto& attributes = g.doc["meshes"][static_cast<size_t>(body)]["primitives"][0]["attributes"];
  attributes["JOINTS_0"] = g.joints({0, 1, 2, 3, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
  attributes["WEIGHTS_0"] =
      g.floats({0.1f, 0.4f, 0.3f, 0.2f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
  g.node({{"name", "body"}, {"mesh", body}, {"skin", 0}});
  const int shell = g.node({{"name", "COL_mid"}, {"mesh", g.mesh("shell", box_shape({0, 0, 0}, {0.5f, 0.5f, 0.5f}))}},
                           false);
  g.attach(joints[1], shell);
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("tessarin-gltf: note: mesh body: weights past the three largest are dropped (renormalised)\n"),
            std::string::npos)
      << r.err;
  const std::string text = read_file(dir.file("out.t3d"));
  for (const char* line : {"skinned 1\n", "part -1 0 0 0 ", "part 0 0 0 1 ", "part 1 0 0 2 ", "part 2 0 0 3 ",
                           "bones 0 1 2 3\n"})
    EXPECT_TRUE(has_line_starting(text, line)) << line << "\n" << text;

  ReadModel built(dir.file("out.3di"));
  const Model& m = built.model;
  EXPECT_EQ(m.mesh_type, 2);
  ASSERT_EQ(m.lods.size(), 1u);
  EXPECT_EQ(m.lods[0].parts.size(), 4u);
  ASSERT_EQ(m.lods[0].strips.size(), 1u);
  const Strip& strip = m.lods[0].strips[0];
  ASSERT_EQ(strip.vertex_count, 4u);
  const RenderVertex& v = m.lods[0].vertices[strip.vertex_start];
  // Joints 1, 2 and 3 keep 0.4, 0.3 and 0.2 of 0.9; joint 0's 0.1 is gone.
  std::map<int, float> weight_of_part;
  for (size_t k = 0; k < 3; ++k) weight_of_part[strip.bones[v.bone_slots[k]]] += v.weights[k];
  EXPECT_EQ(weight_of_part.count(0), 0u);
  EXPECT_NEAR(weight_of_part[1], 4.0 / 9, 1e-6);
  EXPECT_NEAR(weight_of_part[2], 3.0 / 9, 1e-6);
  EXPECT_NEAR(weight_of_part[3], 2.0 / 9, 1e-6);
  // Skinned sections follow the parts: the shell under "mid" is section 1.
  ASSERT_TRUE(m.collision.has_value());
  ASSERT_EQ(m.collision->sections.size(), 2u);
  EXPECT_EQ(m.collision->sections[0].vertex_count, 0);
  EXPECT_EQ(m.collision->sections[1].parent, 1);
  EXPECT_EQ(m.collision->sections[1].vertex_count, 8);
  EXPECT_EQ(m.collision->sections[1].face_count, 12);
}

}  // namespace
}  // namespace t3di::test
