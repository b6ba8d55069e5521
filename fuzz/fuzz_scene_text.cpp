// The t3d parser with what build does after it: the whole-scene checks,
// then, for a scene that passed them, assembly and the writer. A model that
// the writer accepts must read back.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "model3di/model.h"
#include "model3di/writer.h"
#include "scenebuild/assemble_model.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/scene.h"

using namespace t3di;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BuildContext context;
  context.diagnostics.file_name = "fuzz.t3d";
  Scene scene;
  parse_scene_text(context, std::string_view(reinterpret_cast<const char*>(data), size), scene);
  if (!context.diagnostics.messages.empty()) return 0;
  check_scene(context, scene);
  if (!context.diagnostics.messages.empty()) return 0;

  Model model;
  assemble_model(scene, model);
  std::vector<uint8_t> bytes;
  if (write_model(model, &bytes) == 0) {
    Model again;
    fuzz::require(read_model_bytes(bytes.data(), bytes.size(), &again) == 0, "a built model reads back");
    release_model(&again);
  }
  release_model(&model);
  return 0;
}
