// Checking a text-described clip and building its stored form.

#include <cmath>

#include "anim/clip.h"

namespace t3di {

namespace {

// Text axes (a, b, c) are stored as (b, c, a).
ClipVector to_file_axes(const SourceVector& v) {
  // The root's pivot, event velocities and translations pass through here, so (1, 2, 3) in the
  // text is stored as (2, 3, 1).
  return {static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[0])};
}

// Reorders the components as to_file_axes does for vectors and leaves w last. Both a bone's stored
// bind and the parent frame in bone_position come from here, so they follow one convention.
std::array<float, 9> source_bind(const SourceQuaternion& key) {
  return bind_matrix(key[1], key[2], key[0], key[3]);
}

std::string bone_prefix(size_t index) { return "bone " + std::to_string(index); }

// The length may be off by up to 0.001, which leaves room for rounded decimals: 1.0005 passes,
// while an all-zero key fails, as does one with a NaN or infinite component.
bool is_unit(const SourceQuaternion& q) {
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  return !std::isnan(length) && std::fabs(length - 1.0) <= 0.001;
}

// The checks of one bone; an empty result when it passes.
std::string check_bone(const SourceClip& source, size_t i) {
  const SourceBone& bone = source.bones[i];
  // Widened before adding 1, so the largest 32-bit frame count does not wrap to 0 slots.
  const uint64_t slots = uint64_t(source.frames) + 1;
  const std::string prefix = bone_prefix(i);
  if (bone.name.size() > 31) return prefix + " name is over 31 characters";
  if (i == 0 && bone.parent >= 0) return "bone 0 carries a parent";
  // Bone 0 is the only root, and every other bone comes after its parent. That rules out cycles
  // and self-parenting, and keeps each parent index inside the bone array.
  if (i > 0 && (bone.parent < 0 || uint64_t(bone.parent) >= i)) return prefix + " parent is not a lower index";
  if (bone.keys.empty()) return prefix + " holds no key";
  if (!bone.durations.empty()) {
    if (bone.durations.size() != bone.keys.size()) return prefix + " duration count is not its key count";
    for (uint16_t duration : bone.durations)
      if (duration == 0) return prefix + " holds a zero duration";
  } else if (bone.keys.size() != slots) {
    return prefix + " holds " + std::to_string(bone.keys.size()) + " keys, not " + std::to_string(slots) +
           ", and no key duration table";
  }
  for (const SourceQuaternion& key : bone.keys)
    if (!is_unit(key)) return prefix + " holds a key that is not a unit quaternion";
  // convert_clip reads one translation per slot without a bounds check whenever the flag is set,
  // so the count is settled here.
  if (source.flags & kClipFlagTranslations) {
    if (bone.translations.size() != slots)
      return prefix + " holds " + std::to_string(bone.translations.size()) + " translations, not " +
             std::to_string(slots);
  } else if (!bone.translations.empty()) {
    return prefix + " holds translations the clip's flags do not carry";
  }
  return {};
}

std::string check_source(const SourceClip& source) {
  if (source.bones.empty()) return "a clip holds no bones";
  if (source.frames == 0) return "a clip holds no frames";
  // The cast turns a negative version into a huge number (-1 becomes 4294967295), so one
  // comparison rejects both ends of the range.
  if (static_cast<uint32_t>(source.version) > 1) return "a clip's version is 0 or 1";
  for (size_t i = 0; i < source.bones.size(); ++i) {
    std::string message = check_bone(source, i);
    if (!message.empty()) return message;
  }
  const uint64_t slots = uint64_t(source.frames) + 1;
  if (!source.events.empty() && source.events.size() != slots)
    return "a clip holds " + std::to_string(source.events.size()) + " events, not " + std::to_string(slots);
  if (source.version == 0)
    for (const SourceEvent& event : source.events)
      if (event.trigger != 0) return "a version 0 clip's event carries no trigger word";
  return {};
}

// The bone's position relative to its parent: the `bonepos` numbers when
// given, the root's pivot, or the pivot offset from the parent's pivot turned
// into the parent's bind frame.
ClipVector bone_position(const SourceClip& source, const SourceClip* rig, size_t i) {
  const SourceBone& bone = source.bones[i];
  if (bone.has_position)
    return {static_cast<float>(bone.position[0]), static_cast<float>(bone.position[1]),
            static_cast<float>(bone.position[2])};
  if (bone.parent < 0 || size_t(bone.parent) >= i) return to_file_axes(bone.pivot);
  const size_t parent = size_t(bone.parent);
  const SourceBone& parent_bone = source.bones[parent];
  const SourceVector d = {bone.pivot[0] - parent_bone.pivot[0], bone.pivot[1] - parent_bone.pivot[1],
                          bone.pivot[2] - parent_bone.pivot[2]};
  // The offset is put into file axes before rotating, because the bind matrix is in file axes too.
  const double offset[3] = {d[1], d[2], d[0]};
  // The rig's bone is matched by index, not by name. With no rig, no bone at that index or no keys
  // on it, the clip's own first key for the parent is used.
  const SourceQuaternion* parent_key = &parent_bone.keys[0];
  if (rig != nullptr && parent < rig->bones.size() && !rig->bones[parent].keys.empty())
    parent_key = &rig->bones[parent].keys[0];
  const std::array<float, 9> m = source_bind(*parent_key);
  ClipVector position;
  // The matrix is stored column by column, so taking three consecutive entries per result
  // multiplies by the transpose, which undoes the parent's rotation. For a parent turned 90
  // degrees about file z, the matrix is about (0, 1, 0, -1, 0, 0, 0, 0, 1), and an offset of (1,
  // 0, 0) becomes (0, -1, 0).
  for (int r = 0; r < 3; ++r)
    position[r] = static_cast<float>(double(m[3 * r]) * offset[0] + double(m[3 * r + 1]) * offset[1] +
                                     double(m[3 * r + 2]) * offset[2]);
  return position;
}

}  // namespace

