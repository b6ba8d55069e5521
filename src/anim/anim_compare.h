// `anim compare`: tells whether two tables (or two clips) carry the same
// animation, within tolerances chosen for float round trips.
#pragma once

#include <string>
#include <vector>

#include "anim/clip_set.h"

namespace t3di {

constexpr size_t kAnimCompareMaxDifferences = 40;
constexpr double kAnimRotationThreshold = 0.0008726646259971648;  // 0.05 degrees, in radians
constexpr double kAnimVectorThreshold = 0.001;                     // metres

struct AnimCompareReport {
  std::vector<std::string> differences;  // the first 40 found
  double worst_rotation = 0;             // radians; a NaN records as infinity
  std::string worst_rotation_at;         // empty until a rotation is recorded
  double worst_vector = 0;               // metres
};

// Compares the rows of two tables: count, slot of each key, variants.
void compare_tables(const ClipSet& expected, const ClipSet& actual, AnimCompareReport& report);

// Compares two clips field by field, as stored (file axes).
void compare_clips(const LoadedClip& expected, const LoadedClip& actual, AnimCompareReport& report);

// The rotation angle between two quaternions in radians, whatever their
// signs: 2 acos(|q.r| / (|q| |r|)). Quaternions of the same bits are 0
// apart, whatever they hold.
double quaternion_angle(const ClipQuaternion& q, const ClipQuaternion& r);

}  // namespace t3di
