// tessarin-gltf as a command: usage errors, failures and the files written.
#include <gtest/gtest.h>

#include "gltf_fixture.h"

namespace t3di::test {
namespace {

const std::string kUsage =
    "usage: tessarin-gltf export <model.3di | table.adm | clip.bad> -o <out.glb | out.gltf>\n"
    "       tessarin-gltf import <in.glb | in.gltf> -o <scene.t3d | set.t3a>\n";

struct UsageCase {
  std::vector<std::string> args;
  std::string message;  // empty: the usage text alone
};

// Exit code 2 is kept for a malformed command line; inputs that cannot be read and outputs that
// cannot be written exit with 1 in the tests below.
TEST(GltfCommand, UsageErrorsExitTwoWithTheUsageText) {
  const std::vector<UsageCase> cases = {
      {{}, ""},
      {{"export"}, ""},
      {{"export", "a.3di", "-O", "a.glb"}, "export needs <model.3di | table.adm | clip.bad> -o <out.glb | out.gltf>"},
      {{"export", "a.3di", "-o"}, "export needs <model.3di | table.adm | clip.bad> -o <out.glb | out.gltf>"},
      {{"export", "a.3di", "-o", "a.obj"}, "export writes <out.glb | out.gltf>"},
      {{"import", "a.glb", "-o"}, "import needs <in.glb | in.gltf> -o <scene.t3d | set.t3a>"},
      {{"import", "a.glb", "-o", "a.3di"}, "import writes <scene.t3d | set.t3a>"},
      {{"convert", "a.3di"}, "unknown command"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    // None of the named inputs exist, so these errors have to come from the arguments alone,
    // before a file is opened.
    const ToolResult r = run_gltf_tool(c.args, dir.path);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, (c.message.empty() ? "" : "tessarin-gltf: " + c.message + "\n") + kUsage);
  }
  // All cases share one directory, so a single look after the loop shows that none of them wrote a
  // file.
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(GltfCommand, UnreadableInputsFailLikeScene) {
  ScratchDir dir;
  // The right extension and a plausible start are not enough: the content has to parse as a model.
  // The second input below does not exist at all, and both must give the same message.
  write_file(dir.file("junk.3di"), "3DI3 but not a model");
  const ToolResult model = run_gltf_tool({"export", "junk.3di", "-o", "out.glb"}, dir.path);
  EXPECT_EQ(model.exit_code, 1);
  EXPECT_EQ(model.err, "tessarin-gltf: cannot read junk.3di\n");
  const ToolResult missing = run_gltf_tool({"export", "none.bad", "-o", "out.gltf"}, dir.path);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "tessarin-gltf: cannot read none.bad\n");
  // Comparing the whole listing also catches a partly written output under a name the test did not
  // expect.
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"junk.3di"});
}

TEST(GltfCommand, AnUnwritableOutputLeavesNoFile) {
  ScratchDir dir;
  const std::string model = build_example_model("prop", dir);
  // The folder "missing" is never created, so the output cannot be opened even though the model
  // itself is good.
  const ToolResult r = run_gltf_tool({"export", model, "-o", "missing/out.gltf"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  // The message names the .bin although the command asked for the .gltf, so it is the buffer's
  // failure that gets reported.
  EXPECT_EQ(r.err, "tessarin-gltf: cannot write missing/out.bin\n");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"prop.3di"});
}

TEST(GltfCommand, GltfTextWritesItsBufferBesideAndNotesMissingTextures) {
  ScratchDir dir;
  const std::string model = build_example_model("prop", dir);
  const ToolResult r = run_gltf_tool({"export", model, "-o", "prop.gltf"}, dir.path);
  // Stops here on failure, because the checks below parse files that only a successful export
  // writes.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tessarin-gltf: note: material 0: texture 'crate.tga' is not beside the model (left untextured)\n"
            "tessarin-gltf: note: material 0: texture 'crate_nm.tga' is not beside the model (left untextured)\n"
            "tessarin-gltf: note: material 1: texture 'glow.tga' is not beside the model (left untextured)\n");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"prop.3di", "prop.bin", "prop.gltf"}));
  const nlohmann::json json = nlohmann::json::parse(read_file(dir.file("prop.gltf")));
  // The uri is the bare file name, relative to the .gltf, so the pair can be moved together.
  EXPECT_EQ(json["buffers"][0]["uri"], "prop.bin");
  EXPECT_EQ(json["buffers"][0]["byteLength"], read_file(dir.file("prop.bin")).size());
  // Loading with the library follows that uri to prop.bin. Both materials must survive although
  // their textures were left out.
  const tinygltf::Model gltf = load_gltf(dir.file("prop.gltf"));
  EXPECT_EQ(gltf.materials.size(), 2u);
}

}  // namespace
}  // namespace t3di::test
