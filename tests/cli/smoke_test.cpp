/*
 * Runs the tool without arguments in a scratch folder, expecting exit code 2 and no files left
 * there.
 */
#include <gtest/gtest.h>

#include "support/tool_runner.h"

namespace t3di::test {
namespace {

TEST(ToolRunner, RunsTheBinaryInItsFolder) {
  ScratchDir dir;
  ToolResult r = run_tool({}, dir.path);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{});
}

}  // namespace
}  // namespace t3di::test
