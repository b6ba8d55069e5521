#include "cli/command_line.h"

namespace t3di {

int run_command_line(int argc, const char* const* argv, const CommandHandlers& handlers) {
  (void)argv;
  if (argc < 2) return 2;
  return handlers.catalog();
}

}  // namespace t3di
