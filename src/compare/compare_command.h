// The compare command: compares two models within tolerances.
#pragma once

#include <string>

namespace t3di {

int run_compare(const std::string& expected_path, const std::string& actual_path, int strict);

}  // namespace t3di
