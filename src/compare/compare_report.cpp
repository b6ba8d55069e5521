/*
 * Gathers findings and decides what counts as equal. A caller gets a distance from value_distance
 * and hands it to within_tolerance, which rejects it, accepts it silently or passes it to
 * record_drift; on rejection the caller adds the difference line itself, using the format
 * functions for its numbers.
 */
#include "compare/compare_report.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace t3di {

using namespace std::string_literals;

void add_difference(CompareReport* report, std::string text) {
  report->differences.push_back(std::move(text));
}

void add_malformed(CompareReport* report, std::string text) {
  report->malformed.push_back(std::move(text));
}

void record_drift(CompareReport* report, const std::string& quantity, double value,
                  const std::string& where, uint32_t count) {
  DriftEntry& entry = report->drift[quantity];
  // The count test lets the first value set the label even when it is 0, which is not above the
  // initial worst.
  if (entry.count == 0 || value > entry.worst) {
    entry.worst = value;
    entry.where = where;
  }
  entry.count += count;
}

bool within_tolerance(CompareReport* report, const std::string& quantity, const std::string& where,
                      double distance, double limit, double epsilon) {
  // NaN needs its own test, since NaN > limit is false and would pass.
  if (std::isnan(distance) || distance > limit) return false;
  if (distance > epsilon) record_drift(report, quantity, distance, where, 1);
  return true;
}

double value_distance(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan && b_nan) return 0;
  if (a_nan || b_nan) return INFINITY;
  // Without this, two equal infinities would subtract to NaN.
  if (a == b) return 0;
  return std::fabs(a - b);
}

std::string format_value(double x) {
  if (x == 0) x = 0;  // negative zero prints as 0
  char text[64];
  std::snprintf(text, sizeof text, "%.5g", x);
  return text;
}

std::string format_vector(const Vec3& v) {
  return "("s + format_value(v[0]) + " " + format_value(v[1]) + " " + format_value(v[2]) + ")";
}

Vec3 fixed_vector(const std::array<int32_t, 3>& fixed) {
  return {fixed_to_metres(fixed[0]), fixed_to_metres(fixed[1]), fixed_to_metres(fixed[2])};
}

}  // namespace t3di
