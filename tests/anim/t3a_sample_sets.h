// Varied t3a clip sets generated from a seed: random hierarchies, pivots
// near and far from their parents, rotated binds, sparse keys with
// durations, translations, events of both versions, `bonepos` lines, and
// tables whose clips bind to a rig. Every set builds.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace t3di::test {

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}

  uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // 0 to n - 1.
  uint32_t below(uint32_t n) { return next() % n; }
  bool chance(uint32_t one_in) { return below(one_in) == 0; }
  double real(double lo, double hi) { return lo + (hi - lo) * (next() / 2147483648.0); }

 private:
  uint64_t state_;
};

inline std::string sample_number(double x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// A unit quaternion written with nine digits.
inline std::string sample_key(SampleRandom& random) {
  double q[4];
  double length = 0;
  do {
    length = 0;
    for (double& c : q) {
      c = random.real(-1, 1);
      length += c * c;
    }
  } while (length < 0.01);
  length = std::sqrt(length);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%.9g %.9g %.9g %.9g", q[0] / length, q[1] / length, q[2] / length,
                q[3] / length);
  return buffer;
}

inline std::string sample_triple(SampleRandom& random, double scale) {
  std::string text = sample_number(random.real(-scale, scale));
  text += ' ';
  text += sample_number(random.real(-scale, scale));
  text += ' ';
  text += sample_number(random.real(-scale, scale));
  return text;
}

inline std::string sample_clip(SampleRandom& random, const std::string& name, uint32_t bone_count) {
  const uint32_t frames = 1 + random.below(5);
  const uint32_t version = random.chance(3) ? 0 : 1;
  const uint32_t flag_choices[] = {0, 1, 2, 3, 8, 0x13};
  const uint32_t flags = flag_choices[random.below(6)];
  std::string text = "clip " + name + "\n";
  if (version != 1 || random.chance(2)) text += "version " + std::to_string(version) + "\n";
  text += "fps " + std::to_string(random.below(61)) + "\nflags " + std::to_string(flags) + "\n";
  text += "frames " + std::to_string(frames) + "\n";
  for (uint32_t i = 0; i < bone_count; ++i) {
    const int parent = i == 0 ? -1 : static_cast<int>(random.below(i));
    // Some bones lie far from the origin, so that short offsets lose bits.
    const double scale = random.chance(4) ? 1e6 : 2;
    text += "bone ";
    text += std::to_string(parent);
    text += ' ';
    text += sample_triple(random, scale);
    text += ' ';
    text += sample_number(random.real(0, 3));
    text += " b";
    text += std::to_string(i);
    if (random.chance(5)) text += "_long_name_here";
    text += '\n';
    if (random.chance(6)) {
      text += "bonepos ";
      text += sample_triple(random, 1);
      text += '\n';
    }
    const uint32_t style = random.below(3);  // 0: every slot, 1: every slot for one frame each, 2: sparse
    const uint32_t keys = style == 2 ? 1 + random.below(frames + 3) : frames + 1;
    for (uint32_t k = 0; k < keys; ++k) {
      text += " k ";
      text += sample_key(random);
      if (style == 1) text += " 1";
      if (style == 2) {
        text += ' ';
        text += std::to_string(1 + random.below(4));
      }
      text += '\n';
    }
    for (uint32_t f = 0; (flags & 2) && f <= frames; ++f) {
      text += " tr ";
      text += sample_triple(random, 0.5);
      text += '\n';
    }
  }
  const bool events = random.chance(2);
  for (uint32_t f = 0; events && f <= frames; ++f) {
    const uint32_t trigger = version == 0 ? 0 : (random.chance(2) ? 1u << random.below(11) : 0);
    text += "event ";
    text += sample_triple(random, 3);
    text += ' ';
    text += std::to_string(trigger);
    text += ' ';
    text += sample_number(random.real(-1, 1));
    text += ' ';
    text += sample_number(random.real(1, 2));
    text += '\n';
  }
  return text;
}

// A table of a rig and up to four more clips; their bone counts differ from
// the rig's, so some parents take their bind from the rig and some from the
// clip itself.
inline std::string sample_table_set(uint64_t seed) {
  SampleRandom random(seed);
  const uint32_t others = random.below(5);
  std::string text = "t3a 1\nadm sample.adm\nrow anim_reset rig\n";
  std::string clips = sample_clip(random, "rig", 1 + random.below(6));
  std::string idle_row = "row anim_idle";
  for (uint32_t c = 0; c < others; ++c) {
    const std::string name = "clip" + std::to_string(c);
    clips += sample_clip(random, name, 1 + random.below(7));
    idle_row += ' ';
    idle_row += name;
    if (random.chance(2)) idle_row += ".bad";
  }
  if (others != 0) text += idle_row + "\n";
  return text + clips;
}

// One clip and no row, for a .bad output.
inline std::string sample_single_clip_set(uint64_t seed) {
  SampleRandom random(seed);
  std::string text = "t3a 1\n";
  text += sample_clip(random, "single", 1 + random.below(6));
  return text;
}

}  // namespace t3di::test
