#include "model3di/info_command.h"

#include <cstdio>

#include "cli/console.h"

namespace t3di {

int run_info(const std::string& model_path, int mode) {
  Model model;
  if (read_model_file(model_path.c_str(), &model) != 0) {
    print_to(stderr, "tessarin-3di: cannot read %s\n", model_path.c_str());
    return 1;
  }
  // The whole listing is built first and written once.
  std::string listing;
  append_model_info(model, mode, &listing);
  release_model(&model);
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace t3di
