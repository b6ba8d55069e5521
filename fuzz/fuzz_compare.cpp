// The comparison of a model read from fuzzed bytes: against itself, and both
// ways against a fixed model built from scene text at start-up.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compare/compare_command.h"
#include "compare/compare_report.h"
#include "fuzz_support.h"
#include "model3di/model.h"
#include "scenebuild/assemble_model.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/scene.h"

using namespace t3di;

namespace {

// A lamp on a box: a part tree, two strips, a panm row, a user point, a
// light, one collision section with faces and a volume, and an occluder.
constexpr std::string_view kFixedScene = R"(t3d 1
model fixed
register LIGHTSWITCH0
material FF_ST_OP
texture crate.tga
lod 0 gnrc
part -1 0 0 0
strip 0
v -0.5 -0.5 0 0 0 1 0 0
v 0.5 -0.5 0 0 0 1 1 0
v 0.5 0.5 0 0 0 1 1 1
v -0.5 0.5 0 0 0 1 0 1
t 0 1 2
t 0 2 3
part 0 0 0 1
strip 0
v -0.1 -0.1 1 0 0 1 0 0
v 0.1 -0.1 1 0 0 1 1 0
v 0.1 0.1 1 0 0 1 1 1
t 0 1 2
panm 0 -1
panm 1 0
track rotz 32 - 64 0 16384
userpoint tip 0 0 1.3 0 0 1 1
light 1 0 0 1.15 0.2 6 113 0 0 255 230 180 255 230 180 1 0 0 -1 40
cobj 0
cv -0.5 -0.5 0
cv 0.5 -0.5 0
cv -0.5 0.5 0
cv 0.5 0.5 0
cf 0 2 1
cf 1 2 3
cvol 1 0 -0.5 -0.5 0 0.5 0.5 1
occ 1 0 0
ov -0.4 -0.4 0.1
ov 0.4 -0.4 0.1
ov 0 0.4 0.1
ov 0 0 0.9
of 0 2 1
of 0 1 3
of 1 2 3
of 2 0 3
)";

Model fixed_model;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  BuildContext context;
  context.diagnostics.file_name = "fixed.t3d";
  Scene scene;
  parse_scene_text(context, kFixedScene, scene);
  if (context.diagnostics.messages.empty()) check_scene(context, scene);
  fuzz::require(context.diagnostics.messages.empty(), "the fixed scene builds");
  assemble_model(scene, fixed_model);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Model model;
  if (read_model_bytes(data, size, &model) != 0) return 0;
  {
    CompareReport report;
    compare_models(&report, "fuzz.3di", model, "fuzz.3di", model);
  }
  {
    CompareReport report;
    compare_models(&report, "fixed.3di", fixed_model, "fuzz.3di", model);
  }
  {
    CompareReport report;
    compare_models(&report, "fuzz.3di", model, "fixed.3di", fixed_model);
  }
  release_model(&model);
  return 0;
}
