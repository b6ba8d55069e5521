/*
 * Takes two model paths to an exit status. Both models are read, compare_models walks them side by
 * side, and each check appends to one shared CompareReport, which print_report turns into output
 * and the status. The collision index check has to run before the collision comparison, which is
 * skipped once the report holds a malformed finding. Differences do not stop the walk, so one run
 * can report many of them.
 */
#include "compare/compare_command.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "cli/console.h"
#include "compare/collision_compare.h"
#include "compare/compare_report.h"
#include "compare/part_compare.h"
#include "compare/points_lights_occlusion.h"
#include "compare/triangle_groups.h"
#include "model3di/model.h"

namespace t3di {

using namespace std::string_literals;
namespace {

// Sets drop order and repeats: registers a, a, b against b, a give no difference. Missing names
// are reported before extra ones, each group in byte-wise order.
void compare_registers(CompareReport* report, const Model& expected, const Model& actual) {
  const std::set<std::string> e(expected.registers.begin(), expected.registers.end());
  const std::set<std::string> a(actual.registers.begin(), actual.registers.end());
  for (const std::string& name : e)
    if (a.count(name) == 0) add_difference(report, "register "s + name + ": missing");
  for (const std::string& name : a)
    if (e.count(name) == 0) add_difference(report, "register "s + name + ": extra");
}

void compare_level(CompareReport* report, const std::string& label, const Model& em, const ModelLod& e,
                   const Model& am, const ModelLod& a) {
  if (e.type != a.type || e.threshold != a.threshold)
    add_difference(report, label + ": " + e.type + " " + std::to_string(e.threshold) + " vs " + a.type + " " +
                               std::to_string(a.threshold));
  if (e.vertex_flags != a.vertex_flags || e.vertex_stride != a.vertex_stride) {
    // With 32-bit values the text is at most 88 characters, so it fits with its terminator.
    char text[96];
    std::snprintf(text, sizeof text, ": vertex layout flags 0x%x stride %u vs flags 0x%x stride %u", e.vertex_flags,
                  e.vertex_stride, a.vertex_flags, a.vertex_stride);
    add_difference(report, label + text);
  }
  compare_panm(report, label, em, e, am, a);
  // A different part count ends this level: neither parts nor triangle groups are compared, but
  // compare_models goes on to the next level.
  if (e.parts.size() != a.parts.size()) {
    add_difference(report, label + ": " + std::to_string(e.parts.size()) + " vs " + std::to_string(a.parts.size()) +
                               " parts");
    return;
  }
  compare_parts(report, label, e, a);
  // The actual side is collected first but passed second below; compare_triangle_groups takes the
  // expected groups first.
  const TriangleGroups actual_groups = collect_strip_triangles(report, label, am, a);
  const TriangleGroups expected_groups = collect_strip_triangles(report, label, em, e);
  compare_triangle_groups(report, label, expected_groups, actual_groups);
}

}  // namespace

void compare_models(CompareReport* report, const std::string& expected_path, const Model& e,
                    const std::string& actual_path, const Model& a) {
  // A malformed block does not return early. The other checks still run, and only
  // compare_collision at the end is held back.
  if (e.collision && !collision_indices_valid(*e.collision))
    add_malformed(report, expected_path + ": collision block indices outside their tables");
  if (a.collision && !collision_indices_valid(*a.collision))
    add_malformed(report, actual_path + ": collision block indices outside their tables");

  if (e.name != a.name) add_difference(report, "model name "s + e.name + " vs " + a.name);
  if (e.mesh_type != a.mesh_type)
    add_difference(report, "mesh type "s + std::to_string(static_cast<int32_t>(e.mesh_type)) + " vs " +
                               std::to_string(static_cast<int32_t>(a.mesh_type)));

  // The radius is an unsigned 16.16 value here.
  const double er = static_cast<uint32_t>(e.max_radius) / 65536.0;
  // The cast makes the top bit part of the magnitude: the bits 0xFFFF0000 read as 65535 m, where
  // the signed fixed_to_metres would give -1.
  const double ar = static_cast<uint32_t>(a.max_radius) / 65536.0;
  // Stored radii 257 quanta apart still pass and count as drift; 258 apart is a difference.
  if (!within_tolerance(report, "GHDR radius (m)", "GHDR", value_distance(er, ar), kFixedLimit257, kFixedEpsilon))
    add_difference(report, "model radius (GHDR) "s + format_value(er) + " vs " + format_value(ar));

  compare_registers(report, e, a);

  if (e.lods.size() != a.lods.size())
    add_difference(report, "lods "s + std::to_string(e.lods.size()) + " vs " + std::to_string(a.lods.size()));
  // Only levels present in both models are paired, by index: 3 against 2 gives the line above and
  // compares levels 0 and 1.
  for (size_t i = 0; i < std::min(e.lods.size(), a.lods.size()); ++i)
    compare_level(report, "lod "s + std::to_string(i), e, e.lods[i], a, a.lods[i]);

  compare_user_points(report, e, a);
  compare_lights(report, e, a);
  compare_occlusion(report, e, a);
  if (report->malformed.empty()) compare_collision(report, e, a);
}

namespace {

// The order of the tests sets the verdict: malformed findings hide everything else, then
// differences outrank drift. Notes go to standard error and leave the status alone. With strict,
// the drift lines are the same and only the verdict and status change.
int print_report(const CompareReport& report, const std::string& actual_path, bool strict) {
  if (!report.malformed.empty()) {
    for (const std::string& line : report.malformed) print_to(stderr, "tessarin-3di: malformed: %s\n", line.c_str());
    return 1;
  }
  for (const std::string& line : report.notes) print_to(stderr, "tessarin-3di: note: %s\n", line.c_str());
  for (const auto& [quantity, entry] : report.drift)
    std::printf("drift: %s: %ld values, worst %s (%s)\n", quantity.c_str(), static_cast<long>(entry.count),
                format_value(entry.worst).c_str(), entry.where.c_str());
  for (const std::string& line : report.differences) std::printf("%s\n", line.c_str());
  const char* path = actual_path.c_str();
  if (!report.differences.empty()) {
    std::printf("different: %s\n", path);
    return 1;
  }
  if (!report.drift.empty() && strict) {
    std::printf("different (--strict: drift): %s\n", path);
    return 1;
  }
  if (!report.drift.empty()) {
    std::printf("same model, with drift: %s\n", path);
    return 0;
  }
  std::printf("same model: %s\n", path);
  return 0;
}

}  // namespace

int compare_model_files(const std::string& expected_path, const std::string& actual_path, bool strict) {
  Model expected, actual;
  if (read_model_file(expected_path.c_str(), &expected) != 0) {
    print_to(stderr, "tessarin-3di: cannot read %s\n", expected_path.c_str());
    return 1;
  }
  if (read_model_file(actual_path.c_str(), &actual) != 0) {
    print_to(stderr, "tessarin-3di: cannot read %s\n", actual_path.c_str());
    // The first model is already loaded at this point, so this early return has to release it.
    release_model(&expected);
    return 1;
  }
  CompareReport report;
  compare_models(&report, expected_path, expected, actual_path, actual);
  // The report holds its own strings, so both models can be released before it is printed.
  release_model(&expected);
  release_model(&actual);
  return print_report(report, actual_path, strict);
}

int run_compare(const std::string& expected_path, const std::string& actual_path, int strict) {
  return compare_model_files(expected_path, actual_path, strict != 0);
}

}  // namespace t3di
