#include "scenebuild/build_command.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "model3di/model.h"
#include "model3di/writer.h"
#include "scenebuild/assemble_model.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/scene.h"
#include "text/safe_write.h"

namespace t3di {
namespace {

// Parses and checks the scene; prints every diagnostic when there is any.
bool read_scene(const std::string& scene_path, std::ifstream& input, Scene& scene) {
  BuildContext context;
  context.diagnostics.file_name = scene_path;
  parse_scene(context, input, scene);
  if (context.diagnostics.messages.empty()) check_scene(context, scene);
  for (const std::string& message : context.diagnostics.messages) print_line(stderr, message);
  return context.diagnostics.messages.empty();
}

// Assembles the model and serialises it; the model lives only for this.
bool serialise(Scene&& scene, std::vector<uint8_t>& bytes) {
  Model model;
  assemble_model(std::move(scene), model);
  {
    // The scene is not needed past assembly; its memory goes back before
    // the output is laid out.
    const Scene done = std::move(scene);
  }
  const int result = write_model(model, &bytes);
  release_model(&model);
  return result == 0;
}

bool reads_back(const std::vector<uint8_t>& bytes) {
  Model model;
  const int result = read_model_bytes(bytes.data(), bytes.size(), &model);
  release_model(&model);
  return result == 0;
}

}  // namespace

int run_build(const std::string& scene_path, const std::string& out_path) {
  // A folder opens as a stream on some systems but is no scene file.
  std::error_code error;
  std::ifstream input;
  if (!std::filesystem::is_directory(scene_path, error)) input.open(scene_path, std::ios::binary);
  if (!input.is_open()) {
    print_to(stderr, "tessarin-3di: cannot open %s\n", scene_path.c_str());
    return 1;
  }

  std::vector<uint8_t> bytes;
  {
    Scene scene;
    if (!read_scene(scene_path, input, scene)) return 1;
    input.close();
    if (!serialise(std::move(scene), bytes)) {
      print_to(stderr, "tessarin-3di: the writer refused the model\n");
      return 1;
    }
  }
  if (!reads_back(bytes)) {
    print_to(stderr, "tessarin-3di: the written model does not read back\n");
    return 1;
  }
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!write_file_safely(out_path, view)) return 1;
  print_to(stdout, "wrote %s (%zu bytes)\n", out_path.c_str(), bytes.size());
  return 0;
}

}  // namespace t3di
