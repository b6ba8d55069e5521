#include "compare/compare_command.h"

#include "cli/console.h"

namespace t3di {

int run_compare(const std::string& /*expected_path*/, const std::string& /*actual_path*/, int /*strict*/) {
  return report_not_built("compare");
}

}  // namespace t3di
