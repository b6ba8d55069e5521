// One glTF animation sampler read for evaluation, and its value at any time.
//
// A sampler's times must be finite and strictly increasing, and its output
// must hold one value per time (three per time for CUBICSPLINE: in-tangent,
// value, out-tangent). Evaluation follows glTF: before the first time the
// first value, after the last the last; STEP holds a value until the next
// time; LINEAR mixes the two values around the time, rotations by spherical
// interpolation the shorter way round; CUBICSPLINE is the Hermite spline of
// the values and tangents (tangents scaled by the time step). Rotations come
// out unit length. Work is O(1) a call when times are asked in order.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace t3di {

enum class Interpolation { kLinear, kStep, kCubicSpline };

struct SamplerTrack {
  Interpolation interpolation = Interpolation::kLinear;
  size_t components = 4;      // 4 for rotations (x, y, z, w), 3 for translations
  std::vector<float> times;   // strictly increasing, finite
  std::vector<float> values;  // components per element, elements per time as above
  size_t cursor = 0;          // the key at or before the last time asked
};

using TrackValue = std::array<double, 4>;

// Reads the sampler; false with `reason` (a phrase such as "its times do not
// increase") when it cannot drive a channel.
bool read_sampler_track(const tinygltf::Model& gltf, const tinygltf::AnimationSampler& sampler, size_t components,
                        SamplerTrack& track, std::string& reason);

// The track's value at time t (components beyond the track's are 0); a key
// whose time lies within `snap` of t gives its value as stored.
TrackValue evaluate_track(SamplerTrack& track, double t, double snap = 0);

// Spherical interpolation of unit quaternions the shorter way round, unit
// length; u in 0..1.
TrackValue slerp(const TrackValue& a, const TrackValue& b, double u);

}  // namespace t3di
