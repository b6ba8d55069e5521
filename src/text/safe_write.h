// Output files are never written in place: the bytes go to the target path
// with ".part" appended, which is then renamed over the target. A failed run
// removes the temporary file and leaves an existing target untouched.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace t3di {

// The program name that starts the write failure message, "tessarin-3di"
// unless a program sets its own once at start.
void set_safe_write_program(const char* name);

// Writes bytes to path through path + ".part". On failure prints
// "tessarin-3di: cannot write <path>" to standard error and returns false.
bool write_file_safely(const std::string& path, std::string_view bytes);

// The same for a file written piece by piece, so that a large output need
// not be held whole: open it, append the pieces, then finish it. A failure
// at any step is reported once, by open_safe_file or finish_safe_file, and
// leaves no temporary file and the target untouched.
struct SafeFile {
  std::string path;
  std::FILE* file = nullptr;  // the temporary, while open
  bool failed = false;        // an append failed
};

// Creates path + ".part"; false (reported) when it cannot.
bool open_safe_file(SafeFile& out, const std::string& path);

// Appends bytes; a failure is remembered for finish_safe_file.
void append_safe_file(SafeFile& out, std::string_view bytes);

// Closes the temporary and renames it over the target; false (reported, the
// temporary removed) when anything failed.
bool finish_safe_file(SafeFile& out);

}  // namespace t3di
