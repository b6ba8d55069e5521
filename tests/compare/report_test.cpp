// The report's accounting, the tolerance rule and the number formats.
#include <gtest/gtest.h>

#include <cmath>

#include "compare/compare_report.h"

namespace t3di::test {
namespace {

// Checks the rules the other comparisons rest on: how drift entries merge under one name, when a
// distance passes, drifts or fails, and how numbers and vectors are measured, converted and
// printed.
TEST(CompareReport, DriftKeepsTheFirstOfEqualWorstsAndAddsCounts) {
  CompareReport report;
  record_drift(&report, "q (m)", 0.5, "first", 1);
  record_drift(&report, "q (m)", 0.5, "second", 3);
  record_drift(&report, "q (m)", 0.25, "third", 1);
  const DriftEntry& entry = report.drift.at("q (m)");
  EXPECT_EQ(entry.count, 5u);
  EXPECT_EQ(entry.worst, 0.5);
  EXPECT_EQ(entry.where, "first");
  record_drift(&report, "q (m)", 0.75, "fourth", 1);
  EXPECT_EQ(report.drift.at("q (m)").where, "fourth");
}

TEST(CompareReport, ToleranceRuleAtItsEdges) {
  struct Case {
    double distance;
    bool within;
    bool drifts;
  };
  const Case cases[] = {
      {0.5, true, false},   // equal to the epsilon: neither
      {0.75, true, true},   // between: drift
      {1.0, true, true},    // equal to the limit: still drift
      {1.5, false, false},  // above the limit: differs
      {NAN, false, false},
      {INFINITY, false, false},
  };
  for (const Case& c : cases) {
    CompareReport report;
    // The limit is 1.0 and the epsilon 0.5; NaN fails like a distance above the limit.
    EXPECT_EQ(within_tolerance(&report, "q", "here", c.distance, 1.0, 0.5), c.within) << c.distance;
    EXPECT_EQ(report.drift.count("q"), c.drifts ? 1u : 0u) << c.distance;
    // A failed check writes no difference itself; wording that line is left to the caller.
    EXPECT_TRUE(report.differences.empty());
  }
}

TEST(CompareReport, ValueDistanceIsNeverNaN) {
  EXPECT_EQ(value_distance(1.0, -2.5), 3.5);
  EXPECT_EQ(value_distance(NAN, NAN), 0);
  EXPECT_EQ(value_distance(NAN, 1.0), INFINITY);
  EXPECT_EQ(value_distance(0.0, NAN), INFINITY);
  // Plain subtraction would give NaN here, so equal infinities need their own answer.
  EXPECT_EQ(value_distance(INFINITY, INFINITY), 0);
  EXPECT_EQ(value_distance(INFINITY, -INFINITY), INFINITY);
}

TEST(CompareReport, NumberFormats) {
  EXPECT_EQ(format_value(-0.0), "0");
  EXPECT_EQ(format_value(0.0), "0");
  EXPECT_EQ(format_value(1.0 / 3), "0.33333");
  EXPECT_EQ(format_value(1.5258789e-05), "1.5259e-05");
  EXPECT_EQ(format_value(123456789.0), "1.2346e+08");
  EXPECT_EQ(format_vector({1, -0.0, -2.5}), "(1 0 -2.5)");
  // Mission axes are (z, -x, y) of the model's.
  EXPECT_EQ(mission_vector({1, 2, 3}), (Vec3{3, -1, 2}));
  // 16.16 fixed point: 0x18000 / 65536 = 1.5.
  EXPECT_EQ(fixed_vector({0x18000, -0x8000, 1}), (Vec3{1.5, -0.5, 1.0 / 65536}));
}

}  // namespace
}  // namespace t3di::test
