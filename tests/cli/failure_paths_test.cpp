// Output failures of the commands that write files: whatever stops the
// write, the command fails with the cannot-write message, leaves no ".part"
// file and leaves everything that was there, an existing target included,
// byte for byte as it was. The blockers chosen stop root as well as anyone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace t3di::test {
namespace {

namespace fs = std::filesystem;

// Every file and folder under `dir`, by relative path: a file maps to its
// bytes, a folder to "<folder>".
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const std::string relative = fs::relative(entry.path(), dir).string();
    entries[relative] = entry.is_directory() ? "<folder>" : read_file(entry.path().string());
  }
  return entries;
}

// A command that writes one file, with the inputs it reads put in place.
struct WritingCommand {
  std::string label;
  std::string extension;  // of the output file
  std::vector<std::string> (*arguments)(const std::string& out_path);
  void (*prepare)(const ScratchDir& dir);
};

void no_inputs(const ScratchDir&) {}

void built_clip(const ScratchDir& dir) {
  ASSERT_EQ(run_tool({"anim", "build", source_path("examples/lever.t3a"), "-o", "lever.bad"}, dir.path).exit_code, 0);
}

void built_model(const ScratchDir& dir) {
  ASSERT_EQ(run_tool({"build", source_path("examples/prop.t3d"), "-o", "model.3di"}, dir.path).exit_code, 0);
}

const WritingCommand kCommands[] = {
    {"build", ".3di",
     [](const std::string& out) -> std::vector<std::string> {
       return {"build", source_path("examples/prop.t3d"), "-o", out};
     },
     no_inputs},
    {"scene", ".t3d",
     [](const std::string& out) -> std::vector<std::string> { return {"scene", "model.3di", "-o", out}; },
     built_model},
    {"anim build", ".bad",
     [](const std::string& out) -> std::vector<std::string> {
       return {"anim", "build", source_path("examples/lever.t3a"), "-o", out};
     },
     no_inputs},
    {"anim scene", ".t3a",
     [](const std::string& out) -> std::vector<std::string> { return {"anim", "scene", "lever.bad", "-o", out}; },
     built_clip},
};

// What stands in the way of out<extension>, set up in the folder; returns
// the output path to pass.
struct Blocker {
  std::string label;
  std::string (*set_up)(const ScratchDir& dir, const std::string& name);
};

const Blocker kBlockers[] = {
    {"missing folder", [](const ScratchDir&, const std::string& name) { return "missing/" + name; }},
    {"target is a folder",
     [](const ScratchDir& dir, const std::string& name) {
       fs::create_directory(dir.file(name));
       write_file(dir.file(name + "/keep"), "kept");
       return name;
     }},
    {"folder is a regular file",
     [](const ScratchDir& dir, const std::string& name) {
       write_file(dir.file("plain"), "plain bytes");
       return "plain/" + name;
     }},
    // An existing target whose temporary path is taken by a folder: the
    // write cannot start, and neither the target nor the folder is touched.
    {"temporary path is a folder",
     [](const ScratchDir& dir, const std::string& name) {
       write_file(dir.file(name), "old bytes\n");
       fs::create_directory(dir.file(name + ".part"));
       return name;
     }},
};

TEST(FailurePaths, ABlockedOutputFailsAndChangesNothing) {
  for (const WritingCommand& command : kCommands) {
    for (const Blocker& blocker : kBlockers) {
      SCOPED_TRACE(command.label + ", " + blocker.label);
      ScratchDir dir;
      command.prepare(dir);
      const std::string out = blocker.set_up(dir, "out" + command.extension);
      const auto before = snapshot(dir.path);

      const ToolResult r = run_tool(command.arguments(out), dir.path);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "tessarin-3di: cannot write " + out + "\n");
      EXPECT_EQ(snapshot(dir.path), before);
    }
  }
}

