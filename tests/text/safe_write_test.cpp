#include "text/safe_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/tool_runner.h"

namespace t3di::test {
namespace {

using Names = std::vector<std::string>;

TEST(SafeWrite, ReplacesTheTargetAndLeavesNoTemporary) {
  ScratchDir dir;
  const std::string target = dir.file("out.t3d");
  write_file(target, "old contents that are longer");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(write_file_safely(target, std::string_view("a\nb\0c", 5)));
  EXPECT_TRUE(write_file_safely(dir.file("empty"), ""));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_file(target), std::string("a\nb\0c", 5));
  EXPECT_TRUE(file_exists(dir.file("empty")));
  EXPECT_EQ(read_file(dir.file("empty")), "");
  EXPECT_EQ(list_dir(dir.path), (Names{"empty", "out.t3d"}));
}

TEST(SafeWrite, PiecesGoToTheTemporaryUntilTheFileIsFinished) {
  ScratchDir dir;
  const std::string target = dir.file("out.t3a");
  write_file(target, "old");
  SafeFile file;
  ASSERT_TRUE(open_safe_file(file, target));
  append_safe_file(file, "first ");
  append_safe_file(file, "");
  append_safe_file(file, "second");
  EXPECT_EQ(read_file(target), "old");  // untouched until finished
  ASSERT_TRUE(finish_safe_file(file));
  EXPECT_EQ(read_file(target), "first second");
  EXPECT_FALSE(file_exists(target + ".part"));

}

TEST(SafeWrite, FailureLeavesNeitherTargetNorTemporary) {
  ScratchDir dir;
  const std::string path = dir.file("missing/out.3di");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_safely(path, "bytes"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-3di: cannot write " + path + "\n");
  EXPECT_EQ(list_dir(dir.path), Names{});
}

TEST(SafeWrite, FailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
  // The target is a non-empty folder, so the rename over it fails after the
  // temporary file was written.
  ScratchDir dir;
  const std::string target = dir.file("out");
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  write_file(target + "/keep", "kept");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_safely(target, "bytes"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-3di: cannot write " + target + "\n");
  EXPECT_EQ(list_dir(dir.path), Names{"out"});
  EXPECT_EQ(read_file(target + "/keep"), "kept");
}

TEST(SafeWrite, LeavesAFolderInTheTemporaryPlaceAlone) {
  ScratchDir dir;
  const std::string target = dir.file("out");
  ASSERT_EQ(mkdir((target + ".part").c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_safely(target, "bytes"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-3di: cannot write " + target + "\n");
  EXPECT_EQ(list_dir(dir.path), Names{"out.part"});
}

}  // namespace
}  // namespace t3di::test
