#include "text/safe_write.h"

#include <cstdio>

#include "cli/console.h"

namespace t3di {
namespace {

// Writes the whole buffer to a new file at temp_path; true when the open,
// the write and the close all succeeded. Sets created when the file exists.
bool write_whole_file(const std::string& temp_path, std::string_view bytes, bool& created) {
  std::FILE* file = std::fopen(temp_path.c_str(), "wb");
  if (file == nullptr) return false;
  created = true;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

}  // namespace

bool write_file_safely(const std::string& path, std::string_view bytes) {
  const std::string temp_path = path + ".part";
  bool created = false;
  if (write_whole_file(temp_path, bytes, created) && std::rename(temp_path.c_str(), path.c_str()) == 0) {
    return true;
  }
  // Only a file this call opened is removed: when the open failed, whatever
  // sits at the temporary path (a folder, say) is not ours.
  if (created) std::remove(temp_path.c_str());
  print_to(stderr, "tessarin-3di: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace t3di
