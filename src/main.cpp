// tessarin-3di: builds, takes apart, inspects and compares the model (3DI)
// and animation (.bad, .adm) files of the game engine.

#include "anim/anim_commands.h"
#include "cli/catalog.h"
#include "cli/command_line.h"
#include "compare/compare_command.h"
#include "model3di/info_command.h"
#include "scenebuild/build_command.h"
#include "sceneexport/scene_command.h"

int main(int argc, char** argv) {
  const t3di::CommandHandlers handlers = {
      t3di::run_catalog,    t3di::run_info,       t3di::run_build,
      t3di::run_scene,      t3di::run_compare,    t3di::run_anim_build,
      t3di::run_anim_scene, t3di::run_anim_info,  t3di::run_anim_compare,
  };
  return t3di::run_command_line(argc, argv, handlers);
}
