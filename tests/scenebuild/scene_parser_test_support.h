// Parses t3d text in memory for the scene parser tests, capturing what the
// parser prints to standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenebuild/scene.h"

namespace t3di::test {

struct ParsedScene {
  bool ok = false;
  Scene scene;
  BuildContext context;
  std::string notes;  // standard error during the parse

  const std::vector<std::string>& messages() const { return context.diagnostics.messages; }
};

// Parses `text` as the file "s.t3d".
inline ParsedScene parse_t3d(const std::string& text) {
  ParsedScene parsed;
  parsed.context.diagnostics.file_name = "s.t3d";
  testing::internal::CaptureStderr();
  parsed.ok = parse_scene_text(parsed.context, text, parsed.scene);
  parsed.notes = testing::internal::GetCapturedStderr();
  return parsed;
}

// The header line followed by `body`.
inline ParsedScene parse_body(const std::string& body) { return parse_t3d("t3d 1\n" + body); }

}  // namespace t3di::test
