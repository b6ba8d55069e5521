// Messages and notes that quote a name from the input print the whole name,
// a NUL byte in it included.
#include <gtest/gtest.h>

#include <string>

#include "support/tool_runner.h"

namespace t3di::test {
namespace {

using namespace std::string_literals;

// The example text with its first `from` replaced by `to`.
std::string edited_example(const std::string& example, const std::string& from, const std::string& to) {
  std::string text = read_file(source_path("examples/" + example));
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(Messages, ANameWithANulByteIsPrintedWhole) {
  struct Case {
    const char* label;
    std::string input;  // written as the input file
    std::vector<std::string> arguments;
    int exit_code;
    std::string err_part;  // the message that must appear in standard error
  };
  const Case cases[] = {
      {"texture name error", edited_example("prop.t3d", "texture crate.tga 1", "texture ab\0cdefghijklmnopq.tga 1"s),
       {"build", "in", "-o", "out.3di"}, 1,
       "in:11: texture name 'ab\0cdefghijklmnopq.tga' exceeds 16 characters\n"s},
      {"register note", edited_example("prop.t3d", "register LIGHTSWITCH0\n", "register LIGHTSWITCH0\nregister X\0Y\n"s),
       {"build", "in", "-o", "out.3di"}, -1,
       "in:8: note: CTRL register 'X\0Y' is not in the catalog; the loader reads LOD_FRAC\n"s},
      {"clip name error", edited_example("lever.t3a", "clip lever", "clip le\0ver"s),
       {"anim", "build", "in", "-o", "out.bad"}, 1, "in: clip 'le\0ver' is not a bare file name\n"s},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    ScratchDir dir;
    write_file(dir.file("in"), test.input);
    const ToolResult r = run_tool(test.arguments, dir.path);
    if (test.exit_code >= 0) {
      EXPECT_EQ(r.exit_code, test.exit_code);
    }
    EXPECT_NE(r.err.find(test.err_part), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace t3di::test
