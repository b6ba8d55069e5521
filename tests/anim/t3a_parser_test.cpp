/*
 * Feeds small clip set texts to the parser and the checker and compares what comes back with exact
 * expectations. Parsing turns text into a set plus messages that carry line numbers; the check
 * then takes a set that parsed without messages and looks at its names and rows as a whole. Error
 * cases are tables of a text and its full message list, so a missing, extra or reordered message
 * fails. The remaining tests read the parsed set itself: its defaults, its stored values and the
 * durations it drops.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "anim/clip_set_text.h"

namespace t3di::test {
namespace {

struct Parsed {
  SourceSet set;
  std::vector<std::string> messages;
};

// The set is returned even when there are messages, so a caller has to look at messages before
// relying on it. The fixed file name is the prefix the expected messages start with.
Parsed parse(const std::string& text) {
  std::istringstream in(text);
  Diagnostics diagnostics;
  diagnostics.file_name = "set.t3a";
  Parsed parsed;
  parsed.set = parse_clip_set_text(in, diagnostics);
  parsed.messages = diagnostics.messages;
  return parsed;
}

// Runs the checker on a text that is expected to parse without messages. The expectation on the
// parse does not stop the run, so the check still follows a failed parse. A second Diagnostics
// keeps parser messages out of the result, which holds the checker's own alone.
std::vector<std::string> check(const std::string& text) {
  Parsed parsed = parse(text);
  EXPECT_EQ(parsed.messages, std::vector<std::string>{}) << text;
  Diagnostics diagnostics;
  diagnostics.file_name = "set.t3a";
  check_clip_set(parsed.set, diagnostics);
  return diagnostics.messages;
}

struct MessageCase {
  std::string text;
  std::vector<std::string> messages;
};

TEST(T3aParser, ReportsEveryRecordErrorWithItsLine) {
  const std::string clip = "t3a 1\nclip c\n";           // records from line 3
  const std::string bone = clip + "bone -1 0 0 0 1 b\n";  // records from line 4
  const MessageCase cases[] = {
      // The header.
      {"", {"set.t3a:0: the file is empty"}},
      {"\n  # only a comment\n\r\n", {"set.t3a:3: the file is empty"}},
      {"t3a 2\nclip c\nnonsense\n", {"set.t3a:1: a clip set starts with `t3a 1`"}},
      {"# comment\nt3a 1 x\nnonsense\n", {"set.t3a:2: a clip set starts with `t3a 1`"}},
      {"\"open\nt3a 1\nclip c\n", {"set.t3a:1: a quoted name has no closing '\"'"}},
      {"t3a 0x1\r\nclip c\r\n", {}},
      // Records that need a clip or a bone.
      {"t3a 1\nbone -1 0 0 0 1 b\nwhat 1\nadm x.adm\n",
       {"set.t3a:2: `bone` before any clip", "set.t3a:3: `what` before any clip"}},
      {clip + "k 0 0 0 1\ntr 0 0 0\nbonepos 0 0 0\nwhat\n",
       {"set.t3a:3: `k` before any bone", "set.t3a:4: `tr` before any bone", "set.t3a:5: `bonepos` before any bone",
        "set.t3a:6: unknown record `what`"}},
      {clip + "bone -1 0 0 0 1 b\nclip d\nk 0 0 0 1\n", {"set.t3a:5: `k` before any bone"}},
      // Table records.
      {"t3a 1\nadm\nadm \"\"\nadm a.adm b.adm\nadm \"my table.adm\"\n",
       {"set.t3a:2: adm needs one name", "set.t3a:3: adm needs one name", "set.t3a:4: adm needs one name"}},
      {"t3a 1\nrow\nrow \"\" a\nrow anim_idle\nrow anim_idle a \"\"\n",
       {"set.t3a:2: row needs a slot key", "set.t3a:3: row needs a slot key",
        "set.t3a:4: row 'anim_idle' names no clip",
        "set.t3a:5: row 'anim_idle' names an empty clip"}},
      {"t3a 1\nclip\nbone -1 0 0 0 1 b\nclip a b\nclip \"\"\n",
       {"set.t3a:2: clip needs one name", "set.t3a:4: clip needs one name", "set.t3a:5: clip needs one name"}},
      // Clip words.
      {clip + "fps -1\nframes 0x100000000\nversion 1 2\nflags\nflags 0xffffffff\nfps 1.0\n",
       {"set.t3a:3: fps needs one whole number from 0 to 0xffffffff",
        "set.t3a:4: frames needs one whole number from 0 to 0xffffffff",
        "set.t3a:5: version needs one whole number from 0 to 0xffffffff",
        "set.t3a:6: flags needs one whole number from 0 to 0xffffffff",
        "set.t3a:8: fps needs one whole number from 0 to 0xffffffff"}},
      {clip + "bone -2 0 0 0 1 b\nbone -1 0 0 1 b\nbone -1 0 0 0 1 b c\nbone 2147483648 0 0 0 1 b\n"
              "bone 0 nan 0 0 1 b\nbone 0 0 0 0 1e999 b\nbone 2147483647 0x1p-3 0 0 1 \"\"\n",
       {"set.t3a:3: bone needs a parent, a pivot, a length and a name",
        "set.t3a:4: bone needs a parent, a pivot, a length and a name",
        "set.t3a:5: bone needs a parent, a pivot, a length and a name",
        "set.t3a:6: bone needs a parent, a pivot, a length and a name",
        "set.t3a:7: bone needs a parent, a pivot, a length and a name",
        "set.t3a:8: bone needs a parent, a pivot, a length and a name"}},
      // Bone records.
      {bone + "k 0 0 1\nk 0 0 0 inf\nk 0 0 0 1 0\nk 0 0 0 1 65536\nk 0 0 0 1 2 3\nk 0 0 0 1 x\nk 0 0 0 1 65535\n",
       {"set.t3a:4: k needs four quaternion components", "set.t3a:5: k needs four quaternion components",
        "set.t3a:6: a key duration is one whole number from 1 to 65535",
        "set.t3a:7: a key duration is one whole number from 1 to 65535",
        "set.t3a:8: a key duration is one whole number from 1 to 65535",
        "set.t3a:9: a key duration is one whole number from 1 to 65535"}},
      {bone + "tr 0 0\ntr 0 0 0 0\nbonepos 0 0\nbonepos 0 0 -nan\n",
       {"set.t3a:4: tr needs three components", "set.t3a:5: tr needs three components",
        "set.t3a:6: bonepos needs three components", "set.t3a:7: bonepos needs three components"}},
      {clip + "event 0 0 0 1 0\nevent 0 0 0 -1 0 1\nevent 0 0 0 1 0 1 2\nevent 0 0 0 0x1 0 1\n",
       {"set.t3a:3: event needs a velocity, a trigger word, a bottom and a top",
        "set.t3a:4: event needs a velocity, a trigger word, a bottom and a top",
        "set.t3a:5: event needs a velocity, a trigger word, a bottom and a top"}},
      // The end-of-file duration rule reports against the bone's line.
      {clip + "frames 1\nbone -1 0 0 0 1 \"b 1\"\nk 0 0 0 1 1\nk 0 0 0 1\n",
       {"set.t3a:4: bone 'b 1' states a duration on some keys and not on others"}},
      // Splitting errors skip the line only.
      {bone + "k 0 0 0 1 \"x\"y\nbone -1 0 0 0 1 a\"b\nk 0 0 0 1 #  \"quoted\n",
       {"set.t3a:4: a quoted name runs into the next field",
        "set.t3a:5: a '\"' inside a bare field (quote the whole name; a name cannot hold '\"')"}},
  };
  // A failed case does not stop the loop, and the text printed with it tells which one it was.
  for (const MessageCase& c : cases) EXPECT_EQ(parse(c.text).messages, c.messages) << c.text;
}

// One clip states nothing but a bone, to show the defaults, and the other sets each clip word.
// Numbers are compared without tolerance and in the order written, so any swap of axes or change
// of sign while parsing fails here.
TEST(T3aParser, StoresRecordsWithDefaultsInTextAxes) {
  const Parsed parsed = parse(
      "t3a 1\n"
      "adm \"my soldier.adm\"\n"
      "row anim_reset rig   # the bind pose\n"
      "row anim_idle idle IDLE2.bad\n"
      "clip rig\n"
      "bone -1 1 2 3 0.5 root\n"
      "clip idle\n"
      "version 0\nfps 0x10\nflags 3\n"
      "bone -1 0.25 -1e-3 0x1p1 2 pelvis\n"
      " k 0.5 0.5 0.5 0.5 3\n"
      " tr 1 2 3\n"
      " bonepos 7 8 9\n bonepos 4 5 6\n"
      "bone 0 0 0 0 1 \"left leg\"\n"
      "event 1 2 3 0x400 -0.5 1.75\n"
      "frames 2\n");
  ASSERT_EQ(parsed.messages, std::vector<std::string>{});
  const SourceSet& set = parsed.set;
  EXPECT_EQ(set.table_name, "my soldier.adm");
  ASSERT_EQ(set.rows.size(), 2u);
  EXPECT_EQ(set.rows[1].key, "anim_idle");
  // Variants keep their spelling, with case and extension as written; matching them to clips is
  // left to the check.
  EXPECT_EQ(set.rows[1].variants, (std::vector<std::string>{"idle", "IDLE2.bad"}));
  ASSERT_EQ(set.clips.size(), 2u);
  EXPECT_EQ(set.clip_lines, (std::vector<int32_t>{5, 7}));

  const SourceClip& rig = set.clips[0];
  EXPECT_EQ(rig.version, 1);
  EXPECT_EQ(rig.fps, 30u);
  EXPECT_EQ(rig.flags, 0u);
  EXPECT_EQ(rig.frames, 0u);

  const SourceClip& idle = set.clips[1];
  // An explicit 0 has to survive, as the default seen in the other clip is 1.
  EXPECT_EQ(idle.version, 0);
  EXPECT_EQ(idle.fps, 16u);
  EXPECT_EQ(idle.flags, 3u);
  // The `frames` record stands after the bones and the event, and still applies to the clip.
  EXPECT_EQ(idle.frames, 2u);
  ASSERT_EQ(idle.bones.size(), 2u);
  const SourceBone& pelvis = idle.bones[0];
  EXPECT_EQ(pelvis.name, "pelvis");
  EXPECT_EQ(pelvis.parent, -1);
  EXPECT_EQ(pelvis.pivot, (SourceVector{0.25, -1e-3, 2}));
  EXPECT_EQ(pelvis.length, 2);
  EXPECT_EQ(pelvis.keys, (std::vector<SourceQuaternion>{{0.5, 0.5, 0.5, 0.5}}));
  EXPECT_EQ(pelvis.durations, (std::vector<uint16_t>{3}));
  EXPECT_EQ(pelvis.translations, (std::vector<SourceVector>{{1, 2, 3}}));
  EXPECT_TRUE(pelvis.has_position);
  // The text gives this bone two positions, 7 8 9 and then 4 5 6; the later one wins without a
  // message.
  EXPECT_EQ(pelvis.position, (SourceVector{4, 5, 6}));
  EXPECT_EQ(idle.bones[1].name, "left leg");
  EXPECT_FALSE(idle.bones[1].has_position);
  ASSERT_EQ(idle.events.size(), 1u);
  EXPECT_EQ(idle.events[0].velocity, (SourceVector{1, 2, 3}));
  EXPECT_EQ(idle.events[0].trigger, 0x400u);
  EXPECT_EQ(idle.events[0].bottom, -0.5);
  EXPECT_EQ(idle.events[0].top, 1.75);
}

// Durations are dropped when each of them is 1 and the bone has one key more than the clip has
// frames, here 3 keys for 2 frames. Such durations say nothing that the key count does not.
TEST(T3aParser, DropsDurationsOfBonesKeyedOncePerFrameForOneFrame) {
  // `frames` comes after the bones: the rule uses the clip's final count.
  const Parsed parsed = parse(
      "t3a 1\nclip c\n"
      "bone -1 0 0 0 1 ones\n k 0 0 0 1 1\n k 0 0 0 1 1\n k 0 0 0 1 1\n"
      "bone 0 0 0 0 1 longer\n k 0 0 0 1 1\n k 0 0 0 1 2\n k 0 0 0 1 1\n"
      "bone 0 0 0 0 1 sparse\n k 0 0 0 1 1\n k 0 0 0 1 1\n"
      "bone 0 0 0 0 1 plain\n k 0 0 0 1\n k 0 0 0 1\n k 0 0 0 1\n"
      "frames 2\n");
  ASSERT_EQ(parsed.messages, std::vector<std::string>{});
  const std::vector<SourceBone>& bones = parsed.set.clips[0].bones;
  EXPECT_EQ(bones[0].durations, std::vector<uint16_t>{});
  // The key count fits, but a single 2 among the durations is enough to keep them all.
  EXPECT_EQ(bones[1].durations, (std::vector<uint16_t>{1, 2, 1}));
  // Each duration is 1, but two keys are fewer than the three that 2 frames call for, so the
  // durations stay.
  EXPECT_EQ(bones[2].durations, (std::vector<uint16_t>{1, 1}));
  EXPECT_EQ(bones[3].durations, std::vector<uint16_t>{});
  // Dropping the durations leaves the keys themselves in place.
  EXPECT_EQ(bones[0].keys.size(), 3u);
}

// Names match without regard to case, and a row's name first loses one `.bad` ending: `walk.BAD`
// finds clip `walk`, and `walk.bad.bad` finds clip `walk.bad`, but `walk.bad` looks for `walk` and
// fails. Clip names are taken whole. A clash is reported under the spelling that comes first, in
// the order of those first clips. The kinds of message keep a fixed order too: in the last case
// the row stands first in the text, yet its message comes last.
TEST(T3aCheck, ReportsNamesAndRowsWithoutLines) {
  const MessageCase cases[] = {
      {"t3a 1\nrow anim_reset rig walk.BAD\nclip rig\nclip walk\n", {}},
      {"t3a 1\nclip Run\nclip run\n", {"set.t3a: two clips are named 'Run'"}},
      {"t3a 1\nclip a\nclip b\nclip B\nclip A\n",
       {"set.t3a: two clips are named 'a'", "set.t3a: two clips are named 'b'"}},
      {"t3a 1\nclip a/b\nclip ..\nclip \"a b\"\n",
       {"set.t3a: clip 'a/b' is not a bare file name", "set.t3a: clip '..' is not a bare file name"}},
      {"t3a 1\nclip walk.bad\nrow anim_walk_forward walk.bad walk2 ../x \".bad\" \"walk.bad.bad\"\n",
       {"set.t3a: row 'anim_walk_forward' names 'walk.bad', which the set does not hold",
        "set.t3a: row 'anim_walk_forward' names 'walk2', which the set does not hold",
        "set.t3a: row 'anim_walk_forward' names '../x', which is not a bare file name",
        "set.t3a: row 'anim_walk_forward' names '.bad', which the set does not hold"}},
      // All three kinds, in their order.
      {"t3a 1\nrow anim_idle x\nclip a\nclip a:b\nclip A\n",
       {"set.t3a: clip 'a:b' is not a bare file name", "set.t3a: two clips are named 'a'",
        "set.t3a: row 'anim_idle' names 'x', which the set does not hold"}},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(check(c.text), c.messages) << c.text;
}

}  // namespace
}  // namespace t3di::test
