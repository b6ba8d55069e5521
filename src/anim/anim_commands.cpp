#include "anim/anim_commands.h"

#include "cli/console.h"

namespace t3di {

int run_anim_build(const std::string& /*set_path*/, const std::string& /*out_path*/) {
  return report_not_built("anim build");
}

int run_anim_scene(const std::string& /*in_path*/, const std::string& /*out_path*/) {
  return report_not_built("anim scene");
}

}  // namespace t3di
