#include "text/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cli/console.h"

namespace t3di {
namespace {

namespace fs = std::filesystem;

// Links followed before a chain of them counts as a loop.
constexpr int kLinkHops = 40;

// A temporary written piece by piece is handed to the disk every so many
// bytes, so that the flush before the rename finds little left to write.
constexpr uint64_t kWritebackBytes = uint64_t{8} << 20;

void report_failure(const std::string& path) { print_to(stderr, "tessarin-3di: cannot write %s\n", path.c_str()); }

// A file that takes bytes but cannot be replaced by a rename: a device, a
// FIFO or a socket. (A folder is left to the rename, which refuses it.)
bool is_special_file(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return false;
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// The file a path ends at once its symbolic links are followed, the last one
// possibly naming a file that does not exist yet; false for a loop of links.
bool follow_links(const std::string& path, std::string& resolved) {
  resolved = path;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat status;
    if (::lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::error_code error;
    const fs::path target = fs::read_symlink(resolved, error);
    if (error) return true;
    // A relative link is taken from the folder that holds it.
    resolved = (fs::path(resolved).parent_path() / target).string();
  }
  return false;
}

// Flushes the folder that holds `path`, so that a rename into it survives a
// crash. The file is already in place, so a folder that cannot be flushed
// (some file systems refuse) does not fail the write.
void sync_folder_of(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Starts the disk write of what was appended since the last call, without
// waiting for it.
void start_writeback(SafeFile& out) {
  if (std::fflush(out.file) != 0) {
    out.failed = true;
    return;
  }
#ifdef __linux__
  ::sync_file_range(::fileno(out.file), static_cast<off_t>(out.sent), static_cast<off_t>(out.written - out.sent),
                    SYNC_FILE_RANGE_WRITE);
#endif
  out.sent = out.written;
}

}  // namespace

bool open_safe_file(SafeFile& out, const std::string& path) {
  out = SafeFile{};
  out.path = path;
  if (is_special_file(path)) {
    out.file_path = path;
  } else {
    if (!follow_links(path, out.final_path)) {
      report_failure(path);
      return false;
    }
    out.file_path = out.final_path + ".part";
  }
  out.file = std::fopen(out.file_path.c_str(), "wb");
  // When the open fails, whatever sits at the temporary path (a folder, say)
  // is not ours and stays.
  if (out.file == nullptr) report_failure(path);
  return out.file != nullptr;
}

void append_safe_file(SafeFile& out, std::string_view bytes) {
  if (out.file == nullptr || out.failed || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) {
    out.failed = true;
    return;
  }
  out.written += bytes.size();
  if (!out.final_path.empty() && out.written - out.sent >= kWritebackBytes) start_writeback(out);
}

bool finish_safe_file(SafeFile& out) {
  if (out.file == nullptr) return false;
  const bool direct = out.final_path.empty();
  bool ok = !out.failed && std::fflush(out.file) == 0;
  // The temporary's bytes reach the disk before its name replaces the target.
  if (ok && !direct && ::fsync(::fileno(out.file)) != 0) ok = false;
  if (std::fclose(out.file) != 0) ok = false;
  out.file = nullptr;
  if (direct) {
    if (!ok) report_failure(out.path);
    return ok;
  }
  if (ok && std::rename(out.file_path.c_str(), out.final_path.c_str()) == 0) {
    sync_folder_of(out.final_path);
    return true;
  }
  std::remove(out.file_path.c_str());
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
