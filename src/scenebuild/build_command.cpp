#include "scenebuild/build_command.h"

#include "cli/console.h"

namespace t3di {

int run_build(const std::string& /*scene_path*/, const std::string& /*out_path*/) {
  return report_not_built("build");
}

}  // namespace t3di
