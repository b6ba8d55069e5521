// `anim compare`.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "anim/anim_commands.h"
#include "anim/anim_compare.h"
#include "cli/console.h"

namespace t3di {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// For short texts only: anything past 63 characters is cut off. The longest use, a trigger pair
// with eight hex digits each, takes 34. The attribute lets the compiler check the arguments
// against the format.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string format_text(const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// "%f" of a value, as the messages print angles and distances.
std::string decimal(double value) {
  char buffer[400];  // "%f" of the largest double needs 316 characters
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

// Once the list holds 40 entries, further texts are dropped. The worst rotation and vector are
// recorded separately, so they still cover everything compared after that point.
void add_difference(AnimCompareReport& report, std::string text) {
  if (report.differences.size() < kAnimCompareMaxDifferences) report.differences.push_back(std::move(text));
}

// True when the value exceeds the tolerance and must be reported. A NaN compares false with
// everything, so it needs its own test to count as a difference; a value equal to the threshold is
// still accepted.
bool passes(double value, double threshold) { return std::isnan(value) || value > threshold; }

double degrees(double radians) { return radians * 180.0 / kPi; }

// Records an angle; the place is built only when it becomes the worst.
template <typename Place>
void record_rotation(AnimCompareReport& report, double angle, const Place& place) {
  // The comparison is strict, so angles of 0 leave the place empty and the summary then names
  // none. A NaN is stored as infinity, which no later finite angle can displace; another NaN does
  // replace the place.
  if (angle > report.worst_rotation || std::isnan(angle)) {
    report.worst_rotation = std::isnan(angle) ? kInfinity : angle;
    report.worst_rotation_at = place();
  }
}

// Works as record_rotation does, but keeps no place.
void record_vector(AnimCompareReport& report, double distance) {
  if (distance > report.worst_vector || std::isnan(distance))
    report.worst_vector = std::isnan(distance) ? kInfinity : distance;
}

// Values of the same bits are 0 apart, infinities and NaNs included (the
// subtraction would give a NaN).
double difference(float a, float b) {
  if (std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b)) return 0;
  const double d = std::fabs(double(a) - double(b));
  // A NaN arises here when just one side is a NaN, or when two NaNs differ in their bits. It
  // becomes infinity because vector_distance picks its maximum with a plain comparison, which
  // would skip a NaN.
  return std::isnan(d) ? kInfinity : d;
}

// The distance is the largest difference along one axis, not the straight-line length. Offsets of
// 0.0009 on two axes give 0.0009 and stay within the 0.001 tolerance, although the length is about
// 0.0013.
double vector_distance(const ClipVector& a, const ClipVector& b) {
  double worst = 0;
  for (int c = 0; c < 3; ++c) {
    const double d = difference(a[c], b[c]);
    if (d > worst) worst = d;
  }
  return worst;
}

// The quaternion of a bind matrix stored column by column (trace method).
ClipQuaternion bind_quaternion(const std::array<float, 9>& m) {
  // r[row][column] = m[column * 3 + row]
  auto r = [&m](int row, int column) { return double(m[column * 3 + row]); };
  // Each branch divides by a value built from the largest of w, x, y and z, which keeps s well
  // away from zero for a rotation matrix. The identity has trace 3, so s is 4 and w is 1. A half
  // turn about x has the diagonal 1, -1, -1 and trace -1, so the second branch is taken: s is 4, x
  // is 1 and w is 0.
  const double trace = r(0, 0) + r(1, 1) + r(2, 2);
  double x, y, z, w;
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2;
    w = s / 4;
    x = (r(2, 1) - r(1, 2)) / s;
    y = (r(0, 2) - r(2, 0)) / s;
    z = (r(1, 0) - r(0, 1)) / s;
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    const double s = std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2)) * 2;
    w = (r(2, 1) - r(1, 2)) / s;
    x = s / 4;
    y = (r(0, 1) + r(1, 0)) / s;
    z = (r(0, 2) + r(2, 0)) / s;
  } else if (r(1, 1) > r(2, 2)) {
    const double s = std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2)) * 2;
    w = (r(0, 2) - r(2, 0)) / s;
    x = (r(0, 1) + r(1, 0)) / s;
    y = s / 4;
    z = (r(1, 2) + r(2, 1)) / s;
  } else {
    const double s = std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1)) * 2;
    w = (r(1, 0) - r(0, 1)) / s;
    x = (r(0, 2) + r(2, 0)) / s;
    y = (r(1, 2) + r(2, 1)) / s;
    z = s / 4;
  }
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

