// Output files are never written in place: the bytes go to the target path
// with ".part" appended, which is flushed to disk and then renamed over the
// target, and the folder is flushed after the rename, so a crash leaves the
// old file or the new one. A failed run removes the temporary file and
// leaves an existing target untouched.
//
// What the target path names decides where the bytes go:
// - nothing, or a regular file: the temporary beside it, renamed over it;
// - a symbolic link: the link is followed to the file it names (which need
//   not exist yet), and that file is replaced as above; the link stays;
// - an existing file that is neither regular nor a folder (a character or
//   block device, a FIFO, a socket): written directly, with no temporary
//   and no rename, so that /dev/null or /dev/stdout take the bytes and a
//   device is never replaced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace t3di {

// The program name that starts the write failure message, "tessarin-3di"
// unless a program sets its own once at start.
void set_safe_write_program(const char* name);

// Writes bytes to path as told above. On failure prints
// "tessarin-3di: cannot write <path>" to standard error and returns false.
bool write_file_safely(const std::string& path, std::string_view bytes);

// One file of several written together.
struct PendingFile {
  std::string path;
  std::string_view bytes;
};

// Writes the files as write_file_safely would, one after another in order:
// at the first failure it reports that file and returns false, with the
// files before it written and none after it. The disk writes of the files
// overlap and each folder is flushed once, so that many small files cost
// little more to make durable than one.
bool write_files_safely(const std::vector<PendingFile>& files);

// The same for a file written piece by piece, so that a large output need
// not be held whole: open it, append the pieces, then finish it. A failure
// at any step is reported once, by open_safe_file or finish_safe_file, and
// leaves no temporary file and the target untouched.
struct SafeFile {
  std::string path;       // the target as given, for the message
  std::string file_path;  // the file written: the temporary, or the target itself
  std::string final_path; // where the temporary is renamed to; empty when written directly
  std::FILE* file = nullptr;  // open while writing
  bool failed = false;        // an append failed
  uint64_t written = 0;       // bytes appended so far
  uint64_t sent = 0;          // bytes handed to the disk so far
};

// Creates the temporary, or opens a special target; false (reported) when it
// cannot.
bool open_safe_file(SafeFile& out, const std::string& path);

// Appends bytes; a failure is remembered for finish_safe_file.
void append_safe_file(SafeFile& out, std::string_view bytes);

// Flushes and closes the file, then renames the temporary over the target;
// false (reported, the temporary removed) when anything failed.
bool finish_safe_file(SafeFile& out);

}  // namespace t3di
