/*
 * Forwards the build and scene commands to the functions that do the work and returns their exit
 * codes unchanged.
 */
#include "anim/anim_commands.h"

#include "anim/anim_build.h"
#include "anim/anim_scene.h"

namespace t3di {

int run_anim_build(const std::string& set_path, const std::string& out_path) {
  return anim_build(set_path, out_path);
}

int run_anim_scene(const std::string& in_path, const std::string& out_path) {
  return anim_scene(in_path, out_path);
}

}  // namespace t3di