// An empty duration list stands for a duration of one on every key, so a clip that spells out its
// ones compares equal to one that leaves them out. Otherwise k must be a valid index.
uint32_t duration_of(const KeyChannel& channel, size_t k) {
  return channel.durations.empty() ? 1 : channel.durations[k];
}

// A channel without stored keys reads as the identity rotation at every k, so it compares equal to
// a channel that stores identity keys.
ClipQuaternion key_of(const KeyChannel& channel, size_t k) {
  return channel.keys.empty() ? ClipQuaternion{0, 0, 0, 1} : channel.keys[k];
}

// Replaces the first five characters, whatever they are, with "anim_" and lowers the ASCII letters
// of the rest, so "ANIM_Walk" and "anim_walk" share a slot. A key of five characters or fewer
// gives the empty slot.
std::string slot_of(const std::string& key) {
  if (key.size() <= 5) return {};
  std::string slot = "anim_";
  for (size_t i = 5; i < key.size(); ++i) {
    const char c = key[i];
    slot += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return slot;
}

// The caller has already found the bone counts equal, so index i is used for the bones and
// channels of both clips.
void compare_bone(const Clip& expected, const Clip& actual, size_t i, const std::string& prefix,
                  AnimCompareReport& report) {
  const ClipBone& eb = expected.bones[i];
  const ClipBone& ab = actual.bones[i];
  const std::string b = prefix + " bone " + std::to_string(i);
  if (!equals_ignoring_case(eb.name, ab.name))
    add_difference(report, b + ": named '" + eb.name + "' vs '" + ab.name + "'");
  if (eb.parent != ab.parent)
    add_difference(report, b + ": parent " + std::to_string(eb.parent) + " vs " + std::to_string(ab.parent));

  // The binds are compared as rotations, not element by element, so the tolerance is an angle just
  // as it is for the keys.
  const double bind_angle = quaternion_angle(bind_quaternion(eb.bind), bind_quaternion(ab.bind));
  record_rotation(report, bind_angle, [&] { return b + " bind"; });
  if (passes(bind_angle, kAnimRotationThreshold))
    add_difference(report, b + ": the bind is " + decimal(degrees(bind_angle)) + " degrees apart");

  const KeyChannel& ec = expected.channels[i];
  const KeyChannel& ac = actual.channels[i];
  // With different key counts there is no sound pairing by index, so the keys are skipped. The
  // name, parent and bind of the bone have been compared by then.
  if (ec.key_count != ac.key_count) {
    add_difference(report, b + ": " + std::to_string(ec.key_count) + " keys vs " + std::to_string(ac.key_count));
    return;
  }
  for (uint32_t k = 0; k < ec.key_count; ++k) {
    const double angle = quaternion_angle(key_of(ec, k), key_of(ac, k));
    record_rotation(report, angle, [&] { return b + " key " + std::to_string(k); });
    if (passes(angle, kAnimRotationThreshold))
      add_difference(report, b + " key " + std::to_string(k) + ": " + decimal(degrees(angle)) + " degrees apart");
    const uint32_t ed = duration_of(ec, k), ad = duration_of(ac, k);
    if (ed != ad)
      add_difference(report, b + " key " + std::to_string(k) + ": duration " + std::to_string(ed) + " vs " +
                                 std::to_string(ad));
  }
}

// Events are paired by index, so an unequal count is reported once and ends the comparison instead
// of flagging every shifted event.
void compare_events(const Clip& expected, const Clip& actual, const std::string& prefix, AnimCompareReport& report) {
  if (expected.events.size() != actual.events.size()) {
    add_difference(report, prefix + ": " + std::to_string(expected.events.size()) + " events vs " +
                               std::to_string(actual.events.size()));
    return;
  }
  for (size_t e = 0; e < expected.events.size(); ++e) {
    const ClipEvent& ee = expected.events[e];
    const ClipEvent& ae = actual.events[e];
    const std::string place = prefix + " event " + std::to_string(e);
    const double velocity = vector_distance(ee.velocity, ae.velocity);
    record_vector(report, velocity);
    if (passes(velocity, kAnimVectorThreshold))
      add_difference(report, place + ": velocity is " + decimal(velocity) + " m apart");
    const double bottom = difference(ee.bottom, ae.bottom), top = difference(ee.top, ae.top);
    // The larger gap of the two ends speaks for the capsule, giving at most one message per event.
    // With the bottom 0.002 apart and the top 0.0005, 0.002 is reported. A plain comparison is
    // enough because difference never returns a NaN.
    const double capsule = bottom > top ? bottom : top;
    record_vector(report, capsule);
    if (passes(capsule, kAnimVectorThreshold))
      add_difference(report, place + ": the capsule is " + decimal(capsule) + " m apart");
    // Triggers are compared exactly, since no tolerance makes sense for a bit pattern.
    if (ee.trigger != ae.trigger)
      add_difference(report, place + format_text(": trigger 0x%x vs 0x%x", ee.trigger, ae.trigger));
  }
}

// Returns the first clip of that name, or null. The pointer leads into the set, so it is valid
// only until the set is cleared or its clip list changes.
const LoadedClip* find_clip(const ClipSet& set, const std::string& name) {
  for (const LoadedClip& clip : set.clips)
    if (equals_ignoring_case(clip.name, name)) return &clip;
  return nullptr;
}

void pair_clips(const ClipSet& expected, const ClipSet& actual, AnimCompareReport& report) {
  // Two lone clips, neither loaded through a table, are compared directly even if their names
  // differ, which allows two differently named files to be checked against each other. In all
  // other cases the clips are matched by name.
  const bool by_name = !expected.table_name.empty() || !actual.table_name.empty() || expected.clips.size() != 1 ||
                       actual.clips.size() != 1;
  if (!by_name) {
    compare_clips(expected.clips[0], actual.clips[0], report);
    return;
  }
  for (const LoadedClip& clip : expected.clips) {
    if (const LoadedClip* counterpart = find_clip(actual, clip.name))
      compare_clips(clip, *counterpart, report);
    else
      add_difference(report, "clip '" + clip.name + "' is missing");
  }
  // The first pass finds clips that the actual set lacks; this second one finds those that only
  // the actual set holds. Shared clips were compared above and are not compared again.
  for (const LoadedClip& clip : actual.clips)
    if (find_clip(expected, clip.name) == nullptr) add_difference(report, "clip '" + clip.name + "' is unexpected");
}

}  // namespace

