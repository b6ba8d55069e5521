/*
 * Turns the argument vector into one handler call. run_command_line picks the command and makes
 * sure there are enough arguments, then either checks the rest itself or passes them to the form
 * function for info, compare or anim. Those functions index argv[2] without checking, so they rely
 * on argc being at least 3. Every rejected form goes through print_usage, which writes to standard
 * error and gives exit code 2, before any handler has run.
 */
#include "cli/command_line.h"

#include <cstring>

#include "cli/console.h"

namespace t3di {
namespace {

constexpr int usage_exit_code = 2;

constexpr const char* usage_text =
    "usage: tessarin-3di build   <scene.t3d> -o <out.3di>\n"
    "       tessarin-3di scene   <model.3di> -o <scene.t3d>\n"
    "       tessarin-3di info    <model.3di> [--verbose | --planes | --verts]\n"
    "       tessarin-3di compare [--strict] <expected.3di> <actual.3di>\n"
    "       tessarin-3di anim build   <set.t3a> -o <out.adm|out.bad>\n"
    "       tessarin-3di anim scene   <in.adm|in.bad> -o <set.t3a>\n"
    "       tessarin-3di anim info    <in.adm|in.bad> [--verbose | --keys]\n"
    "       tessarin-3di anim compare <expected.adm|.bad> <actual.adm|.bad>\n"
    "       tessarin-3di catalog\n";

int print_usage() {
  print_to(stderr, "%s", usage_text);
  return usage_exit_code;
}

// Prints the specific complaint first and the full usage after it, and returns the usage exit code
// so that callers can return this call directly.
int fail_usage(const char* message) {
  print_to(stderr, "tessarin-3di: %s\n", message);
  return print_usage();
}

// The match is exact and case-sensitive, so --Verbose is not --verbose.
bool is(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }

// The mode number of an option, or -1 when it is not one of `options`
// (a null-terminated list whose position + 1 is the mode).
int option_mode(const char* argument, const char* const* options) {
  // The order of the list defines the mode: for info, --planes is at index 1 and gives 2. Mode 0
  // is left for the caller to mean that no option was given.
  for (int i = 0; options[i] != nullptr; ++i) {
    if (is(argument, options[i])) return i + 1;
  }
  return -1;
}

int run_info_form(int argc, const char* const* argv, const CommandHandlers& handlers) {
  static const char* const options[] = {"--verbose", "--planes", "--verts", nullptr};
  // Only with exactly four arguments is there an option to read. Longer lines get mode 0 here and
  // are rejected by the argc test that follows.
  int mode = argc == 4 ? option_mode(argv[3], options) : 0;
  if (argc > 4 || mode < 0) return fail_usage("info takes --verbose, --planes or --verts");
  return handlers.info(argv[2], mode);
}

int run_compare_form(int argc, const char* const* argv, const CommandHandlers& handlers) {
  // Five arguments are accepted only when --strict comes first; after the paths it is a usage
  // error.
  if (argc == 5 && is(argv[2], "--strict")) return handlers.compare(argv[3], argv[4], 1);
  // With two operands the first is a path even when it reads --strict.
  if (argc == 4) return handlers.compare(argv[2], argv[3], 0);
  return fail_usage("compare needs [--strict] <expected.3di> <actual.3di>");
}

int run_anim_form(int argc, const char* const* argv, const CommandHandlers& handlers) {
  const char* sub = argv[2];
  if (is(sub, "info")) {
    // This must come before argv[3] is used, since the caller only guarantees argv[2].
    if (argc < 4) return fail_usage("anim info needs <in.adm|in.bad>");
    static const char* const options[] = {"--verbose", "--keys", nullptr};
    int mode = argc == 5 ? option_mode(argv[4], options) : 0;
    if (argc > 5 || mode < 0) return fail_usage("anim info takes --verbose or --keys");
    return handlers.anim_info(argv[3], mode);
  }
  if (is(sub, "build")) {
    // The count is tested first, so argv[4] is read only when it exists. The -o must stand between
    // the two paths.
    if (argc != 6 || !is(argv[4], "-o")) return fail_usage("anim build needs <set.t3a> -o <out.adm|out.bad>");
    return handlers.anim_build(argv[3], argv[5]);
  }
  if (is(sub, "scene")) {
    if (argc != 6 || !is(argv[4], "-o")) return fail_usage("anim scene needs <in.adm|in.bad> -o <set.t3a>");
    return handlers.anim_scene(argv[3], argv[5]);
  }
  if (is(sub, "compare")) {
    if (argc != 5) return fail_usage("anim compare needs <expected> <actual>");
    return handlers.anim_compare(argv[3], argv[4]);
  }
  return fail_usage("anim takes build, scene, info or compare");
}

}  // namespace

int run_command_line(int argc, const char* const* argv, const CommandHandlers& handlers) {
  if (argc < 2 || argv == nullptr) return print_usage();
  const char* command = argv[1];
  // The catalog command is handled before the three-argument minimum below because it takes no
  // operand.
  if (is(command, "catalog")) {
    if (argc != 2) return fail_usage("catalog takes no arguments");
    return handlers.catalog();
  }
  // A lone word gets the plain usage text even when it is no known command; the unknown command
  // message needs at least one further argument.
  if (argc < 3) return print_usage();
  if (is(command, "info")) return run_info_form(argc, argv, handlers);
  if (is(command, "build")) {
    if (argc != 5 || !is(argv[3], "-o")) return fail_usage("build needs <scene.t3d> -o <out.3di>");
    return handlers.build(argv[2], argv[4]);
  }
  if (is(command, "scene")) {
    if (argc != 5 || !is(argv[3], "-o")) return fail_usage("scene needs <model.3di> -o <scene.t3d>");
    return handlers.scene(argv[2], argv[4]);
  }
  if (is(command, "compare")) return run_compare_form(argc, argv, handlers);
  if (is(command, "anim")) return run_anim_form(argc, argv, handlers);
  return fail_usage("unknown command");
}

}  // namespace t3di
