// The build command run as a program: outputs, messages, exit codes and the
// files it leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// The count is taken from the file on disk by the callers, so the number the tool reports is
// checked against what it really wrote.
std::string success_line(const std::string& out_path, size_t bytes) {
  return "wrote " + out_path + " (" + std::to_string(bytes) + " bytes)\n";
}

TEST(BuildCommand, BuildsBothExamplesAndReportsTheByteCountWritten) {
  for (const std::string example : {"prop", "figure"}) {
    ScratchDir dir;
    const std::string out = example + ".3di";
    ToolResult r = run_tool({"build", source_path("examples/" + example + ".t3d"), "-o", out}, dir.path);
    const std::vector<uint8_t> bytes = read_bytes(dir.file(out));
    // An ASSERT, because the check of the first four bytes below would read past the end of a
    // shorter file.
    ASSERT_GT(bytes.size(), 8u) << example;
    EXPECT_EQ(r.exit_code, 0) << example;
    EXPECT_EQ(r.err, "") << example;
    EXPECT_EQ(r.out, success_line(out, bytes.size())) << example;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "3DI3");
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{out});  // no .part file left

    // Reading the result back with `info` shows that the tool's own loader accepts it, beyond the
    // check of the opening bytes.
    ToolResult info = run_tool({"info", out}, dir.path);
    EXPECT_EQ(info.exit_code, 0) << info.err;
  }
}

TEST(BuildCommand, SameSceneTwiceGivesIdenticalBytes) {
  ScratchDir dir;
  // The two builds differ only in the output name, so equal bytes show that neither that name nor
  // anything that changes between runs gets into the file.
  const std::string scene = source_path("examples/prop.t3d");
  ASSERT_EQ(run_tool({"build", scene, "-o", "a.3di"}, dir.path).exit_code, 0);
  ASSERT_EQ(run_tool({"build", scene, "-o", "b.3di"}, dir.path).exit_code, 0);
  EXPECT_EQ(read_bytes(dir.file("a.3di")), read_bytes(dir.file("b.3di")));
}

TEST(BuildCommand, ErrorsOnTwoLinesPrintBothAndLeaveAnExistingOutputUntouched) {
  ScratchDir dir;
  write_file(dir.file("bad.t3d"),
             "t3d 1\n"
             "model box\n"
             "frobnicate 1\n"
             "lod\n"
             "part -1 0 0 0\n"
             "# nothing wrong here\n"
             "material FF_ST_OP extra\n");
  // An earlier output stands in the way on purpose: a failed build must neither replace nor empty
  // it.
  write_file(dir.file("out.3di"), "old contents");
  ToolResult r = run_tool({"build", "bad.t3d", "-o", "out.3di"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "bad.t3d:3: unknown record 'frobnicate'\n"
            "bad.t3d:7: unexpected 'extra' after the record\n");
  EXPECT_EQ(read_file(dir.file("out.3di")), "old contents");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"bad.t3d", "out.3di"}));
}

TEST(BuildCommand, WholeSceneErrorsPrintWithoutALineNumber) {
  ScratchDir dir;
  // Every line is well formed by itself. The faults show only once the lod is complete: its single
  // part names parent 3, and panm asks for a matrix frame that was never defined. Both are
  // reported, with the file name but no line.
  write_file(dir.file("s.t3d"),
             "t3d 1\n"
             "model box\n"
             "lod\n"
             "part 3 0 0 0\n"
             "panm 0 -1 0 2\n");
  ToolResult r = run_tool({"build", "s.t3d", "-o", "out.3di"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "s.t3d: lod 0 has a part whose parent it lacks\n"
            "s.t3d: panm in lod 0 selects an mtrx frame the model lacks\n");
  EXPECT_FALSE(file_exists(dir.file("out.3di")));
}

TEST(BuildCommand, NotesDoNotFailTheBuild) {
  ScratchDir dir;
  std::string scene =
      "t3d 1\n"
      "model noted\n"
      "register NOT_A_REGISTER\n"
      "material MY_SHADER\n"
      "lod\n"
      "part -1 0 0 0\n";
  // Points p0 to p16 make 17, one more than the 16 that are read, which is just enough to cause
  // the note.
  for (int i = 0; i < 17; ++i) scene += "userpoint p" + std::to_string(i) + " 0 0 0 0 0 1 0\n";
  write_file(dir.file("n.t3d"), scene);
  ToolResult r = run_tool({"build", "n.t3d", "-o", "n.3di"}, dir.path);
  EXPECT_EQ(r.exit_code, 0);
  // Three kinds of prefix appear: file and line for a record, the file alone for the whole scene,
  // and the tool's name for what is found later. The notes go to standard error while the success
  // line still goes to standard output.
  EXPECT_EQ(r.err,
            "n.t3d:3: note: CTRL register 'NOT_A_REGISTER' is not in the catalog; the loader reads LOD_FRAC\n"
            "n.t3d: note: shader 'MY_SHADER' is not in the engine's shader table\n"
            "tessarin-3di: note: 17 user points; the item-effect attach scan only reads the first 16\n");
  EXPECT_EQ(r.out, success_line("n.3di", read_bytes(dir.file("n.3di")).size()));
}

TEST(BuildCommand, CountNotesFromTheParse) {
  ScratchDir dir;
  // The strip's bone table has one entry, so of the vertex's slots 0, 1 and 2, all with a weight,
  // the last two lie outside it. The three collision points lie on one line, so their face has no
  // area and is skipped. Neither stops the build.
  write_file(dir.file("c.t3d"),
             "t3d 1\n"
             "model counted\n"
             "skinned 1\n"
             "material VS_SKBASIC\n"
             "lod\n"
             "part -1 0 0 0\n"
             "strip 0\n"
             "bones 0\n"
             "v 0 0 0 0 0 1 0 0 0 1 2 1 0.5 0.25\n"
             "cobj 0\n"
             "cv 0 0 0\n"
             "cv 1 0 0\n"
             "cv 2 0 0\n"
             "cf 0 1 2\n");
  ToolResult r = run_tool({"build", "c.t3d", "-o", "c.3di"}, dir.path);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err,
            "tessarin-3di: note: 2 weighted bone slots lie outside their strip's bone table\n"
            "tessarin-3di: note: skipped 1 collinear collision faces\n");
}

TEST(BuildCommand, FailuresToOpenAndToWrite) {
  ScratchDir dir;
  ToolResult missing = run_tool({"build", "missing.t3d", "-o", "out.3di"}, dir.path);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "tessarin-3di: cannot open missing.t3d\n");

  // A folder given as input fails with the same message as a missing file.
  ToolResult folder = run_tool({"build", ".", "-o", "out.3di"}, dir.path);
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_EQ(folder.err, "tessarin-3di: cannot open .\n");

  // The scene is valid here, so only the write can fail. Missing output folders are not created.
  ToolResult unwritable =
      run_tool({"build", source_path("examples/prop.t3d"), "-o", "no/such/folder/out.3di"}, dir.path);
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_EQ(unwritable.out, "");
  EXPECT_EQ(unwritable.err, "tessarin-3di: cannot write no/such/folder/out.3di\n");
  // Checked after all three failures, so it covers outputs, temporary files and folders left by
  // any of them.
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{});
}

}  // namespace
}  // namespace t3di::test
