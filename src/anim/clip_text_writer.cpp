// Writing one loaded clip as t3a records.

#include <bit>
#include <charconv>
#include <cmath>

#include "anim/clip_text.h"
#include "text/name_field.h"
#include "text/number_format.h"

namespace t3di {

namespace {

// Writes a clip as its header words, then each bone with its keys and translations, then the
// events. Stored positions are relative to the parent's bind rotation, so absolute pivots are
// derived down the parent chain first. The build's arithmetic is then replayed on them, and a bone
// whose replayed position differs in any bit also gets its stored position written. Both steps
// must see the same rig, as each takes parent rotations from it. The writers index keys and
// parents unchecked, so lint_clip has to pass beforehand.
void append_uint(std::string& out, uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_int(std::string& out, int64_t value) {
  // The longest value, -9223372036854775808, has 20 characters, so the buffer suffices and the
  // error code needs no test.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// "0x%x".
void append_hex(std::string& out, uint32_t value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  out += "0x";
  out.append(buffer, result.ptr);
}

// A file triple (x, y, z) in text axes: z x y.
void append_text_triple(std::string& out, const ClipVector& v) {
  // (1, 2, 3) is written as 3 1 2, which the b c a order of storage turns back into 1 2 3.
  append_float(out, v[2]);
  out += ' ';
  append_float(out, v[0]);
  out += ' ';
  append_float(out, v[1]);
}

// A key's duration; a channel without a duration table lasts one frame a key.
uint32_t duration_of(const KeyChannel& channel, size_t k) {
  return k < channel.durations.size() ? channel.durations[k] : 1;
}

bool is_finite(const ClipVector& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

std::string bone_prefix(size_t index) { return "bone " + std::to_string(index); }

std::string lint_bone(const Clip& clip, size_t i) {
  const ClipBone& bone = clip.bones[i];
  const KeyChannel& channel = clip.channels[i];
  const std::string prefix = bone_prefix(i);
  if (bone.name.size() > 31) return prefix + "'s name fills all 32 bytes";
  if (bone.name.find('"') != std::string::npos) return prefix + "'s name holds a quote";
  // Bone 0 is exempt and counts as a root whatever its parent says. For the rest, a lower parent
  // index lets derive_pivots finish a parent's pivot before its children need it.
  if (i > 0 && (bone.parent < 0 || size_t(bone.parent) >= i)) return prefix + "'s parent is not a lower index";
  // Bind rotations come from keys[0], which parent_bind reads from the clip without a test.
  if (channel.keys.empty()) return prefix + " holds no key";
  for (size_t k = 0; k < channel.keys.size(); ++k) {
    const ClipQuaternion& q = channel.keys[k];
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    // A NaN fails every greater-than test, so without its own check it would pass the tolerance. A
    // length of 1.0005 is accepted and 1.002 refused.
    if (std::isnan(length) || std::fabs(length - 1.0) > 0.001)
      return prefix + " holds a key that is not a unit quaternion";
    if (!channel.durations.empty() && duration_of(channel, k) == 0) return prefix + " holds a zero duration";
  }
  // With frames 29, 30 keys need no table, as each fills one frame slot; 12 keys without one would
  // not say how long each lasts.
  if (channel.keys.size() != uint64_t(clip.frames) + 1 && channel.durations.empty())
    return prefix + " keys sparsely with no duration table";
  // The text has no spelling for nan or inf that `anim build` accepts.
  if (!std::isfinite(bone.length)) return prefix + "'s length is not a finite number";
  if (!is_finite(bone.position)) return prefix + "'s position is not a finite number";
  if (clip.flags & kClipFlagTranslations) {
    const size_t n = clip.bones.size();
    // Translations are stored frame by frame, one per bone: among 3 bones, bone 1 owns entries 1,
    // 4, 7 and so on.
    for (uint64_t index = i; index < clip.translations.size(); index += n)
      if (!is_finite(clip.translations[index])) return prefix + " holds a translation that is not a finite number";
  }
  return {};
}

// The size of the .bad file `anim build` makes of the clip's text: the
// header, the key directory, per bone its durations (padded to 4 bytes)
// and keys, the events, the bone records and, with flags bit 1, the
// translations of every frame slot and the last frame once more.
uint64_t rebuilt_file_size(const Clip& clip) {
  const uint64_t n = clip.bones.size();
  uint64_t size = kClipHeaderSize + 12 * n + kClipBoneRecordSize * n;
  for (size_t i = 0; i < n && i < clip.channels.size(); ++i) {
    const uint64_t keys = clip.channels[i].keys.size();
    // Durations take 2 bytes each, rounded up to a multiple of 4: 3 keys give (6 + 3) / 4 * 4 = 8
    // bytes, plus 48 for the quaternions. They are counted for every bone, even one whose text
    // omits them.
    size += (2 * keys + 3) / 4 * 4 + 16 * keys;
  }
  size += clip.events.size() * (clip.version == 1 ? 24 : 20);
  if (clip.flags & kClipFlagTranslations) size += 12 * n * (uint64_t(clip.frames) + 2);
  return size;
}

// The bind rotation of a bone's parent, from the rig's bone of that index
// when it has one with a key, else from the clip's own parent.
std::array<float, 9> parent_bind(const Clip& clip, const SourceClip* rig, size_t parent) {
  if (rig != nullptr && parent < rig->bones.size() && !rig->bones[parent].keys.empty()) {
    const SourceQuaternion& key = rig->bones[parent].keys[0];
    // The rig's key is in text axes, so indexes 1, 2, 0 put it back into file order; the clip's
    // own key below is in that order already.
    return bind_matrix(key[1], key[2], key[0], key[3]);
  }
  const ClipQuaternion& key = clip.channels[parent].keys[0];
  return bind_matrix(key[0], key[1], key[2], key[3]);
}

bool has_parent(const Clip& clip, size_t i) { return clip.bones[i].parent >= 0 && size_t(clip.bones[i].parent) < i; }

// Absolute pivots in text axes: the inverse of the converter's position rule.
std::vector<SourceVector> derive_pivots(const Clip& clip, const SourceClip* rig) {
  std::vector<SourceVector> pivots(clip.bones.size());
  for (size_t i = 0; i < clip.bones.size(); ++i) {
    const ClipVector& p = clip.bones[i].position;
    const double px = p[0], py = p[1], pz = p[2];
    SourceVector pivot = {pz, px, py};
    if (has_parent(clip, i)) {
      const size_t parent = size_t(clip.bones[i].parent);
      const std::array<float, 9> m = parent_bind(clip, rig, parent);
      const SourceVector& base = pivots[parent];
      // Reading m down its columns applies its transpose, which undoes the rotation made in
      // rederived_position; the sums come in the order z, x, y for text axes. With an identity
      // matrix, position (1, 2, 3) and base (10, 20, 30) give the pivot (13, 21, 32).
      pivot = {base[0] + (double(m[2]) * px + double(m[5]) * py + double(m[8]) * pz),
               base[1] + (double(m[0]) * px + double(m[3]) * py + double(m[6]) * pz),
               base[2] + (double(m[1]) * px + double(m[4]) * py + double(m[7]) * pz)};
    }
    pivots[i] = pivot;
  }
  return pivots;
}

// The position `anim build` will derive from the pivots, as convert_clip
// computes it.
ClipVector rederived_position(const Clip& clip, const SourceClip* rig, const std::vector<SourceVector>& pivots,
                              size_t i) {
  const SourceVector& pivot = pivots[i];
  // A root's floats only pass through double and back, which is exact, so a root never needs a
  // bonepos line.
  if (!has_parent(clip, i))
    return {static_cast<float>(pivot[1]), static_cast<float>(pivot[2]), static_cast<float>(pivot[0])};
  const size_t parent = size_t(clip.bones[i].parent);
  const SourceVector& base = pivots[parent];
  const SourceVector d = {pivot[0] - base[0], pivot[1] - base[1], pivot[2] - base[2]};
  // Reorders the difference into file axes: for pivot (13, 21, 32) and base (10, 20, 30), d is (3,
  // 1, 2) and offset is (1, 2, 3).
  const double offset[3] = {d[1], d[2], d[0]};
  const std::array<float, 9> m = parent_bind(clip, rig, parent);
  ClipVector position;
  for (int r = 0; r < 3; ++r)
    position[r] = static_cast<float>(double(m[3 * r]) * offset[0] + double(m[3 * r + 1]) * offset[1] +
                                     double(m[3 * r + 2]) * offset[2]);
  return position;
}

bool same_bits(const ClipVector& a, const ClipVector& b) {
  // Compares bits because == takes 0.0 and -0.0 as equal, and the rebuilt bytes would then differ.
  for (int r = 0; r < 3; ++r)
    if (std::bit_cast<uint32_t>(a[r]) != std::bit_cast<uint32_t>(b[r])) return false;
  return true;
}

// Durations are written unless the bone keys every frame slot for one frame.
bool needs_durations(const Clip& clip, const KeyChannel& channel) {
  // Sparse keys need their durations. When frames + 1 keys all last 1, apply_duration_rule brings
  // both spellings to the same form, so they can be left out.
  if (channel.keys.size() != uint64_t(clip.frames) + 1) return true;
  for (uint16_t duration : channel.durations)
    if (duration != 1) return true;
  return false;
}

void write_bone(ClipText& out, const Clip& clip, size_t i, const SourceVector& pivot, bool write_position) {
  const ClipBone& bone = clip.bones[i];
  const KeyChannel& channel = clip.channels[i];
  // Taken before the record starts, because it may append a note line, which would otherwise land
  // in the middle of the `bone` line.
  const std::string name = name_text(out, bone.name);
  std::string& text = out.text;
  text += "bone ";
  append_int(text, bone.parent);
  for (double c : pivot) {
    text += ' ';
    append_double(text, c);
  }
  text += ' ';
  append_float(text, bone.length);
  text += ' ';
  text += name;
  text += '\n';
  if (write_position) {
    text += "bonepos ";
    append_float(text, bone.position[0]);
    text += ' ';
    append_float(text, bone.position[1]);
    text += ' ';
    append_float(text, bone.position[2]);
    text += '\n';
  }
  // Decided once for the bone, since the parser reports a bone that states durations on only some
  // of its keys.
  const bool durations = needs_durations(clip, channel);
  for (size_t k = 0; k < channel.keys.size(); ++k) {
    const ClipQuaternion& q = channel.keys[k];
    text += " k ";
    append_text_triple(text, {q[0], q[1], q[2]});
    text += ' ';
    append_float(text, q[3]);
    if (durations) {
      text += ' ';
      append_uint(text, duration_of(channel, k));
    }
    text += '\n';
  }
  if ((clip.flags & kClipFlagTranslations) && !clip.translations.empty()) {
    const size_t n = clip.bones.size();
    for (uint64_t index = i; index < clip.translations.size(); index += n) {
      text += " tr ";
      append_text_triple(text, clip.translations[index]);
      text += '\n';
    }
  }
}

void write_event(std::string& text, const Clip& clip, const ClipEvent& event) {
  text += "event ";
  append_text_triple(text, event.velocity);
  text += ' ';
  append_hex(text, clip.version == 0 ? 0 : event.trigger);
  text += ' ';
  append_float(text, event.bottom);
  text += ' ';
  append_float(text, event.top);
  text += '\n';
}

}  // namespace

void add_note(ClipText& out, const std::string& note) {
  out.text += "# note: ";
  for (char c : note) out.text += c == '\n' ? ' ' : c;
  out.text += '\n';
  out.notes.push_back(note);
}

std::string name_text(ClipText& out, const std::string& name) {
  NameField field = name_field(name);
  // Cleaning only removes characters, so a change in length is enough to tell that the name was
  // altered.
  if (field.cleaned.size() != name.size()) add_note(out, "the name '" + field.cleaned + name_cleaned_message_tail);
  return std::move(field.field);
}

std::string lint_clip(const LoadedClip& loaded) {
  const Clip& clip = loaded.clip;
  // Widened before adding, so a frame count of 0xffffffff gives 4294967296 and not 0.
  const uint64_t slots = uint64_t(clip.frames) + 1;
  if (clip.bones.empty()) return "it holds no bones";
  if (clip.frames == 0) return "it holds no frames";
  if (clip.version >= 2) return "its version is " + std::to_string(clip.version) + ", not 0 or 1";
  if (!clip.events.empty() && clip.events.size() != slots)
    return "it holds " + std::to_string(clip.events.size()) + " events, not the " + std::to_string(slots) +
           " its frame count implies";
  for (size_t i = 0; i < clip.bones.size(); ++i) {
    std::string message = lint_bone(clip, i);
    if (!message.empty()) return message;
  }
  for (size_t e = 0; e < clip.events.size(); ++e) {
    const ClipEvent& event = clip.events[e];
    if (!is_finite(event.velocity) || !std::isfinite(event.bottom) || !std::isfinite(event.top))
      return "event " + std::to_string(e) + " holds a value that is not a finite number";
  }
  const uint64_t size = rebuilt_file_size(clip);
  if (size > kClipSizeLimit)
    return "its rebuilt file would be " + std::to_string(size) + " bytes, over the loader's " +
           std::to_string(kClipSizeLimit);
  return {};
}

SourceClip source_from_clip(const Clip& clip, const std::string& name) {
  SourceClip source;
  source.name = name;
  source.frames = clip.frames;
  for (size_t i = 0; i < clip.bones.size(); ++i) {
    SourceBone bone;
    bone.name = clip.bones[i].name;
    bone.parent = clip.bones[i].parent;
    bone.length = clip.bones[i].length;
    if (i < clip.channels.size() && !clip.channels[i].keys.empty()) {
      const ClipQuaternion& q = clip.channels[i].keys[0];
      // Goes from file order x y z w to text order z x y w, the reverse of how parent_bind reads a
      // rig's key.
      bone.keys.push_back({q[2], q[0], q[1], q[3]});
    }
    source.bones.push_back(std::move(bone));
  }
  return source;
}

void write_clip_text(ClipText& out, const LoadedClip& loaded, const SourceClip* rig) {
  write_clip_text(out, loaded, rig, loaded.name);
}

void write_clip_text(ClipText& out, const LoadedClip& loaded, const SourceClip* rig, const std::string& clip_name) {
  const Clip& clip = loaded.clip;
  const std::string name = name_text(out, clip_name);
  std::string& text = out.text;
  text += "clip ";
  text += name;
  text += '\n';
  // A parsed clip starts at version 1, so only another value needs a line.
  if (clip.version != 1) {
    text += "version ";
    append_uint(text, clip.version);
    text += '\n';
  }
  text += "fps ";
  append_uint(text, clip.fps);
  text += "\nflags ";
  append_hex(text, clip.flags);
  text += "\nframes ";
  append_uint(text, clip.frames);
  text += '\n';

  const std::vector<SourceVector> pivots = derive_pivots(clip, rig);
  for (size_t i = 0; i < clip.bones.size(); ++i) {
    // Rounding can make the derived position miss the stored one by a bit; bonepos then carries
    // the exact value.
    const bool write_position = !same_bits(rederived_position(clip, rig, pivots, i), clip.bones[i].position);
    write_bone(out, clip, i, pivots[i], write_position);
  }
  for (const ClipEvent& event : clip.events) write_event(out.text, clip, event);
  ++out.clip_records;
}

}  // namespace t3di
