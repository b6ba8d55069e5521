#include "sceneexport/scene_command.h"

#include "cli/console.h"

namespace t3di {

int run_scene(const std::string& /*model_path*/, const std::string& /*out_path*/) {
  return report_not_built("scene");
}

}  // namespace t3di
