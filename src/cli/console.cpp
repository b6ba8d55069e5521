/*
 * Wraps C stdio: print_to forwards its variable arguments to vfprintf, print_line writes by byte
 * count, and report_not_built sends its message through print_to.
 */
#include "cli/console.h"

#include <cstdarg>

namespace t3di {

void print_to(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}

void print_line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

int report_not_built(const char* command) {
  print_to(stderr, "tessarin-3di: %s is not built yet\n", command);
  return 1;
}

}  // namespace t3di
