// Output files are never written in place: the bytes go to the target path
// with ".part" appended, which is then renamed over the target. A failed run
// removes the temporary file and leaves an existing target untouched.
#pragma once

#include <string>
#include <string_view>

namespace t3di {

// Writes bytes to path through path + ".part". On failure prints
// "tessarin-3di: cannot write <path>" to standard error and returns false.
bool write_file_safely(const std::string& path, std::string_view bytes);

}  // namespace t3di
