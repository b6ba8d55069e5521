// The glTF export on mutated models: every model that reads is exported,
// and the .glb bytes read back with the glTF library.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gltf/gltf_output.h"
#include "gltf/model_export.h"
#include "model3di/model.h"

using namespace t3di;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Model model;
  if (read_model_bytes(data, size, &model) != 0) return 0;
  GltfDocument doc;
  // No folder to find textures in: the model's textures become notes.
  export_model(model, "/nonexistent/fuzz.3di", doc);
  release_model(&model);
  std::string bytes;
  fuzz::require(glb_bytes(doc, bytes), "an exported document serialises");
  tinygltf::TinyGLTF loader;
  tinygltf::Model back;
  std::string error, warning;
  fuzz::require(loader.LoadBinaryFromMemory(&back, &error, &warning, reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<unsigned int>(bytes.size())),
                "an exported .glb reads back");
  return 0;
}
