/*
 * Reads a glTF animation sampler into flat float arrays and evaluates them at a given time.
 * read_sampler_track refuses data that would break evaluation, and evaluate_track relies on that
 * without checking again: at least one key, increasing times, a matching value count. Evaluation
 * finds a key through key_before, then returns its value or blends towards the next key with
 * hermite, slerp or a linear mix. key_before stores its result in the track's cursor, so
 * evaluation modifies the track and threads sharing one need a lock.
 */
#include "gltf/sampler_track.h"

#include <algorithm>
#include <cmath>

#include "gltf/gltf_input.h"

namespace t3di {
namespace {

double length4(const TrackValue& q) { return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]); }

// Falls back to the identity rotation when the length is zero, NaN or infinite; the negated test
// is what catches NaN.
TrackValue normalised(const TrackValue& q) {
  const double length = length4(q);
  if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0, 1};
  return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

// Element `element` of the output (for CUBICSPLINE, element 3k + 1 is the
// value of key k, 3k its in-tangent and 3k + 2 its out-tangent).
TrackValue element_at(const SamplerTrack& track, size_t element) {
  TrackValue out{};
  for (size_t c = 0; c < track.components; ++c) out[c] = track.values[element * track.components + c];
  return out;
}

size_t value_element(const SamplerTrack& track, size_t key) {
  return track.interpolation == Interpolation::kCubicSpline ? key * 3 + 1 : key;
}

// A rotation that is unit length within float precision is taken as
// stored, so that keys met exactly come back bit for bit.
TrackValue key_value(const SamplerTrack& track, size_t key) {
  const TrackValue v = element_at(track, value_element(track, key));
  return track.components == 4 && std::fabs(length4(v) - 1) > 1e-6 ? normalised(v) : v;
}

// Needs key k + 1 to exist, as it reads that key's in-tangent and value. At s = 0.5 the values
// weigh 0.5 each and the tangents 0.125 * step and -0.125 * step.
TrackValue hermite(const SamplerTrack& track, size_t k, double s, double step) {
  const TrackValue v0 = element_at(track, k * 3 + 1);
  const TrackValue out0 = element_at(track, k * 3 + 2);
  const TrackValue in1 = element_at(track, k * 3 + 3);
  const TrackValue v1 = element_at(track, k * 3 + 4);
  const double s2 = s * s, s3 = s2 * s;
  TrackValue p{};
  for (size_t c = 0; c < track.components; ++c)
    p[c] = (2 * s3 - 3 * s2 + 1) * v0[c] + (s3 - 2 * s2 + s) * step * out0[c] + (-2 * s3 + 3 * s2) * v1[c] +
           (s3 - s2) * step * in1[c];
  return track.components == 4 ? normalised(p) : p;
}

// The last key whose time is at or before t (0 when t precedes them all).
size_t key_before(SamplerTrack& track, double t) {
  const auto& times = track.times;
  // The search resumes from the last key found, so rising times only walk forward; a time before
  // that key takes the binary search. An empty track would wrap size() - 1.
  size_t k = std::min(track.cursor, times.size() - 1);
  if (static_cast<double>(times[k]) > t) {
    const auto after = std::upper_bound(times.begin(), times.end(), t,
                                        [](double value, float time) { return value < static_cast<double>(time); });
    // upper_bound gives the first key later than t, so the wanted key is one before it. With times
    // 0, 1, 2 and t = 1.5 it points at index 2 and k becomes 1.
    k = after == times.begin() ? 0 : static_cast<size_t>(after - times.begin()) - 1;
  }
  while (k + 1 < times.size() && static_cast<double>(times[k + 1]) <= t) ++k;
  track.cursor = k;
  return k;
}

}  // namespace

