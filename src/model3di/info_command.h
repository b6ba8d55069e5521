// The info command: prints a model in one of four modes.
#pragma once

#include <string>

namespace t3di {

int run_info(const std::string& model_path, int mode);

}  // namespace t3di
