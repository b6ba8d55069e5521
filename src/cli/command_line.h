// The command line: picks one command from the first one or two arguments,
// checks the rest, and calls that command's handler with paths and a mode.
// The handler's result is the exit code; usage errors exit with 2.
#pragma once

#include <string>

namespace t3di {

// One entry per command. The front end never opens a file itself: paths are
// passed on unchanged, and the mode numbers are those of the usage text.
struct CommandHandlers {
  int (*catalog)();
  int (*info)(const std::string& model_path, int mode);  // 0, 1 --verbose, 2 --planes, 3 --verts
  int (*build)(const std::string& scene_path, const std::string& out_path);
  int (*scene)(const std::string& model_path, const std::string& out_path);
  int (*compare)(const std::string& expected_path, const std::string& actual_path, int strict);
  int (*anim_build)(const std::string& set_path, const std::string& out_path);
  int (*anim_scene)(const std::string& in_path, const std::string& out_path);
  int (*anim_info)(const std::string& in_path, int mode);  // 0, 1 --verbose, 2 --keys
  int (*anim_compare)(const std::string& expected_path, const std::string& actual_path);
};

// Runs the command named by argv and returns the process exit code.
int run_command_line(int argc, const char* const* argv, const CommandHandlers& handlers);

}  // namespace t3di
