// `anim build` run as a program: messages, modes, notes, and what lands on
// disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "anim/anim_build.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// A rig whose root is turned, so a clip bound to it places its bones
// differently than on its own.
const std::string kRig =
    "clip rig\nframes 1\n"
    "bone -1 0 0 1 0.5 root\n k 0 0 0.70710678 0.70710678\n k 0 0 0.70710678 0.70710678\n"
    "bone 0 0.25 0 1.5 0.5 top\n k 0 0 0 1\n k 0 0 0 1\n";
const std::string kWalk =
    "clip walk\nflags 0x1\nframes 2\n"
    "bone -1 0 0 1 0.5 root\n k 0 0 0 1 3\n"
    "bone 0 0.25 0 1.5 0.5 top\n k 0 0 0 1\n k 0 0 0 1\n k 0 0 0 1\n"
    "event 0 1 0 0x1 0 1.8\nevent 0 1 0 0x0 0 1.8\nevent 0 1 0 0x2 0 1.8\n";
const std::string kTable =
    "t3a 1\nadm soldier.adm\nrow anim_reset rig\nrow anim_walk_forward walk.bad\n" + kRig + kWalk;

// The bytes encode_clip gives for clip `index` of the text, bound to the
// set's rig when `with_rig`.
std::string expected_clip(const std::string& text, size_t index, bool with_rig) {
  std::istringstream in(text);
  Diagnostics diagnostics;
  const SourceSet set = parse_clip_set_text(in, diagnostics);
  EXPECT_EQ(diagnostics.messages, std::vector<std::string>{});
  std::vector<uint8_t> bytes;
  std::string message;
  EXPECT_TRUE(encode_clip(set.clips.at(index), with_rig ? find_rig_clip(set) : nullptr, bytes, message)) << message;
  return std::string(bytes.begin(), bytes.end());
}

void expect_result(const ToolResult& r, int exit_code, const std::string& out, const std::string& err) {
  EXPECT_EQ(r.exit_code, exit_code);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

TEST(AnimBuildCommand, WritesTheTableAndEveryClipBesideIt) {
  ScratchDir dir;
  write_file(dir.file("set.t3a"), kTable);
  std::filesystem::create_directory(dir.file("out"));
  const ToolResult r = run_tool({"anim", "build", "set.t3a", "-o", "out/SOLDIER.ADM"}, dir.path);
  const std::string rig = expected_clip(kTable, 0, true);
  const std::string walk = expected_clip(kTable, 1, true);
  expect_result(r, 0,
                "wrote out/SOLDIER.ADM (2 rows) and 2 clips (" + std::to_string(rig.size() + walk.size()) +
                    " bytes)\n",
                "");
  EXPECT_EQ(list_dir(dir.file("out")), (std::vector<std::string>{"SOLDIER.ADM", "rig.bad", "walk.bad"}));
  EXPECT_EQ(read_file(dir.file("out/SOLDIER.ADM")),
            std::string("\r\nanim_reset\t\t\t\t\"rig\"\r\nanim_walk_forward\t\t\t\t\"walk.bad\"\r\n\r\n\r\n") + '\0');
  EXPECT_EQ(read_file(dir.file("out/rig.bad")), rig);
  EXPECT_EQ(read_file(dir.file("out/walk.bad")), walk);
  // The rig's turned root moves the walk's top bone.
  EXPECT_NE(walk, expected_clip(kTable, 1, false));
}

TEST(AnimBuildCommand, WritesOneClipToABadPath) {
  ScratchDir dir;
  const std::string text = "t3a 1\n" + kWalk;
  write_file(dir.file("walk.t3a"), text);
  const std::string walk = expected_clip(text, 0, false);
  const ToolResult r = run_tool({"anim", "build", "walk.t3a", "-o", "x.BAD"}, dir.path);
  expect_result(r, 0, "wrote x.BAD (" + std::to_string(walk.size()) + " bytes)\n", "");
  EXPECT_EQ(read_file(dir.file("x.BAD")), walk);
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"walk.t3a", "x.BAD"}));
}

