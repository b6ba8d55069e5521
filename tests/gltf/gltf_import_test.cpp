// tessarin-gltf import: our own exports come back as the same model and the
// same clips; bad and hostile inputs fail cleanly.
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "foreign_gltf.h"
#include "gltf_fixture.h"
#include "sceneexport/scene_generator.h"

namespace t3di::test {
namespace {

// Exports a model, imports the export, builds the text and compares the
// result with the original.
void expect_same_model_after_round_trip(const std::string& model, const std::string& glb, const ScratchDir& dir) {
  // Each step reads the file the previous one wrote, hence the ASSERTs. They leave only this
  // helper, so the caller's loop goes on to its next case.
  ToolResult r = run_gltf_tool({"export", model, "-o", glb}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_gltf_tool({"import", glb, "-o", "back.t3d"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  r = run_tool({"build", "back.t3d", "-o", "back.3di"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_tool({"compare", "--strict", model, "back.3di"}, dir.path);
  // The verdict is taken from the exact output line, so a difference or a failed comparison both
  // show up here.
  EXPECT_EQ(r.out, "same model: back.3di\n");
}

TEST(GltfImport, ExamplesComeBackAsTheSameModel) {
  for (const char* name : {"figure", "prop"})
    for (const char* ext : {".glb", ".gltf"}) {
      SCOPED_TRACE(std::string(name) + ext);
      // A fresh directory for each case, because the helper reuses the names back.t3d and back.3di
      // and a stale file could hide a failed step.
      ScratchDir dir;
      expect_same_model_after_round_trip(build_example_model(name, dir), std::string(name) + ext, dir);
    }
}

TEST(GltfImport, GeneratedModelsComeBackAsTheSameModel) {
  // Six seeds, each rigid and skinned, make twelve models. The trace names seed and kind so that a
  // failing one can be generated again by itself.
  for (const bool skinned : {false, true})
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (skinned ? " skinned" : " rigid"));
      ScratchDir dir;
      // The generator yields scene text, which has to be built into a model before it can take the
      // same path as the examples.
      write_file(dir.file("gen.t3d"), generate_scene(seed, skinned));
      const ToolResult built = run_tool({"build", "gen.t3d", "-o", "gen.3di"}, dir.path);
      ASSERT_EQ(built.exit_code, 0) << built.err;
      expect_same_model_after_round_trip(dir.file("gen.3di"), "gen.glb", dir);
    }
}

// A table with its clips, and a single clip: the rebuilt files are the
// original bytes.
TEST(GltfImport, ExampleClipSetsRebuildByteIdentical) {
  // The extension of built selects the kind: .adm builds a table with its clips, .bad a single
  // clip.
  struct Case {
    const char* example;
    const char* built;
  };
  for (const Case c : {Case{"walker", "walker.adm"}, Case{"lever", "lever.bad"}}) {
    SCOPED_TRACE(c.example);
    ScratchDir dir;
    // The helper has already recorded what went wrong; this only stops the test from importing a
    // file that was not made.
    ASSERT_TRUE(export_example_clip_set(c.example, c.built, "set.glb", dir));
    ToolResult r = run_gltf_tool({"import", "set.glb", "-o", "set.t3a"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Rebuilt under the original name, since the listings and files of the two folders are matched
    // by name below.
    r = run_tool({"anim", "build", "set.t3a", "-o", std::string("back/") + c.built}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_tool({"anim", "compare", std::string("orig/") + c.built, std::string("back/") + c.built}, dir.path);
    EXPECT_NE(r.out.find("the same animation"), std::string::npos) << r.out;
    const std::vector<std::string> files = list_dir(dir.file("orig"));
    // The loop below walks the original files only, so an extra rebuilt file would go unnoticed
    // without this comparison.
    EXPECT_EQ(list_dir(dir.file("back")), files);
    // Stricter than the tool's own verdict above: every byte of every file has to match.
    for (const auto& f : files) EXPECT_EQ(read_bytes(dir.file("back/" + f)), read_bytes(dir.file("orig/" + f))) << f;
  }
}

TEST(GltfImport, UnreadableInputsFailWithoutWriting) {
  ScratchDir dir;
  const std::string model = build_example_model("prop", dir);
  ASSERT_EQ(run_gltf_tool({"export", model, "-o", "prop.glb"}, dir.path).exit_code, 0);
  const std::vector<uint8_t> glb = read_bytes(dir.file("prop.glb"));
  // Half of a good file: the GLB header still announces the full length, but the data ends early.
  write_bytes(dir.file("cut.glb"), std::vector<uint8_t>(glb.begin(), glb.begin() + static_cast<long>(glb.size() / 2)));
  write_file(dir.file("text.gltf"), "this is not glTF");
  // Valid up to the point where it breaks off inside the nodes array.
  write_file(dir.file("json.gltf"), "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [");
  // The brackets balance, so this is well-formed JSON whose only oddity is 100000 nested arrays. A
  // parser that recurses once per level could exhaust the stack; the tool has to report an
  // unreadable file instead of crashing.
  write_file(dir.file("deep.gltf"), "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + std::string(100000, '[') +
                                         std::string(100000, ']') + "}");
  // The last name is never written, so a missing file is held to the same message as a damaged
  // one.
  for (const char* name : {"cut.glb", "text.gltf", "json.gltf", "deep.gltf", "none.glb"}) {
    SCOPED_TRACE(name);
    const ToolResult r = run_gltf_tool({"import", name, "-o", "out.t3d"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, std::string("tessarin-gltf: cannot read ") + name + "\n");
  }
  // Every run aims at the same output name, so one check after the loop covers them all.
  EXPECT_FALSE(file_exists(dir.file("out.t3d")));
}

// Buffers come only from data URIs, the GLB body or the input's folder.
TEST(GltfImport, BuffersOutsideTheInputFolderAreRefused) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.file("in"));
  // Exists and holds exactly the 16 bytes the document declares, so a refusal can only be due to
  // where the file lies, not to its absence or size.
  write_file(dir.file("secret.bin"), "0123456789abcdef");
  // The counterpart inside the folder, with the same content, shows that an external buffer is
  // accepted as such.
  write_file(dir.file("in/ok.bin"), "0123456789abcdef");
  const std::string head = "{\"asset\": {\"version\": \"2.0\"}, \"buffers\": [{\"byteLength\": 16, \"uri\": \"";
  const std::string tail = "\"}]}";
  struct Case {
    std::string uri;
    int exit_code;
  };
  // Covers a parent step, an absolute path, two URL schemes, and a path that starts inside the
  // folder but leaves it: in sub/../../secret.bin the first ".." cancels sub and the second climbs
  // out of in. The 0 marks the case whose buffer loads; its branch checks the message alone.
  const std::vector<Case> cases = {
      {"../secret.bin", 1},          {dir.file("secret.bin"), 1}, {"file:///etc/passwd", 1},
      {"http://example.com/a.bin", 1}, {"sub/../../secret.bin", 1}, {"ok.bin", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    write_file(dir.file("in/a.gltf"), head + c.uri + tail);
    const ToolResult r = run_gltf_tool({"import", "in/a.gltf", "-o", "out.t3d"}, dir.path);
    if (c.exit_code == 1) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, "tessarin-gltf: cannot read in/a.gltf\n");
    } else {
      // Read, but there is nothing to build.
      EXPECT_EQ(r.err, "tessarin-gltf: in/a.gltf holds no triangle mesh\n");
    }
  }
}

TEST(GltfImport, CompressedMeshesAreRefusedByName) {
  ScratchDir dir;
  for (const char* extension : {"KHR_draco_mesh_compression", "EXT_meshopt_compression"}) {
    // The document has no mesh at all, so the refusal has to come from the declared extension;
    // otherwise the message would be about a missing triangle mesh.
    write_file(dir.file("c.gltf"), std::string("{\"asset\": {\"version\": \"2.0\"}, \"extensionsUsed\": [\"") +
                                       extension + "\"], \"extensionsRequired\": [\"" + extension + "\"]}");
    const ToolResult r = run_gltf_tool({"import", "c.gltf", "-o", "out.t3d"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, std::string("tessarin-gltf: c.gltf uses ") + extension + " (compressed meshes are not read)\n");
  }
}

// An accessor that claims more than its buffer holds fails the import
// instead of reading past the buffer.
TEST(GltfImport, AccessorsPastTheirBufferAreRefused) {
  ScratchDir dir;
  const std::string model = build_example_model("prop", dir);
  ASSERT_EQ(run_gltf_tool({"export", model, "-o", "prop.gltf"}, dir.path).exit_code, 0);
  nlohmann::json json = nlohmann::json::parse(read_file(dir.file("prop.gltf")));
  // 1u << 30 elements of three floats need 12 GiB, far beyond prop.bin. The number is also awkward
  // for 32-bit sizes: 2^30 * 12 is a multiple of 2^32 and would wrap to 0, which looks as if it
  // fits.
  for (auto& accessor : json["accessors"]) accessor["count"] = 1u << 30;
  write_file(dir.file("prop.gltf"), json.dump());
  const ToolResult r = run_gltf_tool({"import", "prop.gltf", "-o", "out.t3d"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  // The file itself is read; it is the geometry that yields nothing, hence this message and not
  // "cannot read".
  EXPECT_EQ(r.err, "tessarin-gltf: prop.gltf holds no triangle mesh\n");
  EXPECT_FALSE(file_exists(dir.file("out.t3d")));
}

// A glTF such as another tool writes: no extras, a node turned a quarter
// turn, no normals or texture coordinates, a blended material, a user point
// and a light by convention, a second level by name.
TEST(GltfImport, AnyGltfBuildsFromItsGeometryWithNotes) {
  ScratchDir dir;
  std::vector<uint8_t> buffer;
  auto f32 = [&](float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    buffer.insert(buffer.end(), b, b + 4);
  };
  // One triangle with corners (0,0,0), (1,0,0) and (0,1,0): nine floats, or the 36 bytes given as
  // byteLength below.
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) f32(v);
  // The rotation is the quaternion (0, sin 45°, 0, cos 45°), a quarter turn about y that takes +x
  // to -z. Both body and body_LOD1 use mesh 0, so the second level differs by node name and
  // position only.
  const std::string gltf = R"({
    "asset": {"version": "2.0"},
    "extensionsUsed": ["KHR_lights_punctual"],
    "extensions": {"KHR_lights_punctual": {"lights": [{"type": "point", "color": [1, 0.5, 0], "range": 4}]}},
    "scene": 0,
    "scenes": [{"name": "thing", "nodes": [0, 3]}],
    "nodes": [
      {"name": "body", "mesh": 0, "rotation": [0, 0.70710678118654752, 0, 0.70710678118654752], "children": [1, 2]},
      {"name": "UP_grip", "translation": [0, 2, 0]},
      {"name": "lamp", "translation": [0, 3, 0], "extensions": {"KHR_lights_punctual": {"light": 0}}},
      {"name": "body_LOD1", "mesh": 0, "translation": [5, 0, 0]}],
    "meshes": [{"name": "tri", "primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
    "materials": [{"name": "glass", "alphaMode": "BLEND"}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                   "min": [0, 0, 0], "max": [1, 1, 0]}],
    "bufferViews": [{"buffer": 0, "byteLength": 36}],
    "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,)" +
                           base64_text(buffer) + R"("}]})";
  write_file(dir.file("thing.gltf"), gltf);
  ToolResult r = run_gltf_tool({"import", "thing.gltf", "-o", "thing.t3d"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Compared in full, so an additional note, for example about the light or the blended material,
  // would fail the test.
  EXPECT_EQ(r.err,
            "tessarin-gltf: note: node rotation and scale are baked into the vertices (parts carry positions only)\n"
            "tessarin-gltf: note: mesh tri has no normals (computed)\n"
            "tessarin-gltf: note: mesh tri has no texture coordinates (zero)\n");
  // The expected lines are searched for one by one, which leaves their order and the rest of the
  // text free. The grip shows the change of axes: glTF (0, 2, 0) becomes 0 0 2, so up moves from y
  // to z, and the parent's turn about y leaves it in place.
  const std::string text = read_file(dir.file("thing.t3d"));
  for (const char* line : {"material FF_ST_AB  # 0\n", "strip 0 1\n", "lod 0 gnrc  # lod 1\n",
                           "userpoint grip 0 0 2 0 1 0 0 71\n",
                           // The turned triangle: glTF x went to -z, so mission x is -1,
                           // and it faces mission +y.
                           "v -1 0 0 0 1 0 0 0\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Finding the lines is not enough: the scene text also has to be accepted by the model builder.
  r = run_tool({"build", "thing.t3d", "-o", "thing.3di"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace t3di::test
