// `anim scene` run as a program: the text it writes, its notes, and the
// round trip anim build -> anim scene -> anim build through the binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "anim/clip_fixture.h"
#include "anim/t3a_sample_sets.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// The set gives neither fps nor flags. The written text below always states them, so it also shows
// the values the build filled in: 30 and 0x0. One frame takes two k lines for each bone.
const std::string kIdleSet =
    "t3a 1\nclip idle\nframes 1\n"
    "bone -1 0 0 1 0.5 root\n k 0 0 0 1\n k 0 0 0 1\n"
    "bone 0 0.25 0 1.5 0.5 top\n k 0 0 0 1\n k 0 0 0 1\n";
// What anim scene writes for the idle clip built from kIdleSet.
const std::string kIdleText =
    "clip idle\nfps 30\nflags 0x0\nframes 1\n"
    "bone -1 0 0 1 0.5 root\n k 0 0 0 1\n k 0 0 0 1\n"
    "bone 0 0.25 0 1.5 0.5 top\n k 0 0 0 1\n k 0 0 0 1\n";

void build_idle(const ScratchDir& dir) {
  write_file(dir.file("idle.t3a"), kIdleSet);
  // A failed ASSERT leaves only this helper, not the test that called it. The test would go on
  // without idle.bad and fail at its next step.
  ASSERT_EQ(run_tool({"anim", "build", "idle.t3a", "-o", "idle.bad"}, dir.path).exit_code, 0);
}

// A clip file whose first bone's name fills all 32 bytes, which no .bad
// this tool writes can hold.
void write_full_name_clip(const std::string& path) {
  Clip clip = chain_clip(2, 1);
  // 31 characters are the most the clip writer accepts, since the 32nd byte of the field holds the
  // terminator. The name is written at that length first and extended in the bytes.
  clip.bones[0].name = std::string(31, 'r');
  std::vector<uint8_t> bytes = clip_bytes(clip);
  // The file offset of the bone records, read as a little-endian 32-bit number from byte 24. The
  // last byte is widened before the shift so that its top bit cannot overflow a signed int.
  const uint32_t bone_records = bytes[24] | bytes[25] << 8 | bytes[26] << 16 | uint32_t(bytes[27]) << 24;
  // Bone 0's record comes first and begins with its name, so this replaces the terminator.
  bytes[bone_records + 31] = 'r';
  write_bytes(path, bytes);
}

TEST(AnimSceneCommand, WritesOneClipWithoutTableRecords) {
  ScratchDir dir;
  build_idle(dir);
  const ToolResult r = run_tool({"anim", "scene", "idle.bad", "-o", "out.t3a"}, dir.path);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "wrote out.t3a (0 rows, 1 clips)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("out.t3a")), "t3a 1\n# clip set of idle.bad (tessarin-3di anim scene)\n" + kIdleText);
}

TEST(AnimSceneCommand, NotesEveryClipAndRowTheTextCannotCarry) {
  ScratchDir dir;
  build_idle(dir);
  write_full_name_clip(dir.file("rig.bad"));
  // The rig clip cannot be carried, so the two rows naming only it are dropped, while anim_idle
  // survives with one of its two names. The closing zero byte is added on its own because a string
  // built from a literal would end at it.
  write_file(dir.file("table.adm"),
             std::string("\r\nanim_reset\t\t\t\t\"rig\"\r\nanim_idle\t\t\t\t\"idle\" \"ghost\"\r\n"
                         "anim_attack\t\t\t\t\"rig.bad\"\r\n\r\n\r\n\r\n") +
                 '\0');
  const ToolResult r = run_tool({"anim", "scene", "table.adm", "-o", "out.t3a"}, dir.path);
  // The same notes go to standard error and into the text as comments. There they stand where the
  // table reaches them: the dropped reset row before the anim_idle row, the dropped attack row
  // after it. Notes leave the exit code at 0.
  const std::string notes[] = {
      "left out clip 'rig': bone 0's name fills all 32 bytes",
      "dropped row 'anim_reset': it names no clip the scene holds",
      "dropped row 'anim_attack': it names no clip the scene holds",
      "dropped 'ghost' from its rows: no ghost.bad beside the table",
      "the table has no reset row naming a clip the scene holds: `anim build` refuses it, as the game cannot load it",
  };
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "wrote out.t3a (1 rows, 1 clips)\n");
  std::string err;
  for (const std::string& note : notes) err += "tessarin-3di: note: " + note + "\n";
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(read_file(dir.file("out.t3a")),
            "t3a 1\n# clip set of table.adm (tessarin-3di anim scene)\nadm table.adm\n"
            "# note: " + notes[0] + "\n# note: " + notes[1] + "\nrow anim_idle \"idle\"\n# note: " + notes[2] +
                "\n# note: " + notes[3] + "\n# note: " + notes[4] + "\n" + kIdleText);
}

