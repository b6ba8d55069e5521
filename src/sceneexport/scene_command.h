// The scene command: a 3DI model written as t3d text.
#pragma once

#include <string>

namespace t3di {

int run_scene(const std::string& model_path, const std::string& out_path);

}  // namespace t3di
