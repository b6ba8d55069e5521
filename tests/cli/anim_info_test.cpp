/*
 * Runs the tool's `anim info` command on tables and clips written to a scratch folder and checks
 * the whole listing it prints. One test covers a table with its rows, missing clips and a summary
 * for each loaded clip, another the detail levels of a single clip, and the last the inputs that
 * do not load. Clips come from a shared fixture and are altered in memory before writing, and one
 * has its bytes patched afterwards. A clip missing from a table is part of the listing and leaves
 * the exit code at 0, whereas an input that does not load gives 1 and prints nothing to standard
 * output.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "anim/clip_fixture.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

void write_clip(const ScratchDir& dir, const std::string& name, const Clip& clip) {
  write_bytes(dir.file(name), clip_bytes(clip));
}

// The folder as the tool sees it when run inside it.
std::string real_path(const ScratchDir& dir) { return std::filesystem::canonical(dir.path).string(); }

// A sparse clip with durations, translations and the flags 0x13.
Clip sparse_clip() {
  // Three frames give 4 keys a bone. Bone 1 keeps only 2 of them, with durations 3 and 1, which
  // together still cover 4.
  Clip clip = chain_clip(2, 3, 1);
  clip.flags = 0x13;
  clip.channels[1].key_count = 2;
  clip.channels[1].durations = {3, 1};
  clip.channels[1].keys.resize(2);
  // One vector for each bone and each of the 4 key times, although bone 1 itself now stores only 2
  // keys.
  clip.translations.assign(2 * 4, ClipVector{1, 2, 3});
  clip.translation_count = clip.translations.size();
  // The event count is a field of its own, so it has to be cleared along with the vector.
  clip.events.clear();
  clip.event_count = 0;
  return clip;
}

TEST(AnimInfo, ListsATableItsRowsMissingClipsAndClipSummaries) {
  ScratchDir dir;
  // Names are printed last to first for a row that forms a ring, as in ghost, IDLE_B.bad, idle_a.
  // A reset row keeps the file's order, and xxxxxRESET is treated as one despite its prefix. A row
  // with one name gets no remark. The long key has 48 characters and is cut to 47. Ghost appears
  // twice in different case but is reported missing once, under its first spelling.
  write_file(dir.file("soldier.adm"),
             "\r\nanim_reset\t\t\t\t\"rig\"\r\n"
             "anim_idle idle_a IDLE_B.bad ghost\r\n"
             "anim_walk walk\r\n"
             "xxxxxRESET rig walk\r\n"
             "anim_attack_with_a_key_name_longer_than_47_bytes x\r\n"
             "anim_jog IDLE_A.bad GHOST broken.bad empty\r\n");
  write_clip(dir, "rig.bad", chain_clip(2, 2, 1));
  write_clip(dir, "idle_a.bad", chain_clip(1, 1, 0));
  write_clip(dir, "idle_b.BAD", sparse_clip());  // found by the case-blind scan
  // A clip without events gets no events line in its summary.
  Clip walk = chain_clip(1, 1, 1);
  walk.events.clear();
  walk.event_count = 0;
  write_clip(dir, "walk.bad", walk);
  // A folder of that name is found beside the table but cannot be read as a file, so its reason
  // differs from ghost's.
  std::filesystem::create_directory(dir.file("x.bad"));  // cannot be read
  write_file(dir.file("broken.bad"), "not a clip");
  write_file(dir.file("empty.bad"), "");

  // Reasons for clips that are found but do not load carry the full resolved path, so the expected
  // text needs the canonical folder, which may differ from dir.path when that passes through a
  // symbolic link.
  const std::string folder = real_path(dir);
  const ToolResult r = run_tool({"anim", "info", "soldier.adm"}, dir.path);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  // Travel adds up the lengths of the event velocities. The fixture's velocity is (3, 0, 4), of
  // length 5, so rig with 3 events travels 15 m and idle_a with 2 travels 10 m.
  EXPECT_EQ(r.out,
            "table soldier.adm: 6 rows, 4 clips\n"
            "  anim_reset                               rig\n"
            "  anim_idle                                ghost IDLE_B.bad idle_a   (ring order)\n"
            "  anim_walk                                walk\n"
            "  xxxxxRESET                               rig walk   (no ring: the last is the rig's bind)\n"
            "  anim_attack_with_a_key_name_longer_than_47_byte x\n"
            "  anim_jog                                 empty broken.bad GHOST IDLE_A.bad   (ring order)\n"
            "  missing: ghost (no ghost.bad beside the table)\n"
            "  missing: x (cannot read " + folder + "/x.bad)\n"
            "  missing: broken.bad (" + folder + "/broken.bad does not parse as a .bad clip)\n"
            "  missing: empty (" + folder + "/empty.bad does not parse as a .bad clip)\n"
            "clip rig: version 1, fps 30, frames 2, flags 0x1 loop, bones 2, events 3\n"
            "  events: capsule bottom 0..0.2, top 1.5..3.5, travel 15 m, 1 triggers\n"
            "clip idle_a: version 0, fps 30, frames 1, flags 0x1 loop, bones 1, events 2\n"
            "  events: capsule bottom 0..0.1, top 1.5..2.5, travel 10 m, 0 triggers\n"
            "clip IDLE_B: version 1, fps 30, frames 3, flags 0x13 loop translations other, bones 2, events 0, "
            "translated\n"
            "  channels: 1 key sparsely, 1 carry a duration other than one\n"
            "clip walk: version 1, fps 30, frames 1, flags 0x1 loop, bones 1, events 0\n");
}

TEST(AnimInfo, PrintsBonesKeysAndEventsOfASingleClip) {
  ScratchDir dir;
  Clip clip = chain_clip(2, 1, 1);
  clip.flags = 0x8;
  clip.bones[1].parent = 0;
  // 65535 is the largest 16-bit value and has to print unsigned. The channel still has both its
  // keys, so it counts as carrying a duration but not as sparse.
  clip.channels[1].durations = {2, 65535};
  clip.events[1].trigger = 0x80000000u;  // negative as a signed word: not counted
  // The writer refuses a 32-byte name; patch it into the last bone record.
  clip.bones[1].name = "N";
  std::vector<uint8_t> bytes = clip_bytes(clip);
  // The 32 bytes from 100 to 69 before the end are the name field. Filling all of them leaves no
  // terminating zero, so the listing must stop at the field's width by itself.
  std::fill(bytes.end() - 100, bytes.end() - 68, 'N');
  write_bytes(dir.file("MODEL.BAD"), bytes);

  const std::string summary =
      "clip MODEL: version 1, fps 30, frames 1, flags 0x8 bit3, bones 2, events 2\n"
      "  channels: 0 key sparsely, 1 carry a duration other than one\n"
      "  events: capsule bottom 0..0.1, top 1.5..2.5, travel 10 m, 1 triggers\n";
  const std::string bones =
      "   0 bone0                            parent  -1 length   0.2500 position    0.0000   -1.0000    2.0000 keys 2\n";
  const std::string bone0_keys =
      "      key   0   0.707107  0.000000  0.000000  0.707107  x1\n"
      "      key   1   0.707107  0.000000  0.000000  0.707107  x1\n";
  const std::string bone1 =
      "   1 NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN parent   0 length   0.5000 position    0.5000   -1.0000    2.0000 keys 2\n";
  const std::string bone1_keys =
      "      key   0   0.000000  0.707107  0.000000  0.707107  x2\n"
      "      key   1   0.000000  0.707107  0.000000  0.707107  x65535\n";
  const std::string events =
      "      event   0 velocity   3.00000   0.00000   4.00000 bottom   0.0000 top   1.5000 trigger 0x1\n"
      "      event   1 velocity   3.00000   0.00000   4.00000 bottom   0.1000 top   2.5000 trigger 0x80000000\n";

  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // --verbose adds a line for each bone. --keys needs no --verbose: it prints the bone lines too,
  // puts each bone's keys directly under it and ends with the events, which is why the expected
  // text is kept in pieces.
  const Case cases[] = {
      {{"anim", "info", "MODEL.BAD"}, summary},
      {{"anim", "info", "MODEL.BAD", "--verbose"}, summary + bones + bone1},
      {{"anim", "info", "MODEL.BAD", "--keys"}, summary + bones + bone0_keys + bone1 + bone1_keys + events},
  };
  for (const Case& test : cases) {
    const ToolResult r = run_tool(test.args, dir.path);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, test.out) << test.args.back();
  }
}

TEST(AnimInfo, FailsOnlyWhenTheInputDoesNotLoad) {
  ScratchDir dir;
  write_file(dir.file("empty.adm"), "");
  write_file(dir.file("junk.bad"), std::string(79, 'j'));
  write_file(dir.file("up.adm"), "anim_reset rig\r\nanim_idle ../secret.bad\r\n");
  // The rig is present and valid, so up.adm can fail only over its second row. A name with a
  // folder in it refuses the whole table instead of being listed as missing.
  write_clip(dir, "rig.bad", chain_clip(1, 1));
  write_file(dir.file("notes.txt"), "short row\r\n; anim_idle x\r\nanim_idle\r\n");
  struct Case {
    std::string input;
    int exit_code;
    std::string out, err;
  };
  // An empty .adm file is an error, but notes.txt, which has text and no usable row, loads as a
  // table of 0 rows. It also shows that a name ending in neither .adm nor .bad is read as a table.
  const Case cases[] = {
      {"empty.adm", 1, "", "tessarin-3di: empty.adm does not parse as a .adm table\n"},
      {"absent.adm", 1, "", "tessarin-3di: cannot read absent.adm\n"},
      {"absent.bad", 1, "", "tessarin-3di: cannot read absent.bad\n"},
      {"junk.bad", 1, "", "tessarin-3di: junk.bad does not parse as a .bad clip\n"},
      {"up.adm", 1, "", "tessarin-3di: up.adm names '../secret.bad', which is not a bare file name\n"},
      {"notes.txt", 0, "table notes.txt: 0 rows, 0 clips\n", ""},
  };
  for (const Case& test : cases) {
    const ToolResult r = run_tool({"anim", "info", test.input}, dir.path);
    EXPECT_EQ(r.exit_code, test.exit_code) << test.input;
    EXPECT_EQ(r.out, test.out) << test.input;
    EXPECT_EQ(r.err, test.err) << test.input;
  }
}

}  // namespace
}  // namespace t3di::test
