// Builds t3d text the way the build command does, in memory: parse, check,
// assemble, write, and read the written bytes back into a Model.
#pragma once

#include <string>
#include <vector>

#include "model3di/model.h"

namespace t3di::test {

// The model that `text` builds into, as read back from the written bytes.
// Fails the calling test (and returns an empty Model) when the scene has
// diagnostics or the bytes do not read back.
Model build_from_text(const std::string& text);

// The diagnostics of parsing `text` as "scene.t3d" and, when the parse is
// clean, of the whole-scene checks.
std::vector<std::string> scene_diagnostics(const std::string& text);

}  // namespace t3di::test