double quaternion_angle(const ClipQuaternion& q, const ClipQuaternion& r) {
  // Keys of the same bits are 0 degrees apart, also when they hold an
  // infinity, for which the formula below gives inf / inf.
  if (std::bit_cast<std::array<uint32_t, 4>>(q) == std::bit_cast<std::array<uint32_t, 4>>(r)) return 0;
  double qq = 0, rr = 0, dot = 0;
  for (int c = 0; c < 4; ++c) {
    qq += double(q[c]) * double(q[c]);
    rr += double(r[c]) * double(r[c]);
    dot += double(q[c]) * double(r[c]);
  }
  const double q_length = std::sqrt(qq), r_length = std::sqrt(rr);
  // A zero quaternion has no direction and would lead to a division by zero. Two of them count as
  // equal, and one against a nonzero quaternion counts as half a turn, the largest angle possible.
  if (q_length <= 0 || r_length <= 0) return q_length == r_length ? 0 : kPi;
  // sqrt(|q|^2 |r|^2) rather than |q| |r|: for equal or negated
  // quaternions this divides a value by itself, so t is exactly 1.
  double t = std::fabs(dot) / std::sqrt(qq * rr);
  // Rounding can push the ratio slightly above 1, where acos would return a NaN and report nearly
  // equal rotations as different.
  if (t > 1) t = 1;  // a NaN stays a NaN, and so a difference
  // The dot product gives the cosine of half the angle, hence the factor 2. The identity against a
  // quarter turn has a dot of about 0.7071, acos gives pi/4, and the result is pi/2. The absolute
  // value above makes q and -q, which are the same rotation, 0 apart.
  return 2 * std::acos(t);
}

void compare_tables(const ClipSet& expected, const ClipSet& actual, AnimCompareReport& report) {
  const size_t expected_rows = expected.rows.size(), actual_rows = actual.rows.size();
  if (expected_rows != actual_rows)
    add_difference(report, "the table holds " + std::to_string(expected_rows) + " rows vs " +
                               std::to_string(actual_rows));
  // Rows are paired by position, so the order matters and one inserted row shows up as a mismatch
  // in the rows after it. When the counts differ, the shared leading part is still compared.
  const size_t common = expected_rows < actual_rows ? expected_rows : actual_rows;
  for (size_t i = 0; i < common; ++i) {
    const TableRow& e = expected.rows[i];
    const TableRow& a = actual.rows[i];
    if (slot_of(e.key) != slot_of(a.key)) {
      add_difference(report, "row " + std::to_string(i) + ": '" + e.key + "' vs '" + a.key + "'");
    } else if (e.variants.size() != a.variants.size()) {
      add_difference(report, "row '" + e.key + "': " + std::to_string(e.variants.size()) + " variants vs " +
                                 std::to_string(a.variants.size()));
    } else {
      // Variants are compared in order, ignoring case and a .bad suffix, so "Walk.bad" matches
      // "walk".
      for (size_t j = 0; j < e.variants.size(); ++j)
        if (!equals_ignoring_case(strip_bad_suffix(e.variants[j]), strip_bad_suffix(a.variants[j])))
          add_difference(report, "row '" + e.key + "' variant " + std::to_string(j) + ": '" + e.variants[j] +
                                     "' vs '" + a.variants[j] + "'");
    }
  }
}

