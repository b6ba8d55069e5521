/*
 * Checks the step that turns a stored clip into text: lint_clip, which names the first reason a
 * clip cannot be written, and write_clip_text, which fills a ClipText with records and notes.
 * Clips start as chain_clip fixtures, have a few fields altered and pass through loaded() to
 * become the LoadedClip both functions take. Stored vectors run x, y, z while pivots, keys,
 * translations and event velocities are written z, x, y, so the expected strings look rotated
 * against the inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "anim/anim_scene.h"
#include "anim/clip_fixture.h"

namespace t3di::test {
namespace {

LoadedClip loaded(Clip clip, const std::string& name = "c") {
  LoadedClip result;
  result.name = name;
  result.clip = std::move(clip);
  return result;
}

// An empty expected string means the clip can be written. The change is a std::function and not a
// plain function pointer because some of the lambdas capture the test's nan and inf.
struct LintCase {
  const char* expected;
  std::function<void(Clip&)> change;
};

TEST(LintClip, GivesTheFirstReasonAClipCannotBeWritten) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Some cases sit on both sides of a limit: a key of length 1.0011 is refused and one of 1.0009
  // passes, and two keys for three slots fail without a duration table but pass with one.
  const LintCase cases[] = {
      {"", [](Clip&) {}},
      {"it holds no bones", [](Clip& c) { c.bones.clear(), c.channels.clear(), c.bone_count = 0; }},
      {"it holds no frames", [](Clip& c) { c.frames = 0; }},
      {"its version is 2, not 0 or 1", [](Clip& c) { c.version = 2; }},
      {"it holds 2 events, not the 3 its frame count implies", [](Clip& c) { c.events.resize(2); }},
      {"bone 1's name fills all 32 bytes", [](Clip& c) { c.bones[1].name = std::string(32, 'n'); }},
      {"bone 2's name holds a quote", [](Clip& c) { c.bones[2].name = "a\"b"; }},
      {"bone 2's parent is not a lower index", [](Clip& c) { c.bones[2].parent = 2; }},
      {"bone 1's parent is not a lower index", [](Clip& c) { c.bones[1].parent = -1; }},
      {"bone 1 holds no key", [](Clip& c) { c.channels[1].keys.clear(); }},
      {"bone 0 holds a key that is not a unit quaternion", [](Clip& c) { c.channels[0].keys[2] = {0, 0, 0, 1.0011f}; }},
      {"bone 0 holds a key that is not a unit quaternion", [=](Clip& c) { c.channels[0].keys[0][1] = nan; }},
      {"bone 1 holds a zero duration", [](Clip& c) { c.channels[1].durations[1] = 0; }},
      {"bone 2 keys sparsely with no duration table",
       [](Clip& c) { c.channels[2].keys.pop_back(), c.channels[2].durations.clear(); }},
      {"", [](Clip& c) { c.channels[2].keys.pop_back(), c.channels[2].durations.pop_back(); }},
      {"", [](Clip& c) { c.channels[0].keys[2] = {0, 0, 0, 1.0009f}; }},
      // Values the text has no spelling for.
      {"bone 1's length is not a finite number", [=](Clip& c) { c.bones[1].length = nan; }},
      {"bone 2's position is not a finite number", [=](Clip& c) { c.bones[2].position[1] = -inf; }},
      {"bone 1 holds a translation that is not a finite number",
       [=](Clip& c) {
         c.flags |= kClipFlagTranslations;
         c.translations.assign(9, ClipVector{});
         // Translations run slot by slot with one entry per bone, so 3 bones over 3 slots need 9,
         // and entry 3 * 2 + 1 is slot 2 of bone 1, the bone the message names.
         c.translations[3 * 2 + 1][2] = inf;
       }},
      {"", [=](Clip& c) { c.translations.assign(9, ClipVector{nan, nan, nan}); }},  // not written without bit 1
      {"event 2 holds a value that is not a finite number", [=](Clip& c) { c.events[2].velocity[0] = nan; }},
      {"event 0 holds a value that is not a finite number", [=](Clip& c) { c.events[0].top = inf; }},
      {"event 1 holds a value that is not a finite number", [=](Clip& c) { c.events[1].bottom = -nan; }},
  };
  for (const LintCase& c : cases) {
    // Built afresh for each case so that changes do not add up: 3 bones and 2 frames, which makes
    // 3 keys per bone and 3 events.
    Clip clip = chain_clip(3, 2);
    c.change(clip);
    EXPECT_EQ(lint_clip(loaded(std::move(clip))), c.expected);
  }
}

// Two bones with identity binds: the child's pivot is the root's plus its
// position, all in text axes (z x y).
Clip simple_clip() {
  Clip clip = chain_clip(2, 1, 0);
  clip.fps = 24;
  clip.flags = 0x9;
  clip.bones[0].position = {1, 2, 3};
  clip.bones[1].position = {0.5f, 0, -0.25f};
  clip.bones[1].name = "left leg";
  for (KeyChannel& channel : clip.channels)
    for (ClipQuaternion& key : channel.keys) key = {0, 0, 0, 1};
  // Only the second key turns. Binds come from the first key, so they stay identity and the
  // child's pivot is the plain sum (1.5, 2, 2.75), written 2.75 1.5 2.
  clip.channels[1].keys[1] = {0.6f, 0, 0, 0.8f};
  clip.events[0].velocity = {1, 2, 3};
  return clip;
}

// A key's w stays last while its vector part rotates, so (0.6, 0, 0, 0.8) becomes 0 0.6 0 0.8.
// Nine significant digits are enough to read the same float back. The fixture's version 0 triggers
// are 0xFFFFFFFF, and the text shows them as 0x0.
TEST(WriteClipText, WritesRecordsInTextAxes) {
  ClipText out;
  write_clip_text(out, loaded(simple_clip(), "walk"), nullptr);
  EXPECT_EQ(out.text,
            "clip walk\n"
            "version 0\n"
            "fps 24\n"
            "flags 0x9\n"
            "frames 1\n"
            "bone -1 3 1 2 0.25 bone0\n"
            " k 0 0 0 1\n"
            " k 0 0 0 1\n"
            "bone 0 2.75 1.5 2 0.5 \"left leg\"\n"
            " k 0 0 0 1\n"
            " k 0 0.600000024 0 0.800000012\n"
            "event 3 1 2 0x0 0 1.5\n"
            "event 4 3 0 0x0 0.100000001 2.5\n");
  EXPECT_EQ(out.notes, std::vector<std::string>{});
  EXPECT_EQ(out.clip_records, 1u);
}

TEST(WriteClipText, WritesDurationsOnlyForBonesThatNeedThem) {
  Clip clip = simple_clip();
  clip.version = 1;
  clip.channels[0].keys.pop_back();  // sparse: one key lasting both frames
  clip.channels[0].durations = {2};
  // One key per slot, each lasting one slot, needs no table, so these ones are left out of the
  // text; bone 0's duration of 2 ends its key line.
  clip.channels[1].durations = {1, 1};
  clip.events.clear();
  ClipText out;
  write_clip_text(out, loaded(std::move(clip)), nullptr);
  EXPECT_EQ(out.text,
            "clip c\nfps 24\nflags 0x9\nframes 1\n"
            "bone -1 3 1 2 0.25 bone0\n"
            " k 0 0 0 1 2\n"
            "bone 0 2.75 1.5 2 0.5 \"left leg\"\n"
            " k 0 0 0 1\n"
            " k 0 0.600000024 0 0.800000012\n");
}

TEST(WriteClipText, WritesTranslationsAndTriggersOfVersionOne) {
  Clip clip = chain_clip(2, 1, 1);
  clip.flags = kClipFlagTranslations;
  // Entries 0 and 2 belong to bone 0 and entries 1 and 3 to bone 1, so the text regroups them by
  // bone: (1, 2, 3) and (7, 8, 9) come out under bone 0 as 3 1 2 and 9 7 8.
  clip.translations = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  clip.translation_count = 4;
  clip.events[0].trigger = 0x400;
  ClipText out;
  write_clip_text(out, loaded(std::move(clip)), nullptr);
  const std::string& text = out.text;
  EXPECT_NE(text.find(" tr 3 1 2\n tr 9 7 8\nbone 0 "), std::string::npos) << text;
  EXPECT_NE(text.find(" tr 6 4 5\n tr 12 10 11\nevent "), std::string::npos) << text;
  EXPECT_NE(text.find("event 4 3 0 0x400 0 1.5\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("version"), std::string::npos);
}

TEST(WriteClipText, DerivesPivotsThroughTheRigsBindsWhenGiven) {
  // The clip's own root key is identity; the rig's turns a quarter about the
  // file x axis, so the child's offset turns with it.
  Clip clip = simple_clip();
  SourceClip rig = source_from_clip(clip, "rig");
  const double h = std::sqrt(0.5);
  rig.bones[0].keys[0] = {0, h, 0, h};  // text axes: b is file x
  ClipText with_rig, without;
  write_clip_text(with_rig, loaded(simple_clip()), &rig);
  write_clip_text(without, loaded(simple_clip()), nullptr);
  EXPECT_NE(without.text.find("bone 0 2.75 1.5 2 "), std::string::npos) << without.text;
  // A quarter turn about x moves the offset's -0.25 from z into y, so the child's z is no longer
  // 2.75 and the line written without a rig must not appear.
  EXPECT_EQ(with_rig.text.find("bone 0 2.75 1.5 2 "), std::string::npos) << with_rig.text;
  // A bone written through its pivot carries no position of its own.
  EXPECT_EQ(without.text.find("bonepos"), std::string::npos);
}

TEST(WriteClipText, WritesTheStoredPositionWhereThePivotMissesABit) {
  Clip clip = simple_clip();
  clip.bones[0].position = {1e8f, 0, 0};
  // Next to 1e8 doubles lie about 1.5e-8 apart, while floats near 0.001 lie about 1.2e-10 apart,
  // so subtracting the pivots cannot give this float back exactly. The bonepos record keeps it in
  // stored x, y, z order, unlike the pivot.
  clip.bones[1].position = {0.001f, 0, 0};
  ClipText out;
  write_clip_text(out, loaded(std::move(clip)), nullptr);
  EXPECT_NE(out.text.find("bone 0 0 100000000.001 0 0.5 \"left leg\"\nbonepos 0.00100000005 0 0\n"),
            std::string::npos)
      << out.text;
  // First and last match being the same means a single bonepos: the root needs none.
  EXPECT_EQ(out.text.find("bonepos"), out.text.rfind("bonepos"));
}

TEST(WriteClipText, NotesANameThatLostAQuoteBeforeItsLine) {
  Clip clip = simple_clip();
  clip.bones[1].name = "knee\nlow";
  ClipText out;
  write_clip_text(out, loaded(std::move(clip), "a\"b"), nullptr);
  EXPECT_EQ(out.text.substr(0, out.text.find("version")),
            "# note: the name 'ab' held a '\"' or a line break (written without it)\nclip ab\n");
  EXPECT_NE(out.text.find("# note: the name 'kneelow' held a '\"' or a line break (written without it)\n"
                          "bone 0 2.75 1.5 2 0.5 kneelow\n"),
            std::string::npos)
      << out.text;
  EXPECT_EQ(out.notes.size(), 2u);
}

TEST(AddNote, KeepsALineFeedOutOfTheTextsLines) {
  ClipText out;
  // The text gets a space for the line feed, or the rest of the message would stand as a clip
  // record of its own; the notes list keeps the message as given.
  add_note(out, "dropped 'x' from its rows: cannot read /tmp/a\nclip evil/x.bad");
  EXPECT_EQ(out.text, "# note: dropped 'x' from its rows: cannot read /tmp/a clip evil/x.bad\n");
  EXPECT_EQ(out.notes, std::vector<std::string>{"dropped 'x' from its rows: cannot read /tmp/a\nclip evil/x.bad"});
}

}  // namespace
}  // namespace t3di::test
