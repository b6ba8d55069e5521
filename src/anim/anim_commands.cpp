#include "anim/anim_commands.h"

#include "cli/console.h"

namespace t3di {

int run_anim_build(const std::string& /*set_path*/, const std::string& /*out_path*/) {
  return report_not_built("anim build");
}

int run_anim_scene(const std::string& /*in_path*/, const std::string& /*out_path*/) {
  return report_not_built("anim scene");
}

int run_anim_info(const std::string& /*in_path*/, int /*mode*/) {
  return report_not_built("anim info");
}

int run_anim_compare(const std::string& /*expected_path*/, const std::string& /*actual_path*/) {
  return report_not_built("anim compare");
}

}  // namespace t3di
