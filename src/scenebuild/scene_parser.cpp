#include "scenebuild/scene.h"

namespace t3di {

size_t NormalKeyHash::operator()(const NormalKey& key) const {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t word : key.bits) h = (h ^ word) * 1099511628211ull;
  h = (h ^ key.code) * 1099511628211ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

bool parse_scene_text(BuildContext& context, std::string_view, Scene&) {
  return context.diagnostics.messages.empty();
}

bool parse_scene(BuildContext& context, std::istream&, Scene& scene) {
  return parse_scene_text(context, {}, scene);
}

}  // namespace t3di
