// Runs the built tessarin-3di binary as a separate process in a scratch
// folder, capturing standard output, standard error and the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace t3di::test {

struct ToolResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the value goes out of scope.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Runs the tool with the given arguments (not counting the program name),
// with `dir` as the working folder.
ToolResult run_tool(const std::vector<std::string>& args, const std::string& dir);

// The same for the glTF companion, tessarin-gltf.
ToolResult run_gltf_tool(const std::vector<std::string>& args, const std::string& dir);

// Whole-file helpers; read_file returns "" for a missing file.
std::string read_file(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_file(const std::string& path, const std::string& text);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> list_dir(const std::string& dir);
// A file of the project tree, such as "examples/prop.t3d".
std::string source_path(const std::string& relative);

}  // namespace t3di::test