// In table mode the clips are written before the table, each through its
// own temporary file. A blocked folder stops the first clip, so nothing is
// written; a blocked table leaves the clips already written, and no
// temporary file.
TEST(FailurePaths, AnimBuildOfATableStopsAtTheFirstBlockedFile) {
  const std::string set = source_path("examples/walker.t3a");
  {
    ScratchDir dir;
    write_file(dir.file("plain"), "plain bytes");
    const auto before = snapshot(dir.path);
    const ToolResult r = run_tool({"anim", "build", set, "-o", "plain/walker.adm"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "tessarin-3di: cannot write plain/rig.bad\n");
    EXPECT_EQ(snapshot(dir.path), before);
  }
  {
    ScratchDir dir;
    write_file(dir.file("walker.adm"), "old table\r\n");
    fs::create_directory(dir.file("walker.adm.part"));
    const ToolResult r = run_tool({"anim", "build", set, "-o", "walker.adm"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tessarin-3di: cannot write walker.adm\n");
    EXPECT_EQ(read_file(dir.file("walker.adm")), "old table\r\n");
    EXPECT_EQ(list_dir(dir.path),
              (std::vector<std::string>{"idle.bad", "rig.bad", "walk.bad", "walker.adm", "walker.adm.part"}));
    EXPECT_TRUE(list_dir(dir.file("walker.adm.part")).empty());
  }
}

// A failed run of any kind before the write leaves an existing target as it
// was: here the input cannot be read.
TEST(FailurePaths, AnUnreadableInputLeavesAnExistingTargetAlone) {
  const std::vector<std::vector<std::string>> runs = {
      {"build", "missing.t3d", "-o", "out"},
      {"scene", "missing.3di", "-o", "out"},
      {"anim", "build", "missing.t3a", "-o", "out"},
      {"anim", "scene", "missing.adm", "-o", "out"},
  };
  for (const std::vector<std::string>& args : runs) {
    ScratchDir dir;
    write_file(dir.file("out"), "old bytes\n");
    const ToolResult r = run_tool(args, dir.path);
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"}) << args[0];
    EXPECT_EQ(read_file(dir.file("out")), "old bytes\n") << args[0];
  }
}

// The write goes through a new temporary file that is renamed over the
// target, so a read-only target and a stale temporary file from an earlier
// run are both replaced, and nothing is left beside the output.
TEST(FailurePaths, AReadOnlyTargetAndAStaleTemporaryFileAreReplaced) {
  ScratchDir dir;
  write_file(dir.file("out.3di"), "old bytes\n");
  fs::permissions(dir.file("out.3di"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  write_file(dir.file("out.3di.part"), std::string(100000, 'x'));
  const ToolResult r = run_tool({"build", source_path("examples/prop.t3d"), "-o", "out.3di"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out.3di"});

  ScratchDir fresh;
  ASSERT_EQ(run_tool({"build", source_path("examples/prop.t3d"), "-o", "out.3di"}, fresh.path).exit_code, 0);
  EXPECT_EQ(read_file(dir.file("out.3di")), read_file(fresh.file("out.3di")));
}

// What a command writes and prints for a plain output file named
// out<extension>, in a fresh folder.
struct PlainRun {
  ToolResult result;
  std::string bytes;
};

PlainRun plain_run(const WritingCommand& command) {
  ScratchDir dir;
  command.prepare(dir);
  PlainRun run;
  run.result = run_tool(command.arguments("out" + command.extension), dir.path);
  run.bytes = read_file(dir.file("out" + command.extension));
  return run;
}

// The success line with another output path in it.
std::string with_path(std::string line, const std::string& from, const std::string& to) {
  const size_t at = line.find(from);
  return at == std::string::npos ? line : line.replace(at, from.size(), to);
}

bool is_character_device(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// A device is written directly, never replaced: a null device takes the
// output as a success, and a full one refuses it with the cannot-write
// message. The nodes are made in the folder (the tests run as root), named
// with each command's extension, since anim build picks its mode by it.
TEST(OutputPaths, ADeviceTakesTheOutputDirectly) {
  for (const WritingCommand& command : kCommands) {
    SCOPED_TRACE(command.label);
    const PlainRun plain = plain_run(command);
    ASSERT_EQ(plain.result.exit_code, 0) << plain.result.err;
    ScratchDir dir;
    command.prepare(dir);
    const std::string null_device = "null" + command.extension, full_device = "full" + command.extension;
    if (mknod(dir.file(null_device).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(dir.file(full_device).c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
      GTEST_SKIP() << "device nodes cannot be made here";
    const auto before = list_dir(dir.path);

    const ToolResult to_null = run_tool(command.arguments(null_device), dir.path);
    EXPECT_EQ(to_null.exit_code, 0);
    EXPECT_EQ(to_null.err, plain.result.err);
    EXPECT_EQ(to_null.out, with_path(plain.result.out, "out" + command.extension, null_device));

    const ToolResult to_full = run_tool(command.arguments(full_device), dir.path);
    EXPECT_EQ(to_full.exit_code, 1);
    EXPECT_EQ(to_full.out, "");
    EXPECT_EQ(to_full.err, "tessarin-3di: cannot write " + full_device + "\n");

    EXPECT_TRUE(is_character_device(dir.file(null_device)));
    EXPECT_TRUE(is_character_device(dir.file(full_device)));
    EXPECT_EQ(list_dir(dir.path), before);
  }
}

// -o /dev/stdout, with standard output a pipe, puts the output before the
// success line on standard output.
TEST(OutputPaths, StandardOutputAsTheTarget) {
  const WritingCommand& command = kCommands[1];  // scene
  const PlainRun plain = plain_run(command);
  ASSERT_EQ(plain.result.exit_code, 0) << plain.result.err;
  ScratchDir dir;
  command.prepare(dir);
  std::string line = "cd '" + dir.path + "' && '" + T3DI_BINARY + "'";
  for (const std::string& argument : command.arguments("/dev/stdout")) line += " '" + argument + "'";
  line += " 2>/dev/null";
  std::FILE* pipe = popen(line.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, plain.bytes + with_path(plain.result.out, "out.t3d", "/dev/stdout"));
}

// An output path that is a link stays a link; the file it names is replaced
// with the output, and nothing is left beside either.
TEST(OutputPaths, ALinkedTargetStaysALink) {
  for (const WritingCommand& command : kCommands) {
    SCOPED_TRACE(command.label);
    const PlainRun plain = plain_run(command);
    ScratchDir dir;
    command.prepare(dir);
    fs::create_directory(dir.file("real"));
    write_file(dir.file("real/target"), "old bytes\n");
    fs::create_symlink("real/target", dir.file("out" + command.extension));

    const ToolResult r = run_tool(command.arguments("out" + command.extension), dir.path);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, plain.result.out);
    EXPECT_EQ(r.err, plain.result.err);
    EXPECT_TRUE(fs::is_symlink(dir.file("out" + command.extension)));
    EXPECT_EQ(fs::read_symlink(dir.file("out" + command.extension)), "real/target");
    EXPECT_EQ(read_file(dir.file("real/target")), plain.bytes);
    EXPECT_EQ(list_dir(dir.file("real")), std::vector<std::string>{"target"});
  }
}

}  // namespace
}  // namespace t3di::test
