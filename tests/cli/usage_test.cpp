// The usage rules of the real binary: exact standard error, no standard
// output, exit code 2, and nothing written.
#include <gtest/gtest.h>

#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// Compared byte for byte with the tool's standard error, so spacing, line order and the final
// newline must all agree with what the binary prints.
const std::string usage =
    "usage: tessarin-3di build   <scene.t3d> -o <out.3di>\n"
    "       tessarin-3di scene   <model.3di> -o <scene.t3d>\n"
    "       tessarin-3di info    <model.3di> [--verbose | --planes | --verts]\n"
    "       tessarin-3di compare [--strict] <expected.3di> <actual.3di>\n"
    "       tessarin-3di anim build   <set.t3a> -o <out.adm|out.bad>\n"
    "       tessarin-3di anim scene   <in.adm|in.bad> -o <set.t3a>\n"
    "       tessarin-3di anim info    <in.adm|in.bad> [--verbose | --keys]\n"
    "       tessarin-3di anim compare <expected.adm|.bad> <actual.adm|.bad>\n"
    "       tessarin-3di catalog\n";

// Builds the whole expected standard error: the prefixed message on its own line, then the full
// usage text, which every specific error repeats.
std::string message(const std::string& text) { return "tessarin-3di: " + text + "\n" + usage; }

TEST(Usage, EveryUsageErrorPrintsItsMessageAndTheUsageText) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string info_options = message("info takes --verbose, --planes or --verts");
  const std::string build_form = message("build needs <scene.t3d> -o <out.3di>");
  const std::string scene_form = message("scene needs <model.3di> -o <scene.t3d>");
  const std::string compare_form = message("compare needs [--strict] <expected.3di> <actual.3di>");
  const std::string anim_words = message("anim takes build, scene, info or compare");
  // A lone "info", "build", "anim" or unknown word gives the bare usage text; with a second
  // argument a specific message comes first, as for {"frobnicate"} against {"frobnicate", "x"}.
  // Words and options are case sensitive (CATALOG, -O, --Keys), an empty argument still counts as
  // one, and --strict is refused between the two paths.
  const Case cases[] = {
      {{}, usage},
      {{"info"}, usage},
      {{"build"}, usage},
      {{"anim"}, usage},
      {{"frobnicate"}, usage},
      {{"frobnicate", "x"}, message("unknown command")},
      {{"CATALOG", "x"}, message("unknown command")},
      {{"catalog", "x"}, message("catalog takes no arguments")},
      {{"catalog", ""}, message("catalog takes no arguments")},
      {{"info", "m.3di", "--VERBOSE"}, info_options},
      {{"info", "m.3di", "--verbose", "x"}, info_options},
      {{"build", "s.t3d", "-O", "o.3di"}, build_form},
      {{"build", "s.t3d", "-o"}, build_form},
      {{"build", "s.t3d", "-o", "o.3di", "x"}, build_form},
      {{"scene", "m.3di", "--o", "s.t3d"}, scene_form},
      {{"scene", "m.3di"}, scene_form},
      {{"compare", "a.3di"}, compare_form},
      {{"compare", "a.3di", "--strict", "b.3di"}, compare_form},
      {{"compare", "--strict", "a", "b", "c"}, compare_form},
      {{"anim", "info"}, message("anim info needs <in.adm|in.bad>")},
      {{"anim", "frob"}, anim_words},
      {{"anim", "info", "t.adm", "--verbose", "x"}, message("anim info takes --verbose or --keys")},
      {{"anim", "info", "t.adm", "--Keys"}, message("anim info takes --verbose or --keys")},
      {{"anim", "build", "s.t3a", "-o"}, message("anim build needs <set.t3a> -o <out.adm|out.bad>")},
      {{"anim", "build", "s.t3a", "o", "x.adm"}, message("anim build needs <set.t3a> -o <out.adm|out.bad>")},
      {{"anim", "scene", "t.adm", "-o", "a", "b"}, message("anim scene needs <in.adm|in.bad> -o <set.t3a>")},
      {{"anim", "compare", "a.bad"}, message("anim compare needs <expected> <actual>")},
      {{"anim", "INFO", "a.bad"}, anim_words},
  };
  // Each case gets its own folder, so a file written by one run cannot fail the check of the next.
  for (const Case& c : cases) {
    ScratchDir dir;
    ToolResult r = run_tool(c.args, dir.path);
    // The cases have no names, so the joined arguments label a failure. An empty argument shows
    // only as an extra space: {"catalog", ""} reads "catalog" and two spaces.
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(r.exit_code, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{}) << shown;
  }
}

}  // namespace
}  // namespace t3di::test
