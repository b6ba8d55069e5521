/*
 * Runs scene text through the build stages in memory, reaching the whole-scene checks only when
 * the parse succeeds. One entry point hands back the diagnostics; the other demands that there are
 * none, then goes on through the writer and reader, so its result has survived the file format.
 */
#include "support/build_fixture.h"

#include <gtest/gtest.h>

#include "model3di/writer.h"
#include "scenebuild/assemble_model.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/scene.h"

namespace t3di::test {

std::vector<std::string> scene_diagnostics(const std::string& text) {
  BuildContext context;
  context.diagnostics.file_name = "scene.t3d";
  Scene scene;
  if (parse_scene_text(context, text, scene)) check_scene(context, scene);
  return context.diagnostics.messages;
}

Model build_from_text(const std::string& text) {
  BuildContext context;
  context.diagnostics.file_name = "scene.t3d";
  Scene scene;
  Model read_back;
  if (parse_scene_text(context, text, scene)) check_scene(context, scene);
  EXPECT_EQ(context.diagnostics.messages, std::vector<std::string>{});
  // EXPECT_EQ records a failure but lets the function run on, so this return is what keeps a scene
  // with diagnostics out of assemble_model.
  if (!context.diagnostics.messages.empty()) return read_back;

  Model model;
  assemble_model(scene, model);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(write_model(model, &bytes), 0);
  EXPECT_EQ(read_model_bytes(bytes.data(), bytes.size(), &read_back), 0);
  return read_back;
}

}  // namespace t3di::test
