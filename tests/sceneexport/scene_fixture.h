// In-process helpers for the scene writer tests: build t3d text into a
// Model the way the build command does, write a Model back as scene text,
// and list the fields in which two Models differ.
#pragma once

#include <string>
#include <vector>

#include "model3di/model.h"
#include "sceneexport/scene_output.h"

namespace t3di::test {

// The model that `text` builds into, read back from the written bytes.
// Fails the calling test (and returns an empty Model) on any diagnostic.
Model build_text(const std::string& text);

// The scene text of `model`, named "model.3di" in its comment line, with
// an empty texture file index. `out` receives the drops and notes.
std::string scene_text(const Model& model, SceneOutput* out = nullptr);

// The paths of the fields in which a and b differ, such as
// "lods[0].strips[2].vertex_count"; floats compare by their bits. Empty
// when the models are equal.
std::vector<std::string> model_differences(const Model& a, const Model& b);

}  // namespace t3di::test
