// Shared by the fuzz targets: keep the listings that some layers print from
// flooding the fuzzer's terminal, and stop on a broken promise.
#pragma once

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace t3di::fuzz {

// Sends standard output to /dev/null. libFuzzer reports on standard error,
// which scripts/fuzz silences for the target with -close_fd_mask.
inline void silence_stdout() {
  std::fflush(stdout);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
}

// A property every input must keep; a failure is a finding.
inline void require(bool condition, const char* what) {
  if (condition) return;
  // Goes where the sanitizers report, which stays open under -close_fd_mask.
  char line[256];
  std::snprintf(line, sizeof line, "fuzz property broken: %s", what);
  __sanitizer_report_error_summary(line);
  std::abort();
}

}  // namespace t3di::fuzz
