/*
 * Runs the tool's `anim compare` command on clips and tables built in a scratch folder and checks
 * its exact report, error text and exit code. Cases start from a fixture clip, change a copy in
 * memory, write both to disk and pass the two paths to the tool. The reports show what counts as a
 * difference, how far apart two values may be, and how tables, rows and clips are paired. Expected
 * texts are compared whole in nearly every case, so a change in the tool's wording, number format
 * or order of checks shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "anim/clip_fixture.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

void write_clip(const std::string& path, const Clip& clip) { write_bytes(path, clip_bytes(clip)); }

// A turn of `degrees` about x as a stored key.
ClipQuaternion turn(double degrees) {
  // Half the angle in radians: 360 rather than 180 in the divisor does the halving. A turn of 0.06
  // degrees gives about 0.00052, stored as x = sin and w = cos, with w last.
  const double half = degrees * 3.14159265358979323846 / 360.0;
  return {static_cast<float>(std::sin(half)), 0, 0, static_cast<float>(std::cos(half))};
}

// The tool runs inside the scratch folder, so both paths are relative to it and messages repeat
// them as given here.
ToolResult compare(const ScratchDir& dir, const std::string& expected, const std::string& actual) {
  return run_tool({"anim", "compare", expected, actual}, dir.path);
}

TEST(AnimCompare, IdenticalTablesCarryTheSameAnimation) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("copy"));
  // The same table and two clips are written twice, once for each path compared below. The idle
  // clip is of version 0 and the rig of version 1, so both versions pass through the comparison.
  for (const std::string folder : {"", "copy/"}) {
    write_file(dir.file(folder + "t.adm"), "anim_reset rig\r\nanim_idle rig idle\r\n");
    write_clip(dir.file(folder + "rig.bad"), chain_clip(3, 4));
    write_clip(dir.file(folder + "idle.bad"), chain_clip(3, 2, 0));
  }
  const ToolResult r = compare(dir, "t.adm", "copy/t.adm");
  EXPECT_EQ(r.out, "2 rows, 2 clips: worst rotation 0 degrees, worst vector 0 m\nthe same animation\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(AnimCompare, RotationAndVectorThresholdsOnBothSides) {
  ScratchDir dir;
  Clip expected = chain_clip(2, 3);
  // Flag bit 2 marks a clip that carries translations. A clip of 3 frames has 4 keys a bone, so 2
  // bones need 2 * 4 vectors, and the separate count has to match the vector's size.
  expected.flags |= 2;
  expected.translations.assign(2 * 4, ClipVector{0, 0, 0});
  expected.translation_count = expected.translations.size();
  // Bone 1 is set to no rotation at all, so a key replaced by turn(0.06) lies exactly that many
  // degrees from the expected one.
  for (ClipQuaternion& key : expected.channels[1].keys) key = turn(0);
  write_clip(dir.file("expected.bad"), expected);

  struct Case {
    const char* what;
    void (*change)(Clip&);
    int exit_code;
    std::string out;
  };
  // The pairs put the limits between 0.04 and 0.06 degrees and between 0.0009 and 0.0011 m. A
  // deviation under the limit still appears as the worst value, with its place for a rotation, but
  // does not make the clips differ. A negated quaternion is the same rotation, so it counts as 0
  // degrees. A NaN on one side only always differs: the summary ranks it as inf, the difference
  // line prints nan.
  const Case cases[] = {
      {"a negated key", [](Clip& c) { for (float& v : c.channels[0].keys[2]) v = -v; }, 0,
       "0 rows, 1 clips: worst rotation 0 degrees, worst vector 0 m\nthe same animation\n"},
      {"0.04 degrees", [](Clip& c) { c.channels[1].keys[2] = turn(0.04); }, 0,
       "0 rows, 1 clips: worst rotation 0.04 degrees at clip 'expected' bone 1 key 2, worst vector 0 m\n"
       "the same animation\n"},
      {"0.06 degrees", [](Clip& c) { c.channels[1].keys[1] = turn(0.06); }, 1,
       "0 rows, 1 clips: worst rotation 0.06 degrees at clip 'expected' bone 1 key 1, worst vector 0 m\n"
       "differs: clip 'expected' bone 1 key 1: 0.060000 degrees apart\n"
       "1 differences\n"},
      {"0.0009 m", [](Clip& c) { c.translations[5][2] = 0.0009f; }, 0,
       "0 rows, 1 clips: worst rotation 0 degrees, worst vector 0.0009 m\nthe same animation\n"},
      {"0.0011 m", [](Clip& c) { c.translations[5][1] = -0.0011f; }, 1,
       "0 rows, 1 clips: worst rotation 0 degrees, worst vector 0.0011 m\n"
       "differs: clip 'expected': translation 5 is 0.001100 m apart\n"
       "1 differences\n"},
      {"a NaN key", [](Clip& c) { c.channels[0].keys[0][3] = std::nanf(""); }, 1,
       "0 rows, 1 clips: worst rotation inf degrees at clip 'expected' bone 0 key 0, worst vector 0 m\n"
       "differs: clip 'expected' bone 0 key 0: nan degrees apart\n"
       "1 differences\n"},
  };
  for (const Case& test : cases) {
    // Each case changes a fresh copy, so no change carries over to the next case.
    Clip actual = expected;
    test.change(actual);
    // Two single clips pair whatever their names.
    write_clip(dir.file("other name.bad"), actual);
    // The report names the clip after the expected file, which is why no case text mentions 'other
    // name'.
    const ToolResult r = compare(dir, "expected.bad", "other name.bad");
    EXPECT_EQ(r.out, test.out) << test.what;
    EXPECT_EQ(r.exit_code, test.exit_code) << test.what;
    EXPECT_EQ(r.err, "") << test.what;
  }
}

TEST(AnimCompare, ReportsEveryKindOfClipDifference) {
  ScratchDir dir;
  const Clip expected = chain_clip(2, 2);
  Clip actual = expected;
  actual.fps = 25;
  actual.flags = 0x9;
  actual.bones[0].name = "pelvis";
  actual.bones[1].name = "BONE1";  // case is not a difference
  actual.bones[1].parent = -1;
  // The report measures this bind as 180 degrees from the fixture's. That makes it the worst
  // rotation of the pair, and its place is given as 'bind' instead of a key number.
  actual.bones[0].bind = bind_matrix(1, 0, 0, 0);
  actual.bones[0].length = 9;  // lengths and positions are not compared
  actual.bones[1].position = {7, 7, 7};
  actual.channels[0].durations[1] = 2;
  // The key count is stored apart from the two vectors, so all three shrink together from 3 to 2.
  // The report then holds one line for the count and none for the key that has no partner.
  actual.channels[1].key_count = 2;
  actual.channels[1].keys.pop_back();
  actual.channels[1].durations.pop_back();
  // The larger of the two vector changes, 0.5 against 0.25 below, is the one the summary gives as
  // worst vector.
  actual.events[1].velocity[0] += 0.5f;
  actual.events[2].top += 0.25f;
  actual.events[0].trigger = 0x4;
  write_clip(dir.file("walk.bad"), expected);
  write_clip(dir.file("walk2.bad"), actual);

  const ToolResult r = compare(dir, "walk.bad", "walk2.bad");
  // Differences come in a fixed order, whatever order the fields were changed in: clip header,
  // then each bone with its own bind and keys, then the events by index. The names here are the
  // expected side's, 'walk'.
  EXPECT_EQ(r.out,
            "0 rows, 1 clips: worst rotation 180 degrees at clip 'walk' bone 0 bind, worst vector 0.5 m\n"
            "differs: clip 'walk': fps 30 vs 25\n"
            "differs: clip 'walk': flags 0x1 vs 0x9\n"
            "differs: clip 'walk' bone 0: named 'bone0' vs 'pelvis'\n"
            "differs: clip 'walk' bone 0: the bind is 180.000000 degrees apart\n"
            "differs: clip 'walk' bone 0 key 1: duration 1 vs 2\n"
            "differs: clip 'walk' bone 1: parent 0 vs -1\n"
            "differs: clip 'walk' bone 1: 3 keys vs 2\n"
            "differs: clip 'walk' event 0: trigger 0x1 vs 0x4\n"
            "differs: clip 'walk' event 1: velocity is 0.500000 m apart\n"
            "differs: clip 'walk' event 2: the capsule is 0.250000 m apart\n"
            "10 differences\n");
  EXPECT_EQ(r.exit_code, 1);

  // Different bone counts stop the comparison of the pair.
  Clip fewer = chain_clip(1, 2, 0);
  // A change this large would show as a velocity line and as the worst vector if events were still
  // compared, so its absence below proves that the comparison stopped.
  fewer.events[1].velocity[0] = 99;
  write_clip(dir.file("walk3.bad"), fewer);
  const ToolResult bones = compare(dir, "walk.bad", "walk3.bad");
  EXPECT_EQ(bones.out,
            "0 rows, 1 clips: worst rotation 0 degrees, worst vector 0 m\n"
            "differs: clip 'walk': version 1 vs 0\n"
            "differs: clip 'walk': 2 bones vs 1\n"
            "2 differences\n");
}

TEST(AnimCompare, TablesPairRowsAndClipsByName) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("e"));
  std::filesystem::create_directory(dir.file("a"));
  // Rows are paired by position, counted from 0: row 2 is anim_walk against anim_jog, while row 3
  // is anim_jog on both sides and differs only in its variants. The sixth row, anim_guard, has no
  // partner and shows only in the row count. Letter case and a .bad ending make no difference in
  // the names.
  write_file(dir.file("e/t.adm"),
             "anim_reset rig\r\nanim_idle idle.bad\r\nanim_walk walk\r\nanim_jog a b\r\nanim_run x y ghost\r\n"
             "anim_guard g\r\n");
  write_file(dir.file("a/t.adm"),
             "ANIM_RESET rig\r\nANIM_IDLE IDLE\r\nanim_jog walk\r\nanim_jog a\r\nanim_run x z ghost\r\n");
  // All clips have the same content, so only names can differ. b, y and g exist on the expected
  // side alone, z on the actual side alone, and ghost on neither.
  for (const char* name : {"e/rig.bad", "a/RIG.bad", "e/idle.bad", "a/IDLE.bad", "e/walk.bad", "a/walk.bad", "e/a.bad",
                           "a/a.bad", "e/b.bad", "e/x.bad", "a/x.bad", "e/y.bad", "a/z.bad", "e/g.bad"})
    write_clip(dir.file(name), chain_clip(1, 1));

  const ToolResult r = compare(dir, "e/t.adm", "a/t.adm");
  // The 8 clips are the distinct ones the expected table loads: rig, idle, walk, a, b, x, y and g.
  // Missing clips follow that table's order, and unexpected ones come last.
  EXPECT_EQ(r.out,
            "6 rows, 8 clips: worst rotation 0 degrees, worst vector 0 m\n"
            "differs: the table holds 6 rows vs 5\n"
            "differs: row 2: 'anim_walk' vs 'anim_jog'\n"
            "differs: row 'anim_jog': 2 variants vs 1\n"
            "differs: row 'anim_run' variant 1: 'y' vs 'z'\n"
            "differs: expected table names 'ghost': no ghost.bad beside the table\n"
            "differs: actual table names 'ghost': no ghost.bad beside the table\n"
            "differs: clip 'b' is missing\n"
            "differs: clip 'y' is missing\n"
            "differs: clip 'g' is missing\n"
            "differs: clip 'z' is unexpected\n"
            "10 differences\n");
  EXPECT_EQ(r.exit_code, 1);

  // The same clip as a single file against a table is paired by name.
  const ToolResult single = compare(dir, "e/rig.bad", "a/t.adm");
  EXPECT_EQ(single.out.substr(0, single.out.find('\n')), "0 rows, 1 clips: worst rotation 0 degrees, worst vector 0 m");
  EXPECT_NE(single.out.find("differs: clip 'walk' is unexpected\n"), std::string::npos);
  // No mention of 'rig' means it found its partner RIG.bad and matched it.
  EXPECT_EQ(single.out.find("'rig'"), std::string::npos);
}

TEST(AnimCompare, KeepsTheFirstFortyDifferences) {
  ScratchDir dir;
  // A clip of 44 frames has 45 keys, so the first pass changes every duration and goes past the
  // limit, and the second meets it exactly. Both give the same report: the closing count is of the
  // lines kept, and its suffix appears once 40 are held.
  for (uint32_t differing : {45u, 40u}) {
    const Clip expected = chain_clip(1, 44);
    Clip actual = expected;
    for (uint32_t k = 0; k < differing; ++k) actual.channels[0].durations[k] = 2;
    write_clip(dir.file("e.bad"), expected);
    write_clip(dir.file("a.bad"), actual);
    const ToolResult r = compare(dir, "e.bad", "a.bad");
    std::string want = "0 rows, 1 clips: worst rotation 0 degrees, worst vector 0 m\n";
    for (int k = 0; k < 40; ++k) want += "differs: clip 'e' bone 0 key " + std::to_string(k) + ": duration 1 vs 2\n";
    want += "40 differences (the first 40)\n";
    EXPECT_EQ(r.out, want) << differing;
    EXPECT_EQ(r.exit_code, 1);
  }
}

// A clip compared with itself is the same animation, also when its keys
// and translations hold infinities or NaNs: values of the same bits are 0
// apart.
TEST(AnimCompare, AClipHoldingInfinitiesIsTheSameAsItself) {
  ScratchDir dir;
  Clip clip = chain_clip(2, 2);
  // Plain arithmetic would fail on these values, since infinity minus infinity is NaN and NaN is
  // unequal to itself. The tool has to notice equal bits before it measures a distance.
  clip.channels[1].keys[1] = {std::numeric_limits<float>::infinity(), 0, 0, 1};
  clip.flags |= 2;
  clip.translations.assign(2 * 3, ClipVector{0, 0, 0});
  clip.translations[4][1] = -std::numeric_limits<float>::infinity();
  clip.translations[5][2] = std::numeric_limits<float>::quiet_NaN();
  clip.translation_count = clip.translations.size();
  write_clip(dir.file("odd.bad"), clip);
  // Copying the file, rather than writing the clip again, guarantees that both sides hold the same
  // bits.
  std::filesystem::copy_file(dir.file("odd.bad"), dir.file("copy.bad"));
  const ToolResult r = compare(dir, "odd.bad", "copy.bad");
  EXPECT_EQ(r.out, "0 rows, 1 clips: worst rotation 0 degrees, worst vector 0 m\nthe same animation\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(AnimCompare, LoadFailuresPrintNothingToStandardOutput) {
  ScratchDir dir;
  write_clip(dir.file("good.bad"), chain_clip(1, 1));
  write_file(dir.file("bad.adm"), "");
  // One case fails on the expected side and one on the actual side. Exit code 1 also stands for
  // clips that differ, so the empty standard output and the error line are what tell a failed load
  // apart.
  for (const auto& [expected, actual, err] :
       {std::tuple<std::string, std::string, std::string>{"absent.bad", "good.bad",
                                                          "tessarin-3di: cannot read absent.bad\n"},
        {"good.bad", "bad.adm", "tessarin-3di: bad.adm does not parse as a .adm table\n"}}) {
    const ToolResult r = compare(dir, expected, actual);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.exit_code, 1);
  }
}

}  // namespace
}  // namespace t3di::test
