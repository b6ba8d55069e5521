#include "model3di/info_command.h"

#include "cli/console.h"

namespace t3di {

int run_info(const std::string& /*model_path*/, int /*mode*/) {
  return report_not_built("info");
}

}  // namespace t3di