TEST(AnimBuildCommand, NotesATableNameTheOutPathDoesNotWrite) {
  ScratchDir dir;
  write_file(dir.file("set.t3a"), kTable);
  const ToolResult table = run_tool({"anim", "build", "set.t3a", "-o", "other.adm"}, dir.path);
  EXPECT_EQ(table.exit_code, 0);
  EXPECT_EQ(table.err, "tessarin-3di: note: the set names its table 'soldier.adm'; -o writes other.adm\n");
  EXPECT_TRUE(file_exists(dir.file("other.adm")));

  write_file(dir.file("one.t3a"), "t3a 1\nadm soldier.adm\n" + kWalk);
  const ToolResult clip = run_tool({"anim", "build", "one.t3a", "-o", "soldier.bad"}, dir.path);
  EXPECT_EQ(clip.exit_code, 0);
  EXPECT_EQ(clip.err, "tessarin-3di: note: the set names its table 'soldier.adm'; -o writes soldier.bad\n");
}

struct RefusalCase {
  std::string text;
  std::string out_path;
  std::string err;
};

TEST(AnimBuildCommand, RefusesAndWritesNothing) {
  const RefusalCase cases[] = {
      // Parser messages, all of them, with file and line; the checks wait.
      {"t3a 1\nclip a\nfps x\nclip a\nbone -1 0 0 0 1\n", "x.adm",
       "set.t3a:3: fps needs one whole number from 0 to 0xffffffff\n"
       "set.t3a:5: bone needs a parent, a pivot, a length and a name\n"},
      {"t3a 1 1\n", "x.adm", "set.t3a:1: a clip set starts with `t3a 1`\n"},
      // Whole-set checks: a clip name never reaches the file system unless
      // it is a bare file name.
      {"t3a 1\nrow anim_reset ../evil\n" + kWalk + "clip ../evil\nclip WALK\n", "x.adm",
       "set.t3a: clip '../evil' is not a bare file name\n"
       "set.t3a: two clips are named 'walk'\n"
       "set.t3a: row 'anim_reset' names '../evil', which is not a bare file name\n"},
      {"t3a 1\nadm a.adm\n", "x.adm", "tessarin-3di: the set holds no clip\n"},
      // One clip and no row for a .bad output.
      {"t3a 1\nrow anim_reset walk\n" + kWalk, "x.bad",
       "tessarin-3di: a .bad output takes one clip and no table row\n"},
      {"t3a 1\n" + kRig + kWalk, "x.bad", "tessarin-3di: a .bad output takes one clip and no table row\n"},
      {"t3a 1\n" + kWalk, ".bad", "tessarin-3di: the set holds no table row (write one clip as .bad instead)\n"},
      // A failing clip stops everything, the clips before it included.
      {"t3a 1\nrow anim_reset rig\n" + kWalk + "clip broken\nframes 1\nbone -1 0 0 0 1 b\n k 0 0 0 1\n" + kRig,
       "x.adm", "set.t3a:15: clip 'broken': bone 0 holds 1 keys, not 2, and no key duration table\n"},
      // The table is checked after every clip was built.
      {"t3a 1\nrow anim_idle walk\n" + kWalk, "x.adm",
       "tessarin-3di: the table has no reset row (a key naming slot 0, as `anim_reset` does): every clip of a table "
       "binds to its clip, and the game cannot load a table without one\n"},
      // The out folder does not exist: the first file fails.
      {kTable, "missing/soldier.adm", "tessarin-3di: cannot write missing/rig.bad\n"},
  };
  for (const RefusalCase& c : cases) {
    ScratchDir dir;
    write_file(dir.file("set.t3a"), c.text);
    const ToolResult r = run_tool({"anim", "build", "set.t3a", "-o", c.out_path}, dir.path);
    expect_result(r, 1, "", c.err);
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"set.t3a"}) << c.text;
  }
}

TEST(AnimBuildCommand, CannotOpenAMissingFileOrAFolder) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("folder.t3a"));
  expect_result(run_tool({"anim", "build", "missing.t3a", "-o", "x.adm"}, dir.path), 1, "",
                "tessarin-3di: cannot open missing.t3a\n");
  expect_result(run_tool({"anim", "build", "folder.t3a", "-o", "x.adm"}, dir.path), 1, "",
                "tessarin-3di: cannot open folder.t3a\n");
}

}  // namespace
}  // namespace t3di::test
