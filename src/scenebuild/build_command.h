// The build command: t3d scene text to a 3DI model.
#pragma once

#include <string>

namespace t3di {

int run_build(const std::string& scene_path, const std::string& out_path);

}  // namespace t3di