void compare_clips(const LoadedClip& expected_clip, const LoadedClip& actual_clip, AnimCompareReport& report) {
  const Clip& e = expected_clip.clip;
  const Clip& a = actual_clip.clip;
  const std::string p = "clip '" + expected_clip.name + "'";
  if (e.version != a.version)
    add_difference(report, p + ": version " + std::to_string(e.version) + " vs " + std::to_string(a.version));
  if (e.fps != a.fps) add_difference(report, p + ": fps " + std::to_string(e.fps) + " vs " + std::to_string(a.fps));
  if (e.frames != a.frames)
    add_difference(report, p + ": frames " + std::to_string(e.frames) + " vs " + std::to_string(a.frames));
  if (e.flags != a.flags) add_difference(report, p + format_text(": flags 0x%x vs 0x%x", e.flags, a.flags));
  // Without equal bone counts the bones cannot be paired, so the comparison of this clip ends
  // here, leaving out its translations and events as well.
  if (e.bone_count != a.bone_count) {
    add_difference(report, p + ": " + std::to_string(e.bone_count) + " bones vs " + std::to_string(a.bone_count));
    return;
  }
  for (size_t i = 0; i < e.bones.size(); ++i) compare_bone(e, a, i, p, report);

  // A differing translation count skips only the translations; the events are still compared
  // below.
  if (e.translations.size() != a.translations.size()) {
    add_difference(report, p + ": " + std::to_string(e.translations.size()) + " translations vs " +
                               std::to_string(a.translations.size()));
  } else {
    for (size_t t = 0; t < e.translations.size(); ++t) {
      const double distance = vector_distance(e.translations[t], a.translations[t]);
      record_vector(report, distance);
      if (passes(distance, kAnimVectorThreshold))
        add_difference(report, p + ": translation " + std::to_string(t) + " is " + decimal(distance) + " m apart");
    }
  }
  compare_events(e, a, p, report);
}

// The exit code is 0 only when no difference was found. A set that fails to load and a real
// difference both give 1, and the former puts its message on standard error.
int run_anim_compare(const std::string& expected_path, const std::string& actual_path) {
  ClipSet expected, actual;
  std::string message;
  if (!load_clip_set(expected_path, expected, message)) {
    print_to(stderr, "tessarin-3di: %s\n", message.c_str());
    return 1;
  }
  if (!load_clip_set(actual_path, actual, message)) {
    print_to(stderr, "tessarin-3di: %s\n", message.c_str());
    // The first set is already loaded at this point and must be released on this early way out.
    clear_clip_set(expected);
    return 1;
  }

  AnimCompareReport report;
  compare_tables(expected, actual, report);
  // A clip that a table names but that could not be loaded counts as a difference, even when both
  // sides lack the same one, because its animation was never compared.
  for (const MissingClip& missing : expected.missing)
    add_difference(report, "expected table names '" + missing.name + "': " + missing.reason);
  for (const MissingClip& missing : actual.missing)
    add_difference(report, "actual table names '" + missing.name + "': " + missing.reason);
  pair_clips(expected, actual, report);

  print_to(stdout, "%zu rows, %zu clips: worst rotation %g degrees%s, worst vector %g m\n", expected.rows.size(),
           expected.clips.size(), degrees(report.worst_rotation),
           report.worst_rotation_at.empty() ? "" : (" at " + report.worst_rotation_at).c_str(), report.worst_vector);
  // The report owns copies of its texts, so the sets can be released before the differences are
  // printed.
  clear_clip_set(expected);
  clear_clip_set(actual);
  if (report.differences.empty()) {
    print_to(stdout, "the same animation\n");
    return 0;
  }
  for (const std::string& text : report.differences) print_to(stdout, "differs: %s\n", text.c_str());
  // The list stops growing at 40, so the printed count never exceeds that, and the suffix appears
  // as soon as the list is full.
  print_to(stdout, "%zu differences%s\n", report.differences.size(),
           report.differences.size() >= kAnimCompareMaxDifferences ? " (the first 40)" : "");
  return 1;
}

}  // namespace t3di
