// The heart of the scene writer: a model built from t3d text, written as
// scene text and built again, is the same model in every field; and for a
// built model the scene text is a fixed point of scene-then-build.
#include <gtest/gtest.h>

#include <string>

#include "scene_fixture.h"
#include "scene_generator.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// build -> scene -> build gives the first model back, and the second scene
// text equals the first.
void expect_round_trip(const std::string& text, const std::string& label) {
  const Model first = build_from_text(text);
  ASSERT_FALSE(first.lods.empty()) << label << "\n" << text;
  SceneOutput out;
  const std::string scene = scene_text(first, &out);
  const Model second = build_from_text(scene);
  ASSERT_FALSE(second.lods.empty()) << label << "\n" << scene;
  EXPECT_EQ(model_differences(first, second), std::vector<std::string>{}) << label << "\n" << scene;
  EXPECT_EQ(scene_text(second), scene) << label;
  // A built model loses nothing but the tangent values build derives again.
  for (const std::string& message : out.dropped) {
    EXPECT_EQ(message, "tangent and bitangent values (the scene keeps only the vertex layout)") << label;
  }
  EXPECT_EQ(out.notes, std::vector<std::string>{}) << label;
}

TEST(SceneRoundTrip, ExampleScenesComeBackUnchanged) {
  for (const char* example : {"examples/prop.t3d", "examples/figure.t3d"}) {
    expect_round_trip(read_file(source_path(example)), example);
  }
}

TEST(SceneRoundTrip, GeneratedRigidScenesComeBackUnchanged) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    expect_round_trip(generate_scene(seed, false), "rigid seed " + std::to_string(seed));
    if (HasFailure()) break;
  }
}

TEST(SceneRoundTrip, GeneratedSkinnedScenesComeBackUnchanged) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    expect_round_trip(generate_scene(seed, true), "skinned seed " + std::to_string(seed));
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace t3di::test