std::array<float, 9> bind_matrix(double qx, double qy, double qz, double qw) {
  // convert_clip stores its keys as floats, so rounding first builds the matrix from the very
  // values kept as the bone's first key.
  const double x = static_cast<float>(qx), y = static_cast<float>(qy);
  const double z = static_cast<float>(qz), w = static_cast<float>(qw);
  const double entries[9] = {
      1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
      2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
      2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y),
  };
  std::array<float, 9> m;
  for (int i = 0; i < 9; ++i) m[i] = static_cast<float>(entries[i]);
  return m;
}

bool convert_clip(const SourceClip& source, const SourceClip* rig, Clip& clip, std::string& message) {
  free_clip(clip);
  // Every bone is checked before anything is built. The code below relies on that when it takes
  // keys[0], parent indices and translations without testing them, and a rejected source leaves
  // the clip cleared.
  message = check_source(source);
  if (!message.empty()) return false;

  const size_t n = source.bones.size();
  const uint64_t slots = uint64_t(source.frames) + 1;
  clip.version = static_cast<uint32_t>(source.version);
  clip.header_word = 80;
  clip.fps = source.fps;
  clip.frames = source.frames;
  clip.flags = source.flags;
  clip.bone_count = static_cast<uint32_t>(n);
  clip.bones.resize(n);
  clip.channels.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const SourceBone& from = source.bones[i];
    ClipBone& bone = clip.bones[i];
    // The stored name is a C string of at most 32 bytes.
    bone.name = from.name.substr(0, from.name.find('\0')).substr(0, kClipBoneNameSize);
    // Only the parent index is set; the child count and the record offsets keep their zeros.
    bone.parent = from.parent;
    bone.length = static_cast<float>(from.length);
    bone.bind = source_bind(from.keys[0]);
    bone.position = bone_position(source, rig, i);

    KeyChannel& channel = clip.channels[i];
    channel.key_count = static_cast<uint32_t>(from.keys.size());
    // A missing table is written out as a 1 for each key, so the built channel has one duration
    // per key either way.
    channel.durations = from.durations.empty() ? std::vector<uint16_t>(from.keys.size(), 1) : from.durations;
    channel.keys.reserve(from.keys.size());
    for (const SourceQuaternion& key : from.keys)
      channel.keys.push_back({static_cast<float>(key[1]), static_cast<float>(key[2]), static_cast<float>(key[0]),
                              static_cast<float>(key[3])});
  }

  for (const SourceEvent& from : source.events) {
    ClipEvent event;
    event.velocity = to_file_axes(from.velocity);
    event.bottom = static_cast<float>(from.bottom);
    event.top = static_cast<float>(from.top);
    event.trigger = from.trigger;
    clip.events.push_back(event);
  }
  clip.event_count = clip.events.size();

  if (source.flags & kClipFlagTranslations) {
    // Frame-major order: with 5 bones, bone 2 at frame 3 lands at 3 * 5 + 2 = 17. The array holds
    // each slot once, without the repeated last frame that ends the file's table.
    clip.translations.resize(n * slots);
    for (size_t i = 0; i < n; ++i)
      for (uint64_t f = 0; f < slots; ++f) clip.translations[f * n + i] = to_file_axes(source.bones[i].translations[f]);
    clip.translation_count = clip.translations.size();
  }
  return true;
}

}  // namespace t3di
