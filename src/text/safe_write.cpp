#include "text/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

const char* program_name = "tessarin-3di";

void report_failure(const std::string& path) { print_to(stderr, "%s: cannot write %s\n", program_name, path.c_str()); }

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

// The folder a file's rename happens in ("" for the current folder).
std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

// Flushes a folder, so that a rename into it survives a crash. The file is
// already in place, so a folder that cannot be flushed (some file systems
// refuse) does not fail the write.
void sync_folder(const std::string& folder) {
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

// Decides where the bytes for `path` go (see the header); false for a loop
// of links.
bool place_safe_file(SafeFile& out, const std::string& path) {
  out = SafeFile{};
  out.path = path;
  if (is_special_file(path)) {
    out.file_path = path;
    return true;
  }
  if (!follow_links(path, out.final_path)) return false;
  out.file_path = out.final_path + ".part";
  return true;
}

// Flushes and closes the file and renames the temporary over the target;
// reports a failure and removes the temporary. The folder is not flushed.
bool close_and_rename(SafeFile& out) {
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
  if (ok && std::rename(out.file_path.c_str(), out.final_path.c_str()) == 0) return true;
  std::remove(out.file_path.c_str());
  report_failure(out.path);
  return false;
}

// Closes a file that will not be finished and removes its temporary.
void abandon(SafeFile& out) {
  std::fclose(out.file);
  out.file = nullptr;
  if (!out.final_path.empty()) std::remove(out.file_path.c_str());
}

// Files written together are opened a batch at a time, which bounds the
// open files.
constexpr size_t kBatchFiles = 64;

// Whether `file` would share its temporary with a file of the batch.
bool shares_temporary(const std::vector<SafeFile>& batch, const SafeFile& file) {
  if (file.final_path.empty()) return false;
  for (const SafeFile& other : batch)
    if (!other.final_path.empty() && other.file_path == file.file_path) return true;
  return false;
}

}  // namespace

void set_safe_write_program(const char* name) { program_name = name; }

bool open_safe_file(SafeFile& out, const std::string& path) {
  if (place_safe_file(out, path)) out.file = std::fopen(out.file_path.c_str(), "wb");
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
  if (!close_and_rename(out)) return false;
  if (!out.final_path.empty()) sync_folder(folder_of(out.final_path));
  return true;
}

bool write_file_safely(const std::string& path, std::string_view bytes) {
  SafeFile out;
  if (!open_safe_file(out, path)) return false;
  append_safe_file(out, bytes);
  return finish_safe_file(out);
}

bool write_files_safely(const std::vector<PendingFile>& files) {
  std::vector<std::string> folders;  // renamed into, each flushed once at the end
  bool ok = true;
  size_t next = 0;
  while (ok && next < files.size()) {
    // Write a batch of temporaries and start their disk writes...
    std::vector<SafeFile> batch;
    bool open_failed = false;
    while (next < files.size() && batch.size() < kBatchFiles) {
      SafeFile file;
      const bool placed = place_safe_file(file, files[next].path);
      if (placed && shares_temporary(batch, file)) break;  // it starts the next batch
      if (placed) file.file = std::fopen(file.file_path.c_str(), "wb");
      if (file.file == nullptr) {
        open_failed = true;
        break;
      }
      append_safe_file(file, files[next].bytes);
      if (!file.final_path.empty()) start_writeback(file);
      batch.push_back(std::move(file));
      ++next;
    }
    // ...then finish them in order, stopping at the first failure.
    for (SafeFile& file : batch) {
      if (!ok) {
        abandon(file);
        continue;
      }
      ok = close_and_rename(file);
      if (ok && !file.final_path.empty()) {
        const std::string folder = folder_of(file.final_path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
      }
    }
    if (ok && open_failed) {
      report_failure(files[next].path);
      ok = false;
    }
  }
  for (const std::string& folder : folders) sync_folder(folder);
  return ok;
}

}  // namespace t3di
