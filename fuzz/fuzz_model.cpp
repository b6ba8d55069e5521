// The 3DI reader and everything that reads a Model: the info listing in each
// mode, the scene text, and the writer, whose bytes must read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model3di/info_command.h"
#include "model3di/model.h"
#include "model3di/writer.h"
#include "sceneexport/scene_writer.h"

using namespace t3di;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Model model;
  if (read_model_bytes(data, size, &model) != 0) return 0;

  std::string listing;
  for (int mode = 0; mode <= 3; ++mode) {
    listing.clear();
    append_model_info(model, mode, &listing);
  }

  SceneOutput scene;
  write_scene(model, "fuzz.3di", TextureFileIndex{}, scene);

  std::vector<uint8_t> bytes;
  if (write_model(model, &bytes) == 0) {
    Model again;
    fuzz::require(read_model_bytes(bytes.data(), bytes.size(), &again) == 0, "a written model reads back");
    release_model(&again);
  }
  release_model(&model);
  return 0;
}
