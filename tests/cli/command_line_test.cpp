// Dispatch details checked with recording handlers in place of the commands.
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace t3di::test {
namespace {

// What the last handler call received, as "<command> <paths...> <mode>".
std::string last_call;
// Returned by every fake. It is shared by the tests in this process, so a test that changes it
// must set it back to 0.
int handler_result = 0;

int fake_catalog() {
  last_call = "catalog";
  return handler_result;
}
int fake_info(const std::string& path, int mode) {
  last_call = "info " + path + " " + std::to_string(mode);
  return handler_result;
}
int fake_build(const std::string& in, const std::string& out) {
  last_call = "build " + in + " " + out;
  return handler_result;
}
int fake_scene(const std::string& in, const std::string& out) {
  last_call = "scene " + in + " " + out;
  return handler_result;
}
// The strict flag is recorded last, although on the command line it comes before the paths.
int fake_compare(const std::string& expected, const std::string& actual, int strict) {
  last_call = "compare " + expected + " " + actual + " " + std::to_string(strict);
  return handler_result;
}
int fake_anim_build(const std::string& in, const std::string& out) {
  last_call = "anim_build " + in + " " + out;
  return handler_result;
}
int fake_anim_scene(const std::string& in, const std::string& out) {
  last_call = "anim_scene " + in + " " + out;
  return handler_result;
}
int fake_anim_info(const std::string& path, int mode) {
  last_call = "anim_info " + path + " " + std::to_string(mode);
  return handler_result;
}
int fake_anim_compare(const std::string& expected, const std::string& actual) {
  last_call = "anim_compare " + expected + " " + actual;
  return handler_result;
}

// Filled by position. Several handlers share a signature, such as build, scene, anim_build and
// anim_scene, so a swapped pair would still compile and only the recorded text would show it.
const CommandHandlers fakes = {fake_catalog,    fake_info,       fake_build,     fake_scene,       fake_compare,
                               fake_anim_build, fake_anim_scene, fake_anim_info, fake_anim_compare};

// Runs the parser as main would, with a program path in front. The argv pointers borrow from
// words, which outlives the call. Clearing last_call first means an empty value afterwards proves
// that no handler ran.
int dispatch(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"/some/where/tessarin-3di"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  last_call.clear();
  return run_command_line(static_cast<int>(argv.size()), argv.data(), fakes);
}

TEST(CommandLine, CallsTheHandlerWithPathsAndMode) {
  struct Case {
    std::vector<std::string> words;
    const char* call;
  };
  // Words are taken by position: in "info --verbose" the option is the path, and "build -o -o -o"
  // reads the middle word as the option and the outer two as paths. With two words after compare,
  // --strict is a path too; it becomes a flag only with three. Mode numbers belong to their
  // command, so 2 is --planes for info but --keys for anim info.
  const Case cases[] = {
      {{"catalog"}, "catalog"},
      {{"info", "m.3di"}, "info m.3di 0"},
      {{"info", "m.3di", "--verbose"}, "info m.3di 1"},
      {{"info", "m.3di", "--planes"}, "info m.3di 2"},
      {{"info", "m.3di", "--verts"}, "info m.3di 3"},
      {{"info", "--verbose"}, "info --verbose 0"},
      {{"build", "s.t3d", "-o", "o.3di"}, "build s.t3d o.3di"},
      {{"build", "-o", "-o", "-o"}, "build -o -o"},
      {{"scene", "m.3di", "-o", "s.txt"}, "scene m.3di s.txt"},
      {{"compare", "a", "b"}, "compare a b 0"},
      {{"compare", "--strict", "a", "b"}, "compare a b 1"},
      {{"compare", "--strict", "b"}, "compare --strict b 0"},
      {{"anim", "build", "s.t3a", "-o", "o.adm"}, "anim_build s.t3a o.adm"},
      {{"anim", "scene", "t.adm", "-o", "s.t3a"}, "anim_scene t.adm s.t3a"},
      {{"anim", "info", "t.bad"}, "anim_info t.bad 0"},
      {{"anim", "info", "t.bad", "--verbose"}, "anim_info t.bad 1"},
      {{"anim", "info", "t.bad", "--keys"}, "anim_info t.bad 2"},
      {{"anim", "compare", "a.bad", "b.bad"}, "anim_compare a.bad b.bad"},
      {{"info", "d\xc3\xa9j\xc3\xa0 vu.3di"}, "info d\xc3\xa9j\xc3\xa0 vu.3di 0"},
  };
  handler_result = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch(c.words), 0) << c.call;
    EXPECT_EQ(last_call, c.call);
  }
}

TEST(CommandLine, HandlerResultIsTheExitCodeUnchanged) {
  // 2 is also the usage error code and 77 has no special role here; both must come through as they
  // are, from a top-level command and from one under anim.
  for (int result : {1, 3, 2, 77}) {
    handler_result = result;
    EXPECT_EQ(dispatch({"compare", "a", "b"}), result);
    EXPECT_EQ(dispatch({"anim", "info", "x"}), result);
  }
  // Later tests in the process expect the fakes to return 0.
  handler_result = 0;
}

TEST(CommandLine, UsageErrorsCallNoHandler) {
  // Near misses: wrong letter case, a word too few or too many, and --strict between the paths.
  // The empty list leaves just the program name, so argc is 1.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"catalog", "x"},
      {"info"},
      {"info", "m", "--VERBOSE"},
      {"info", "m", "--verbose", "x"},
      {"build", "s", "-O", "o"},
      {"compare", "a", "--strict", "b"},
      {"anim", "info"},
      {"anim", "info", "x", "--keys", "y"},
      {"anim", "compare", "a"},
      {"anim", "Build", "a", "-o", "b"},
      {"Catalog"},
      {"frobnicate", "x"},
  };
  // Keeps the usage messages out of the test log; their text is dropped without being compared.
  testing::internal::CaptureStderr();
  for (const auto& words : cases) {
    // The fakes return 0 at this point, so a 2 can only come from the dispatcher itself.
    EXPECT_EQ(dispatch(words), 2);
    EXPECT_EQ(last_call, "");
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace t3di::test
