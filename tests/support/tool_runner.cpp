/*
 * Runs the command-line tools as child processes and gives tests small file helpers. Each run
 * sends stdout and stderr to files in its own scratch folder, waits for the child, then reads them
 * back, so a tool cannot block on a full pipe however much it prints.
 */
#include "support/tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace t3di::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X's in place, so it needs a writable string, and path is taken from it
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "t3di-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overloads report a failed step here instead of throwing out of a destructor. In
  // the walk below, a folder gets its permissions back before the increment that descends into it.
  std::error_code ec;
  // Restore write permission on folders a test made read-only, then remove.
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it); it.increment(ec))
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The walk visits only what is inside path, so the folder itself needs its own call before its
  // entries can be removed.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

namespace {

ToolResult run_binary(const char* binary, const std::vector<std::string>& args, const std::string& dir) {
  ScratchDir capture;
  const std::string out_path = capture.file("stdout");
  const std::string err_path = capture.file("stderr");
  std::vector<std::string> argv_storage;
  argv_storage.push_back(binary);
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  // Pointers are taken only once argv_storage is complete, since growing it could move the
  // strings. execv needs the closing null pointer.
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  ToolResult result;
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    // The capture files are opened before chdir, while their paths still resolve from the parent's
    // folder. _exit ends the child without flushing stdio buffers copied from the test process.
    if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    // Reached only when execv fails, so a binary that cannot start shows up as exit code 127, as a
    // failed setup does.
    _exit(127);
  }
  int status = 0;
  // Only a normal exit sets the code; after a failed fork or a death by signal it keeps
  // ToolResult's initial value.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace

ToolResult run_tool(const std::vector<std::string>& args, const std::string& dir) {
  return run_binary(T3DI_BINARY, args, dir);
}

ToolResult run_gltf_tool(const std::vector<std::string>& args, const std::string& dir) {
  return run_binary(T3DI_GLTF_BINARY, args, dir);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so tests that must tell missing from
  // empty need file_exists.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::string s = read_file(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
    names.push_back(it->path().filename().string());
  // Directory iteration has no specified order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::string source_path(const std::string& relative) {
  return std::string(T3DI_SOURCE_DIR) + "/" + relative;
}

}  // namespace t3di::test
