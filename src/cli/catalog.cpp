#include "cli/catalog.h"

#include "cli/console.h"

namespace t3di {

int run_catalog() {
  return report_not_built("catalog");
}

}  // namespace t3di
