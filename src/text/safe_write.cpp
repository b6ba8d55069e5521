#include "text/safe_write.h"

#include <cstdio>

#include "cli/console.h"

namespace t3di {
namespace {

const char* program_name = "tessarin-3di";

void report_failure(const std::string& path) { print_to(stderr, "%s: cannot write %s\n", program_name, path.c_str()); }

}  // namespace

void set_safe_write_program(const char* name) { program_name = name; }

bool open_safe_file(SafeFile& out, const std::string& path) {
  out.path = path;
  out.failed = false;
  out.file = std::fopen((path + ".part").c_str(), "wb");
  // When the open fails, whatever sits at the temporary path (a folder, say)
  // is not ours and stays.
  if (out.file == nullptr) report_failure(path);
  return out.file != nullptr;
}

void append_safe_file(SafeFile& out, std::string_view bytes) {
  if (out.file == nullptr || out.failed || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) out.failed = true;
}

bool finish_safe_file(SafeFile& out) {
  if (out.file == nullptr) return false;
  const std::string temp_path = out.path + ".part";
  bool ok = !out.failed;
  if (std::fclose(out.file) != 0) ok = false;
  out.file = nullptr;
  if (ok && std::rename(temp_path.c_str(), out.path.c_str()) == 0) return true;
  std::remove(temp_path.c_str());
  report_failure(out.path);
  return false;
}

bool write_file_safely(const std::string& path, std::string_view bytes) {
  SafeFile out;
  if (!open_safe_file(out, path)) return false;
  append_safe_file(out, bytes);
  return finish_safe_file(out);
}

}  // namespace t3di
