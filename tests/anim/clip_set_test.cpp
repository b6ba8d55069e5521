/*
 * Checks how a clip table is resolved against the folder it lies in, using real files in a scratch
 * folder. find_beside looks up one name, and load_clip_set reads the table's rows, loads each clip
 * they name and lists the names it cannot find. Names are compared without regard to ASCII case or
 * a .bad ending, so several spellings in the rows lead to one clip or one missing entry, kept
 * under the first spelling.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "anim/clip_fixture.h"
#include "anim/clip_set.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

TEST(FindBeside, ExactNameFirstThenACaseBlindScan) {
  ScratchDir dir;
  write_file(dir.file("RUN.BAD"), "");
  write_file(dir.file("Walk.bad"), "");
  write_file(dir.file("walk.bad"), "");
  EXPECT_EQ(find_beside(dir.path, "run.bad"), dir.file("RUN.BAD"));
  EXPECT_EQ(find_beside(dir.path, "walk.bad"), dir.file("walk.bad"));
  // Both Walk.bad and walk.bad match and a folder is listed in no fixed order, so the test asks
  // only for some match.
  EXPECT_FALSE(find_beside(dir.path, "WALK.bad").empty());
  EXPECT_EQ(find_beside(dir.path, "jog.bad"), "");
  // Only ASCII letters fold.
  write_file(dir.file("\xc3\xa9t\xc3\xa9.bad"), "");
  // The T folds, but the accented letters differ in their second UTF-8 byte (0xA9 against 0x89),
  // so the names stay different.
  EXPECT_EQ(find_beside(dir.path, "\xc3\x89T\xc3\x89.bad"), "");
  EXPECT_EQ(find_beside(dir.file("absent"), "run.bad"), "");
}

TEST(LoadClipSet, KeepsRowsAndLoadsEachNamedClipOnce) {
  ScratchDir dir;
  write_file(dir.file("set.ADM"), "anim_reset rig\r\nanim_idle idle IDLE.bad rig.BAD lost\r\nanim_walk LOST.bad\r\n");
  write_bytes(dir.file("rig.bad"), clip_bytes(chain_clip(2, 1)));
  write_bytes(dir.file("Idle.bad"), clip_bytes(chain_clip(1, 3)));
  const std::string path = dir.file("set.ADM");

  ClipSet set;
  std::string message;
  ASSERT_TRUE(load_clip_set(path, set, message)) << message;
  EXPECT_EQ(set.table_name, "set.ADM");
  EXPECT_EQ(set.table_path, path);
  ASSERT_EQ(set.rows.size(), 3u);
  // Rows keep every spelling as written, duplicates and missing names included; only the clip list
  // is reduced to one entry per clip.
  EXPECT_EQ(set.rows[1].variants, (std::vector<std::string>{"idle", "IDLE.bad", "rig.BAD", "lost"}));
  ASSERT_EQ(set.clips.size(), 2u);
  EXPECT_EQ(set.clips[0].name, "rig");
  EXPECT_EQ(set.clips[0].path, dir.file("rig.bad"));
  EXPECT_EQ(set.clips[0].clip.bone_count, 2u);
  EXPECT_EQ(set.clips[1].name, "idle");
  EXPECT_EQ(set.clips[1].path, dir.file("Idle.bad"));
  EXPECT_EQ(set.clips[1].bytes, clip_bytes(chain_clip(1, 3)));
  ASSERT_EQ(set.missing.size(), 1u);
  EXPECT_EQ(set.missing[0].name, "lost");
  EXPECT_EQ(set.missing[0].reason, "no lost.bad beside the table");

  // A later row naming a path fails the whole load and drops what loaded.
  write_file(path, "anim_reset rig\r\nanim_idle sub\\rig\r\n");
  // The set still holds the first load's clips, and the rig row comes before the bad one, so an
  // empty list shows that neither survives the failure.
  EXPECT_FALSE(load_clip_set(path, set, message));
  EXPECT_EQ(message, path + " names 'sub\\rig', which is not a bare file name");
  EXPECT_TRUE(set.clips.empty());
}

// The folder is listed once for every name that is not there as written:
// each clip found by a case-blind match, every absent name once under its
// first spelling, and no other file taken for a clip.
TEST(LoadClipSet, FindsEachCaseVariantAndListsEachAbsentNameOnce) {
  ScratchDir dir;
  write_file(dir.file("set.adm"),
             "anim_reset RIG\r\nanim_idle gone Jog.bad GONE.bad\r\nanim_walk walk gone.BAD run Walk.BAD\r\n");
  write_bytes(dir.file("rig.BAD"), clip_bytes(chain_clip(2, 1)));
  write_bytes(dir.file("JOG.bad"), clip_bytes(chain_clip(1, 2)));
  write_bytes(dir.file("WALK.bad"), clip_bytes(chain_clip(1, 3)));
  // Both decoys hold valid clip bytes, so a loose match on the name would show up as a fourth
  // clip.
  write_bytes(dir.file("run.bad.old"), clip_bytes(chain_clip(1, 4)));
  write_bytes(dir.file("run"), clip_bytes(chain_clip(1, 4)));

  ClipSet set;
  std::string message;
  ASSERT_TRUE(load_clip_set(dir.file("set.adm"), set, message)) << message;
  ASSERT_EQ(set.clips.size(), 3u);
  EXPECT_EQ(set.clips[0].name, "RIG");
  EXPECT_EQ(set.clips[0].path, dir.file("rig.BAD"));
  EXPECT_EQ(set.clips[1].name, "Jog");
  EXPECT_EQ(set.clips[1].path, dir.file("JOG.bad"));
  EXPECT_EQ(set.clips[2].name, "walk");
  EXPECT_EQ(set.clips[2].path, dir.file("WALK.bad"));
  ASSERT_EQ(set.missing.size(), 2u);
  EXPECT_EQ(set.missing[0].name, "gone");
  EXPECT_EQ(set.missing[0].reason, "no gone.bad beside the table");
  EXPECT_EQ(set.missing[1].name, "run");
  EXPECT_EQ(set.missing[1].reason, "no run.bad beside the table");
  clear_clip_set(set);
}

}  // namespace
}  // namespace t3di::test
