/*
 * Checks that a file is either replaced whole or left as it was. Regular targets are written to a
 * temporary beside them, named with .part at the end, and renamed over the target when finished,
 * while devices and fifos take the bytes directly. write_file_safely does it in one call,
 * open_safe_file, append_safe_file and finish_safe_file in pieces, and write_files_safely for many
 * files. Most tests capture standard error to check the message and list the scratch folder to
 * find leftovers.
 */
#include "text/safe_write.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/tool_runner.h"

namespace t3di::test {
namespace {

using Names = std::vector<std::string>;

TEST(SafeWrite, ReplacesTheTargetAndLeavesNoTemporary) {
  ScratchDir dir;
  const std::string target = dir.file("out.t3d");
  write_file(target, "old contents that are longer");
  testing::internal::CaptureStderr();
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The old contents are longer than the new, so a target overwritten in place without being cut
  // would show a tail.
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
  // The parent folder does not exist and is not made, so not even the temporary can be opened. The
  // message names the target and not the temporary.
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
  // A folder under the temporary's name keeps it from being opened as a file. Cleaning up after
  // the failure must not remove what this write did not create.
  ASSERT_EQ(mkdir((target + ".part").c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_safely(target, "bytes"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-3di: cannot write " + target + "\n");
  EXPECT_EQ(list_dir(dir.path), Names{"out.part"});
}

// prefix followed by a number.
std::string numbered(const char* prefix, size_t number) {
  std::string name = prefix;
  name += std::to_string(number);
  return name;
}

// Files written together land as if written one after another: a path
// named twice ends with its later bytes, and the batches the files are
// written in (64 at a time) leave nothing behind.
TEST(SafeWrite, ManyFilesLandInOrder) {
  ScratchDir dir;
  std::vector<std::string> paths, texts;
  for (size_t i = 0; i < 150; ++i) {
    // The names wrap after 140, so f0 to f9 are named twice: f3 gets "bytes 3" and then "bytes
    // 143", ten places into a later batch. f10 would come again only at 150, which is past the
    // end, so it keeps its first bytes.
    paths.push_back(dir.file(numbered("f", i % 140)));
    texts.push_back(numbered("bytes ", i));
  }
  std::vector<PendingFile> files;
  for (size_t i = 0; i < paths.size(); ++i) files.push_back({paths[i], texts[i]});
  testing::internal::CaptureStderr();
  EXPECT_TRUE(write_files_safely(files));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(list_dir(dir.path).size(), 140u);
  EXPECT_EQ(read_file(dir.file("f3")), "bytes 143");
  EXPECT_EQ(read_file(dir.file("f10")), "bytes 10");
  EXPECT_EQ(read_file(dir.file("f139")), "bytes 139");
}

// The first file that cannot be written is reported alone; the files before
// it are written, none after it, and no temporary is left.
TEST(SafeWrite, ManyFilesStopAtTheFirstFailure) {
  // With batches of 64 these are the very first file, one inside the first batch, the last of that
  // batch, the first of the second, and one inside the second.
  for (size_t failing : {size_t{0}, size_t{5}, size_t{63}, size_t{64}, size_t{70}}) {
    SCOPED_TRACE(failing);
    ScratchDir dir;
    std::vector<PendingFile> files;
    for (size_t i = 0; i < 80; ++i)
      files.push_back({dir.file(numbered(i == failing ? "missing/f" : "f", i)), "bytes"});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_files_safely(files));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-3di: cannot write " + files[failing].path + "\n");
    Names expected;
    for (size_t i = 0; i < failing; ++i) expected.push_back(numbered("f", i));
    // list_dir sorts names as text, which puts f10 before f2, so the expected names need the same
    // order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_dir(dir.path), expected);
  }
}

mode_t file_type(const std::string& path) {
  struct stat status;
  // Uses lstat so that a link is reported as a link and not as what it points to. A path that
  // cannot be examined gives 0, which matches none of the types compared here.
  return lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

std::string link_target(const std::string& path) {
  char buffer[4096];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  // readlink adds no terminating zero, so the string is made from the returned length.
  return length < 0 ? "" : std::string(buffer, static_cast<size_t>(length));
}

// A device takes the bytes itself: no temporary beside it, no rename over
// it, and a device that refuses them fails the write.
TEST(SafeWrite, ADeviceIsWrittenDirectlyAndNeverReplaced) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(write_file_safely("/dev/null", "bytes"));
  SafeFile file;
  ASSERT_TRUE(open_safe_file(file, "/dev/null"));
  append_safe_file(file, "piece");
  EXPECT_TRUE(finish_safe_file(file));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  // /dev/full can be opened, but writing to it fails for lack of space, so this covers a failure
  // that shows only once bytes are sent.
  EXPECT_FALSE(write_file_safely("/dev/full", "bytes"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-3di: cannot write /dev/full\n");
  for (const char* device : {"/dev/null", "/dev/full"}) {
    EXPECT_EQ(file_type(device), S_IFCHR) << device;
    EXPECT_FALSE(file_exists(std::string(device) + ".part")) << device;
  }
}

TEST(SafeWrite, AFifoIsWrittenDirectly) {
  ScratchDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a fifo for writing normally waits until something opens it for reading, so the reader
  // has to run in its own thread while the write is made.
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const bool written = write_file_safely(fifo, std::string_view("a\0b", 3));
  // Joins before any check, since the thread fills received until the writer closes the fifo.
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, std::string("a\0b", 3));
  EXPECT_EQ(file_type(fifo), S_IFIFO);
  EXPECT_EQ(list_dir(dir.path), Names{"pipe"});
}

// A socket cannot be opened as a file: the write fails and the socket stays.
TEST(SafeWrite, ASocketFailsAndStays) {
  ScratchDir dir;
  const std::string path = dir.file("sock");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy below includes the terminating zero, so the path must be strictly shorter than the
  // fixed array.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_safely(path, "bytes"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-3di: cannot write " + path + "\n");
  // Closing the socket does not remove its name from the folder, so its type can still be checked
  // afterwards.
  close(fd);
  EXPECT_EQ(file_type(path), S_IFSOCK);
  EXPECT_EQ(list_dir(dir.path), Names{"sock"});
}

// A link stays a link: the file it ends at, through a chain of links, is
// replaced through a temporary beside it, or made when it does not exist.
TEST(SafeWrite, ALinkStaysALinkAndItsFileIsReplaced) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0700), 0);
  write_file(dir.file("real/model.3di"), "old bytes");
  // A relative link counts from the folder it lies in, so out.3di leads to hop and from there to
  // real/model.3di. The dangling link holds a full path instead, to a file that does not exist
  // yet.
  ASSERT_EQ(symlink("real/model.3di", dir.file("hop").c_str()), 0);
  ASSERT_EQ(symlink("hop", dir.file("out.3di").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("real/new.t3d").c_str(), dir.file("dangling").c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(write_file_safely(dir.file("out.3di"), "new bytes"));
  SafeFile file;
  ASSERT_TRUE(open_safe_file(file, dir.file("dangling")));
  append_safe_file(file, "made");
  ASSERT_TRUE(finish_safe_file(file));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(link_target(dir.file("out.3di")), "hop");
  EXPECT_EQ(link_target(dir.file("hop")), "real/model.3di");
  EXPECT_EQ(link_target(dir.file("dangling")), dir.file("real/new.t3d"));
  EXPECT_EQ(read_file(dir.file("real/model.3di")), "new bytes");
  EXPECT_EQ(read_file(dir.file("real/new.t3d")), "made");
  EXPECT_EQ(list_dir(dir.path), (Names{"dangling", "hop", "out.3di", "real"}));
  // The temporary belongs in the folder of the final file, so both folders are listed to show that
  // neither holds a leftover.
  EXPECT_EQ(list_dir(dir.file("real")), (Names{"model.3di", "new.t3d"}));
}

TEST(SafeWrite, ALoopOfLinksFails) {
  ScratchDir dir;
  // The links a and b point at each other, so following them would not end, and the write has to
  // give up without replacing either.
  ASSERT_EQ(symlink("b", dir.file("a").c_str()), 0);
  ASSERT_EQ(symlink("a", dir.file("b").c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_safely(dir.file("a"), "bytes"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-3di: cannot write " + dir.file("a") + "\n");
  EXPECT_EQ(list_dir(dir.path), (Names{"a", "b"}));
  EXPECT_EQ(link_target(dir.file("a")), "b");
}

}  // namespace
}  // namespace t3di::test
