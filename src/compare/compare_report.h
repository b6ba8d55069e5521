// The findings of one model comparison, the tolerance rule every numeric
// check follows, and the number formats of the comparison's messages.
//
// A comparison finds three kinds of things:
//  - differences: one text line each, in the order found;
//  - drift: values off by more than a tiny epsilon but within their limit,
//    counted per quantity with the worst value and where it occurred;
//  - malformed findings: a model whose tables refer outside themselves.
// Every message names the expected value first and the actual value second,
// joined by " vs ". Comparison functions only append to the report.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace t3di {

using Vec3 = std::array<double, 3>;

struct DriftEntry {
  uint32_t count = 0;  // drifted values recorded for the quantity
  double worst = 0;    // the largest drift recorded
  std::string where;   // label of the element of the worst drift
};

struct CompareReport {
  std::vector<std::string> differences;
  // Keyed by quantity name, which carries its unit, e.g. "GHDR radius (m)";
  // ordered byte-wise.
  std::map<std::string, DriftEntry> drift;
  std::vector<std::string> malformed;
  // Limits of the comparison itself, for standard error; not differences.
  std::vector<std::string> notes;
};

void add_difference(CompareReport* report, std::string text);
void add_malformed(CompareReport* report, std::string text);

// Adds `count` values to the quantity's entry (created with count 0 when
// absent). The worst value and its label are replaced when the entry was
// empty or `value` is strictly greater, so the first of equal worsts stays.
void record_drift(CompareReport* report, const std::string& quantity, double value,
                  const std::string& where, uint32_t count);

// The tolerance rule. A distance above `limit`, or NaN, differs: returns
// false and the caller adds a difference line. Otherwise a distance above
// `epsilon` is recorded as one drift value. A distance equal to the limit is
// within tolerance; one equal to the epsilon is not drift.
bool within_tolerance(CompareReport* report, const std::string& quantity, const std::string& where,
                      double distance, double limit, double epsilon);

// |a - b|; 0 when both are NaN or the values are equal (so two equal
// infinities are 0 apart), +infinity when exactly one is NaN. Never NaN.
double value_distance(double a, double b);

// "%.5g", with a zero of either sign printed as "0".
std::string format_value(double x);

// "(x y z)", each component by format_value.
std::string format_vector(const Vec3& v);

// A stored model-frame vector in the mission frame: (z, -x, y).
inline Vec3 mission_vector(const std::array<float, 3>& m) {
  return {static_cast<double>(m[2]), -static_cast<double>(m[0]), static_cast<double>(m[1])};
}

// A 16.16 fixed-point triple in metres.
Vec3 fixed_vector(const std::array<int32_t, 3>& fixed);

// 16.16 fixed point in metres.
inline double fixed_to_metres(int32_t fixed) { return static_cast<double>(fixed) / 65536.0; }

// Limits that recur: a few quanta of the 16.16 format, and the drift epsilon
// below one quantum.
inline constexpr double kFixedLimit257 = 257.0 / 65536.0;  // 0.0039215087890625
inline constexpr double kFixedLimit513 = 513.0 / 65536.0;  // 0.0078277587890625
inline constexpr double kFixedEpsilon = 1.0 / 131072.0;    // 2^-17

}  // namespace t3di