bool read_sampler_track(const tinygltf::Model& gltf, const tinygltf::AnimationSampler& sampler, size_t components,
                        SamplerTrack& track, std::string& reason) {
  // Clears keys and cursor from an earlier read. After a failure the track may be partly filled
  // and must not be evaluated. components may be at most 4, the size of a TrackValue.
  track = SamplerTrack{};
  track.components = components;
  if (sampler.interpolation == "STEP") {
    track.interpolation = Interpolation::kStep;
  } else if (sampler.interpolation == "CUBICSPLINE") {
    track.interpolation = Interpolation::kCubicSpline;
  } else if (sampler.interpolation != "LINEAR" && !sampler.interpolation.empty()) {
    reason = "its interpolation " + sampler.interpolation + " is not LINEAR, STEP or CUBICSPLINE";
    return false;
  }
  if (!read_float_accessor(gltf, sampler.input, 1, track.times) ||
      !read_float_accessor(gltf, sampler.output, static_cast<int>(components), track.values)) {
    reason = "its sampler's times or values do not read";
    return false;
  }
  if (track.times.empty()) {
    reason = "its sampler has no keys";
    return false;
  }
  for (size_t k = 0; k < track.times.size(); ++k) {
    // Equal times fail too, which keeps the time step that evaluate_track divides by above zero.
    if (!std::isfinite(track.times[k]) || (k > 0 && !(track.times[k] > track.times[k - 1]))) {
      reason = "its sampler's times are not increasing finite numbers";
      return false;
    }
  }
  const uint64_t per_key = track.interpolation == Interpolation::kCubicSpline ? 3 : 1;
  // Five CUBICSPLINE rotation keys need 5 * 3 * 4 = 60 floats.
  if (uint64_t{track.values.size()} != uint64_t{track.times.size()} * per_key * components) {
    reason = "its sampler's value count does not match its times";
    return false;
  }
  for (float v : track.values) {
    if (!std::isfinite(v)) {
      reason = "its sampler holds values that are not finite numbers";
      return false;
    }
  }
  if (components == 4) {
    // Only key values are tested; tangents are not rotations and may well be zero.
    for (size_t k = 0; k < track.times.size(); ++k) {
      if (!(length4(element_at(track, value_element(track, k))) > 1e-6)) {
        reason = "its sampler holds a rotation of length zero";
        return false;
      }
    }
  }
  return true;
}

TrackValue evaluate_track(SamplerTrack& track, double t, double snap) {
  // Looking up t + snap also finds a key just after t: with keys at 0 and 1, t = 0.9995 and snap =
  // 0.001 this gives key 1. If several keys lie in the window, the latest one wins.
  const size_t near = key_before(track, t + snap);
  if (std::fabs(t - static_cast<double>(track.times[near])) <= snap) return key_value(track, near);
  // The first lookup may have moved past t, so the key is searched again for t itself.
  const size_t k = key_before(track, t);
  const double first = track.times.front();
  if (t <= first) return key_value(track, 0);
  if (t == static_cast<double>(track.times[k]) || k + 1 >= track.times.size() ||
      track.interpolation == Interpolation::kStep)
    return key_value(track, k);
  const double t0 = track.times[k], t1 = track.times[k + 1];
  const double step = t1 - t0;
  const double u = std::clamp((t - t0) / step, 0.0, 1.0);
  if (track.interpolation == Interpolation::kCubicSpline) return hermite(track, k, u, step);
  const TrackValue a = key_value(track, k), b = key_value(track, k + 1);
  if (track.components == 4) return slerp(a, b, u);
  TrackValue out{};
  for (size_t c = 0; c < track.components; ++c) out[c] = a[c] + (b[c] - a[c]) * u;
  return out;
}

TrackValue slerp(const TrackValue& a, const TrackValue& b, double u) {
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // q and -q are the same rotation, so a negative dot product means the shorter way leads to -b.
  const double sign = dot < 0 ? -1 : 1;
  dot *= sign;
  double wa = 1 - u, wb = u;
  // Nearly equal rotations keep the linear weights, since sin(angle) approaches zero and rounding
  // could push dot above 1, where acos gives NaN. The final normalisation restores unit length.
  if (dot < 0.9999) {
    const double angle = std::acos(dot);
    const double s = std::sin(angle);
    wa = std::sin((1 - u) * angle) / s;
    wb = std::sin(u * angle) / s;
  }
  wb *= sign;
  return normalised({wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2], wa * a[3] + wb * b[3]});
}

}  // namespace t3di