TEST(AnimSceneCommand, LeavesOutAClipHoldingAValueThatIsNotANumber) {
  ScratchDir dir;
  Clip clip = chain_clip(2, 1);
  // A clip is left out whole for one bad value, even in its last event. The text is still written,
  // with no clip in it, and the command succeeds.
  clip.events[1].top = std::numeric_limits<float>::infinity();
  write_bytes(dir.file("odd.bad"), clip_bytes(clip));
  const ToolResult r = run_tool({"anim", "scene", "odd.bad", "-o", "out.t3a"}, dir.path);
  const std::string note = "left out clip 'odd': event 1 holds a value that is not a finite number";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "wrote out.t3a (0 rows, 0 clips)\n");
  EXPECT_EQ(r.err, "tessarin-3di: note: " + note + "\n");
  EXPECT_EQ(read_file(dir.file("out.t3a")),
            "t3a 1\n# clip set of odd.bad (tessarin-3di anim scene)\n# note: " + note + "\n");
}

TEST(AnimSceneCommand, FailsWithoutNotesWhenTheInputOrTheWriteFails) {
  ScratchDir dir;
  write_full_name_clip(dir.file("rig.bad"));
  // This clip would cause a note, as in the table test above. When the write fails only the error
  // is printed, so no note describes a file that does not exist.
  const ToolResult write = run_tool({"anim", "scene", "rig.bad", "-o", "missing/out.t3a"}, dir.path);
  EXPECT_EQ(write.exit_code, 1);
  EXPECT_EQ(write.out, "");
  EXPECT_EQ(write.err, "tessarin-3di: cannot write missing/out.t3a\n");
  const ToolResult load = run_tool({"anim", "scene", "none.adm", "-o", "out.t3a"}, dir.path);
  EXPECT_EQ(load.exit_code, 1);
  EXPECT_EQ(load.out, "");
  EXPECT_EQ(load.err, "tessarin-3di: cannot read none.adm\n");
  // Neither failure leaves an output or a partial file behind.
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"rig.bad"});
}

// Text anim build would refuse is not written: a clip whose rebuilt file
// passes the loader's limit is left out, a row whose key the table writer
// refuses is dropped, and a single clip named with characters no file name
// may hold is written under a bare name. anim build takes every text.
TEST(AnimSceneCommand, WritesOnlyTextThatAnimBuildTakes) {
  ScratchDir dir;
  build_idle(dir);
  // Big enough to pass the limit: the file takes 600368 bytes against 500000. The size is worked
  // out from the fixture for the note and pinned as a number below, so a change in the fixture's
  // layout is noticed.
  const Clip long_clip = chain_clip(2, 10000);
  const size_t long_size = clip_bytes(long_clip).size();
  write_bytes(dir.file("long.bad"), clip_bytes(long_clip));
  // The quoted key with a space can be read from a table but not written to one, so its row goes.
  // anim_walk loses 'long' and keeps 'idle', which leaves 2 rows and 1 clip.
  write_file(dir.file("table.adm"), std::string("\r\nanim_reset\t\t\t\t\"idle\"\r\n\"anim idle\"\t\t\t\t\"idle\"\r\n"
                                                "anim_walk\t\t\t\t\"long\" \"idle\"\r\n\r\n\r\n\r\n") +
                                        '\0');
  const ToolResult table = run_tool({"anim", "scene", "table.adm", "-o", "table.t3a"}, dir.path);
  const std::string notes[] = {
      "left out clip 'long': its rebuilt file would be " + std::to_string(long_size) +
          " bytes, over the loader's 500000",
      "dropped row 'anim idle': the table writer cannot write its key (a space, tab, comma, quote, semicolon, two "
      "slashes or control byte)",
  };
  EXPECT_EQ(long_size, 600368u);
  EXPECT_EQ(table.exit_code, 0);
  EXPECT_EQ(table.out, "wrote table.t3a (2 rows, 1 clips)\n");
  EXPECT_EQ(table.err, "tessarin-3di: note: " + notes[0] + "\ntessarin-3di: note: " + notes[1] + "\n");
  // The rebuilt table has the same file name as the input, so it goes to a folder of its own.
  std::filesystem::create_directory(dir.file("again"));
  const ToolResult rebuilt = run_tool({"anim", "build", "table.t3a", "-o", "again/table.adm"}, dir.path);
  EXPECT_EQ(rebuilt.exit_code, 0) << rebuilt.err;

  std::filesystem::copy_file(dir.file("idle.bad"), dir.file("we|ird.bad"));
  const ToolResult single = run_tool({"anim", "scene", "we|ird.bad", "-o", "single.t3a"}, dir.path);
  const std::string note = "clip 'we|ird' is written as 'we_ird': `anim build` takes only a bare file name";
  EXPECT_EQ(single.exit_code, 0);
  EXPECT_EQ(single.err, "tessarin-3di: note: " + note + "\n");
  // The heading keeps the input's real name and only the clip record uses the replacement.
  // substr(9) skips "clip idle", so the rest of the known text follows the new name.
  EXPECT_EQ(read_file(dir.file("single.t3a")), "t3a 1\n# clip set of we|ird.bad (tessarin-3di anim scene)\n# note: " +
                                                   note + "\n" + "clip we_ird" + kIdleText.substr(9));
  const ToolResult built = run_tool({"anim", "build", "single.t3a", "-o", "again/single.bad"}, dir.path);
  EXPECT_EQ(built.exit_code, 0) << built.err;
  // The clip's name is not stored in the .bad file, so the renamed clip still builds to the same
  // bytes.
  EXPECT_EQ(read_file(dir.file("again/single.bad")), read_file(dir.file("idle.bad")));
}

