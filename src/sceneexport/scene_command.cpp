/*
 * Turns one model file into one text file: each stage leaves its result in a local object that the
 * next one reads. The messages are printed last, so a failed write returns 1 without listing them.
 */
#include "sceneexport/scene_command.h"

#include <cstdio>

#include "cli/console.h"
#include "model3di/model.h"
#include "sceneexport/scene_writer.h"
#include "text/safe_write.h"

namespace t3di {

int run_scene(const std::string& model_path, const std::string& out_path) {
  Model model;
  if (read_model_file(model_path.c_str(), &model) != 0) {
    print_to(stderr, "tessarin-3di: cannot read %s\n", model_path.c_str());
    return 1;
  }
  const TextureFileIndex textures = index_model_folder(model_path);
  SceneOutput out;
  write_scene(model, model_path, textures, out);
  // From here on only out is needed, and it owns its strings.
  release_model(&model);

  if (!write_file_safely(out_path, out.text)) return 1;
  for (const std::string& message : out.dropped) {
    print_to(stderr, "tessarin-3di: note: scene drops %s\n", message.c_str());
  }
  for (const std::string& message : out.notes) print_to(stderr, "tessarin-3di: note: %s\n", message.c_str());
  return 0;
}

}  // namespace t3di
