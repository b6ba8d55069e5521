// The glTF import on mutated files: every document that reads is imported
// as a model (from our extras or from its geometry) and as a clip set (from
// our extras or resampled from its animations), and written as text, as the
// import command does. Relative URIs point at a
// folder that does not exist, so only data URIs and the GLB body are read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/anim_scene.h"
#include "fuzz_support.h"
#include "gltf/clip_import.h"
#include "gltf/geometry_import.h"
#include "gltf/gltf_input.h"
#include "gltf/model_import.h"
#include "sceneexport/scene_writer.h"

using namespace t3di;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GltfInput input;
  if (read_gltf_bytes(std::vector<uint8_t>(data, data + size), "/nonexistent", input) != GltfReadStatus::kOk) return 0;
  Model model;
  std::string message;
  const ModelImportKind kind = import_exported_model(input, model, message);
  if (kind != ModelImportKind::kOurs) {
    release_model(&model);
    if (kind == ModelImportKind::kMismatch) import_exported_model(input, model, message, false);
    GeometryImport geometry;
    if (import_geometry(input, geometry, message, kind == ModelImportKind::kMismatch ? &model : nullptr)) {
      release_model(&model);
      model = std::move(geometry.model);
    }
  }
  SceneOutput out;
  write_scene(model, "fuzz.glb", TextureFileIndex{}, out);
  release_model(&model);
  ClipSet set;
  std::vector<std::string> notes;
  if (import_exported_clips(input, set) || import_foreign_clips(input, "fuzz.adm", set, notes)) {
    ClipText text;
    write_clip_set_text(text, set, "fuzz.glb");
    clear_clip_set(set);
  }
  return 0;
}
