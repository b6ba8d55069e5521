// In-process helpers for the scene writer tests: write a Model back as
// scene text, and list the fields in which two Models differ. Building text
// into a Model is build_from_text (support/build_fixture.h).
#pragma once

#include <string>
#include <vector>

#include "model3di/model.h"
#include "sceneexport/scene_output.h"
#include "support/build_fixture.h"

namespace t3di::test {

// The scene text of `model`, named "model.3di" in its comment line, with
// an empty texture file index. `out` receives the drops and notes.
std::string scene_text(const Model& model, SceneOutput* out = nullptr);

// The paths of the fields in which a and b differ, such as
// "lods[0].strips[2].vertex_count"; floats compare by their bits. Empty
// when the models are equal.
std::vector<std::string> model_differences(const Model& a, const Model& b);

}  // namespace t3di::test
