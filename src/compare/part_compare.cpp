/*
 * Walks two levels of detail in step and writes a line to the shared report for each field that
 * differs. Integer fields and track texts must match exactly, while positions, radii and rotation
 * frames are measured as a distance and judged by `within_tolerance`, which also receives the
 * report and the name of the quantity. Each comparison stops at the shorter list. Rows hold
 * numbers into their own model's register and matrix tables, so `compare_panm` takes both models
 * and resolves those numbers before comparing.
 */
#include "compare/part_compare.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "compare/counterpart_matching.h"

namespace t3di {

using namespace std::string_literals;
namespace {

// Indexed by the track number in `compare_panm`, so the order must follow `PanmRow::tracks`. A
// larger kPanmTrackCount without a new name here would leave a null pointer that is then appended
// to a string.
constexpr const char* kTrackNames[kPanmTrackCount] = {"rotx", "roty", "rotz", "scalex", "scaley", "scalez", "trans"};

// The 3x3 rotation block of a row's matrix; the identity when the row names
// matrix 0 or one the model does not have.
std::array<double, 9> rotation_frame(const Model& model, const PanmRow& row) {
  std::array<double, 9> frame = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (row.matrix == 0 || row.matrix >= model.matrices.size()) return frame;
  const std::array<float, 16>& m = model.matrices[row.matrix];
  // Takes the first three elements of the first three groups of four: frame[7] comes from m[9].
  // Elements 3, 7, 11 and 12 to 15 are left out, so a difference there goes unreported.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) frame[r * 3 + c] = m[r * 4 + c];
  return frame;
}

}  // namespace

std::string track_text(const Model& model, const PanmTrack& t) {
  // All five fields must be zero. A track with style 0 and rate 5 still prints in full, as "0 0 5
  // 0 0".
  if (t.style == 0 && t.param == 0 && t.rate == 0 && t.start == 0 && t.end == 0) return "-";
  std::string param;
  // Above kLastPlainStyle the param is a position in this model's register table. A number past
  // its end prints as "#7", say, so two such tracks match only if the numbers agree.
  if (t.style > kLastPlainStyle)
    param = t.param < model.registers.size() ? model.registers[t.param] : "#"s + std::to_string(t.param);
  else
    param = std::to_string(t.param);
  return std::to_string(t.style) + " " + param + " " + std::to_string(t.rate) + " " + std::to_string(t.start) + " " +
         std::to_string(t.end);
}

void compare_panm(CompareReport* report, const std::string& level_label, const Model& expected_model,
                  const ModelLod& expected, const Model& actual_model, const ModelLod& actual) {
  if (expected.panm.size() != actual.panm.size())
    add_difference(report, level_label + ": " + std::to_string(expected.panm.size()) + " vs " +
                               std::to_string(actual.panm.size()) + " panm rows");
  // A different row count does not end the comparison: with 7 rows against 5, rows 0 to 4 are
  // still compared, and rows 5 and 6 show up only in the count line.
  const size_t rows = std::min(expected.panm.size(), actual.panm.size());
  for (size_t i = 0; i < rows; ++i) {
    const PanmRow& e = expected.panm[i];
    const PanmRow& a = actual.panm[i];
    const std::string label = level_label + " panm row " + std::to_string(i);
    if (e.part != a.part)
      add_difference(report, label + ": transforms part " + std::to_string(e.part) + " vs " + std::to_string(a.part));
    if (e.parent != a.parent)
      add_difference(report, label + ": parent " + std::to_string(e.parent) + " vs " + std::to_string(a.parent));
    if (e.flags != a.flags) {
      // The text takes 32 characters and a terminator when both values are 32 bits wide, well
      // inside the buffer.
      char text[64];
      std::snprintf(text, sizeof text, ": flags 0x%08x vs 0x%08x", e.flags, a.flags);
      add_difference(report, label + text);
    }
    for (int k = 0; k < kPanmTrackCount; ++k) {
      const std::string et = track_text(expected_model, e.tracks[k]);
      const std::string at = track_text(actual_model, a.tracks[k]);
      if (et != at) add_difference(report, label + " " + kTrackNames[k] + ": " + et + " vs " + at);
    }
    // The matrix numbers themselves are not compared. Matrix 4 in one model and 9 in the other
    // agree if their rotation blocks do.
    const double d = component_distance(rotation_frame(expected_model, e), rotation_frame(actual_model, a));
    if (!within_tolerance(report, "panm rotation frames", label, d, 0.002, 1e-5))
      add_difference(report, label + ": rotation frame differs");
  }
}

void compare_parts(CompareReport* report, const std::string& level_label, const ModelLod& expected,
                   const ModelLod& actual) {
  // Parts past the shorter list are skipped without a line, so the caller has to deal with unequal
  // counts first.
  const size_t parts = std::min(expected.parts.size(), actual.parts.size());
  for (size_t i = 0; i < parts; ++i) {
    const MeshPart& e = expected.parts[i];
    const MeshPart& a = actual.parts[i];
    const std::string label = level_label + " part " + std::to_string(i);
    auto within = [&](const char* quantity, double d) { return within_tolerance(report, quantity, label, d, 0.001, 1e-5); };

    if (e.parent != a.parent)
      add_difference(report, label + ": parent " + std::to_string(e.parent) + " vs " + std::to_string(a.parent));
    const Vec3 ep = mission_vector(e.abs_position), ap = mission_vector(a.abs_position);
    if (!within("part pivots (m)", component_distance(ep, ap)))
      add_difference(report, label + ": pivot " + format_vector(ep) + " vs " + format_vector(ap));
    const Vec3 eo = mission_vector(e.rel_offset), ao = mission_vector(a.rel_offset);
    if (!within("part rel offsets (m)", component_distance(eo, ao)))
      add_difference(report, label + ": rel offset " + format_vector(eo) + " vs " + format_vector(ao));
    const Vec3 ec = mission_vector(e.sphere_center), ac = mission_vector(a.sphere_center);
    // Both distances are measured before the test below. Calling `within_tolerance` inside the
    // `||` would skip the radius whenever the centre fails, and the report would not receive that
    // measurement.
    const bool centre_ok = within("part bound spheres (m)", component_distance(ec, ac));
    const bool radius_ok = within("part bound spheres (m)", value_distance(e.sphere_radius, a.sphere_radius));
    if (!centre_ok || !radius_ok)
      add_difference(report, label + ": bound sphere " + format_vector(ec) + " r " + format_value(e.sphere_radius) +
                                 " vs " + format_vector(ac) + " r " + format_value(a.sphere_radius));
  }
}

}  // namespace t3di