// anim build, anim scene, anim build: the same bytes, and anim compare
// finds the same animation.
void expect_binary_round_trip(const std::string& set_path, const std::string& out_name) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("first"));
  // Both builds use the same output name in separate folders, so that file lists and contents can
  // be matched name by name.
  std::filesystem::create_directory(dir.file("second"));
  // An ASSERT stops the round trip here, since the later steps need the files this one makes.
  // Checking the error text also demands a build without notes.
  ASSERT_EQ(run_tool({"anim", "build", set_path, "-o", "first/" + out_name}, dir.path).err, "");
  const ToolResult scene = run_tool({"anim", "scene", "first/" + out_name, "-o", "scene.t3a"}, dir.path);
  ASSERT_EQ(scene.exit_code, 0);
  EXPECT_EQ(scene.err, "");
  const ToolResult again = run_tool({"anim", "build", "scene.t3a", "-o", "second/" + out_name}, dir.path);
  ASSERT_EQ(again.exit_code, 0) << again.err;
  const std::vector<std::string> files = list_dir(dir.file("first"));
  // The lists are compared first: the loop below visits only the first folder's names and would
  // not notice an extra file in the second.
  EXPECT_EQ(list_dir(dir.file("second")), files);
  for (const std::string& name : files)
    EXPECT_TRUE(read_file(dir.file("first/" + name)) == read_file(dir.file("second/" + name))) << name;
  const ToolResult compare = run_tool({"anim", "compare", "first/" + out_name, "second/" + out_name}, dir.path);
  EXPECT_EQ(compare.exit_code, 0);
  EXPECT_EQ(compare.err, "");
  // The leading line break makes sure that the verdict is a complete line, not the end of another
  // one.
  EXPECT_TRUE(compare.out.ends_with("\nthe same animation\n")) << compare.out;
}

TEST(AnimSceneCommand, RoundTripsTheExamples) {
  // The walker is a table with its clips and the lever a single clip, so both kinds of output are
  // covered.
  expect_binary_round_trip(source_path("examples/walker.t3a"), "walker.adm");
  expect_binary_round_trip(source_path("examples/lever.t3a"), "lever.bad");
}

TEST(AnimSceneCommand, RoundTripsGeneratedSets) {
  // Fixed seeds give the same sets on each run, so a failure can be repeated.
  for (uint64_t seed : {7u, 8u, 9u}) {
    ScratchDir dir;
    write_file(dir.file("sample.t3a"), sample_table_set(seed));
    // The round trip works in its own scratch folder and gets this one's path, so this folder has
    // to exist until the call returns.
    expect_binary_round_trip(dir.file("sample.t3a"), "sample.adm");
  }
}

}  // namespace
}  // namespace t3di::test
