// Laying a Clip out as a .bad file, and the whole text-to-file encoding.

#include <limits>
#include <new>

#include "anim/clip.h"
#include "anim/le_bytes.h"

namespace t3di {

namespace {

// The stored name: the bytes up to the first NUL.
size_t stored_name_length(const std::string& name) {
  const size_t nul = name.find('\0');
  return nul == std::string::npos ? name.size() : nul;
}

bool clip_is_complete(const Clip& clip) {
  const uint64_t n = clip.bone_count;
  if (n > 0 && (clip.bones.size() < n || clip.channels.size() < n)) return false;
  if ((clip.flags & kClipFlagTranslations) && n > 0 &&
      clip.translations.size() < n * (uint64_t(clip.frames) + 1))
    return false;
  if (clip.event_count > 0 && clip.events.size() < clip.event_count) return false;
  for (uint64_t i = 0; i < n; ++i) {
    // A name needs its NUL within the 32-byte field.
    if (stored_name_length(clip.bones[i].name) >= kClipBoneNameSize) return false;
    // Durations and keys are either absent or one per key.
    const KeyChannel& channel = clip.channels[i];
    if (!channel.durations.empty() && channel.durations.size() < channel.key_count) return false;
    if (!channel.keys.empty() && channel.keys.size() < channel.key_count) return false;
  }
  return true;
}

// The file size the layout needs, so that an impossible clip is refused
// before anything is allocated and every offset fits its 32-bit word.
uint64_t laid_out_size(const Clip& clip) {
  const uint64_t n = clip.bone_count;
  uint64_t size = kClipHeaderSize + 12 * n;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t keys = clip.channels[i].key_count;
    size += (2 * keys + 3) / 4 * 4 + 16 * keys;
  }
  size += clip.event_count * (clip.version == 1 ? 24 : 20);
  size += kClipBoneRecordSize * n;
  if (clip.flags & kClipFlagTranslations) size += 12 * n * (uint64_t(clip.frames) + 2);
  return size;
}

void append_vector(std::vector<uint8_t>& out, const ClipVector& v) {
  for (float c : v) append_f32(out, c);
}

// Each bone's child count and the index of its lowest-indexed child, found
// in one pass over the parents.
struct ChildLinks {
  std::vector<uint32_t> count;
  std::vector<uint32_t> first;
};

ChildLinks child_links(const Clip& clip) {
  const uint32_t n = clip.bone_count;
  ChildLinks links{std::vector<uint32_t>(n, 0), std::vector<uint32_t>(n, 0)};
  for (uint32_t j = 0; j < n; ++j) {
    const int32_t parent = clip.bones[j].parent;
    if (parent < 0 || static_cast<uint32_t>(parent) >= n || static_cast<uint32_t>(parent) == j) continue;
    if (links.count[parent]++ == 0) links.first[parent] = j;
  }
  return links;
}

void append_bone_record(std::vector<uint8_t>& out, const Clip& clip, const ChildLinks& links, uint32_t i,
                        uint32_t records) {
  const uint32_t n = clip.bone_count;
  const ClipBone& bone = clip.bones[i];
  const size_t name_length = stored_name_length(bone.name);
  out.insert(out.end(), bone.name.begin(), bone.name.begin() + static_cast<std::ptrdiff_t>(name_length));
  out.insert(out.end(), kClipBoneNameSize - name_length, 0);
  out.insert(out.end(), 3, 0);
  out.push_back(static_cast<uint8_t>(i));

  append_u32(out, links.count[i]);
  append_u32(out, links.count[i] > 0 ? records + 100 * links.first[i] : 0);
  const bool has_parent = i > 0 && bone.parent >= 0 && static_cast<uint32_t>(bone.parent) < n;
  append_u32(out, has_parent ? records + 100 * static_cast<uint32_t>(bone.parent) : 0);
  append_f32(out, bone.length);
  append_vector(out, bone.position);
  for (float m : bone.bind) append_f32(out, m);
}

void lay_out(const Clip& clip, std::vector<uint8_t>& out) {
  const uint32_t n = clip.bone_count;
  out.assign(kClipHeaderSize + 12 * size_t(n), 0);
  std::vector<uint32_t> durations_offsets(n), keys_offsets(n);
  for (uint32_t i = 0; i < n; ++i) {
    const KeyChannel& channel = clip.channels[i];
    durations_offsets[i] = static_cast<uint32_t>(out.size());
    for (uint32_t k = 0; k < channel.key_count; ++k)
      append_u16(out, channel.durations.empty() ? 1 : channel.durations[k]);
    while (out.size() % 4 != 0) out.push_back(0);
    keys_offsets[i] = static_cast<uint32_t>(out.size());
    for (uint32_t k = 0; k < channel.key_count; ++k) {
      const ClipQuaternion key = channel.keys.empty() ? ClipQuaternion{0, 0, 0, 1} : channel.keys[k];
      for (float c : key) append_f32(out, c);
    }
  }

  uint32_t events_offset = 0;
  if (clip.event_count > 0) {
    events_offset = static_cast<uint32_t>(out.size());
    for (uint64_t e = 0; e < clip.event_count; ++e) {
      const ClipEvent& event = clip.events[e];
      append_vector(out, event.velocity);
      append_f32(out, event.bottom);
      append_f32(out, event.top);
      if (clip.version == 1) append_u32(out, event.trigger);
    }
  }

  const uint32_t records = static_cast<uint32_t>(out.size());
  const ChildLinks links = child_links(clip);
  for (uint32_t i = 0; i < n; ++i) append_bone_record(out, clip, links, i, records);

  if ((clip.flags & kClipFlagTranslations) && n > 0) {
    const uint64_t count = uint64_t(n) * (uint64_t(clip.frames) + 1);
    for (uint64_t t = 0; t < count; ++t) append_vector(out, clip.translations[t]);
    // The last frame once more, as the game's own files end.
    for (uint64_t t = count - n; t < count; ++t) append_vector(out, clip.translations[t]);
  }

  const uint32_t header[20] = {
      clip.version, clip.header_word ? clip.header_word : 80, clip.fps, clip.frames, clip.flags, n, records, 80,
      0, 0, 8, 100, 12, 16, 1, static_cast<uint32_t>(clip.event_count), events_offset, 1, 0, 0,
  };
  for (int w = 0; w < 20; ++w) store_u32(out.data() + 4 * w, header[w]);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* entry = out.data() + kClipHeaderSize + 12 * size_t(i);
    store_u32(entry, clip.channels[i].key_count);
    store_u32(entry + 4, durations_offsets[i]);
    store_u32(entry + 8, keys_offsets[i]);
  }
}

// The file size of a complete clip whose every offset fits its 32-bit word;
// false for a clip the writer refuses.
bool writable_size(const Clip& clip, uint64_t& size) {
  if (!clip_is_complete(clip)) return false;
  size = laid_out_size(clip);
  return size <= std::numeric_limits<uint32_t>::max() && size <= std::numeric_limits<size_t>::max() / 2;
}

}  // namespace

int serialize_clip(const Clip& clip, std::vector<uint8_t>& bytes) {
  bytes.clear();
  uint64_t size = 0;
  if (!writable_size(clip, size)) return -1;
  try {
    bytes.reserve(static_cast<size_t>(size));
    lay_out(clip, bytes);
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return -1;
  }
  // The size limit is judged on the computed size, so the two must agree.
  if (bytes.size() != size) {
    bytes.clear();
    return -1;
  }
  return 0;
}

bool encode_clip(const SourceClip& source, const SourceClip* rig, std::vector<uint8_t>& bytes,
                 std::string& message) {
  bytes.clear();
  Clip clip;
  if (!convert_clip(source, rig, clip, message)) return false;
  // The size is known before anything is laid out, so an over-long clip
  // costs no buffer.
  uint64_t size = 0;
  if (writable_size(clip, size) && size > kClipSizeLimit) {
    message = "the clip is " + std::to_string(size) + " bytes, over the loader's " + std::to_string(kClipSizeLimit);
    return false;
  }
  if (serialize_clip(clip, bytes) != 0) {
    message = "the writer refused the clip";
    return false;
  }
  return true;
}

}  // namespace t3di
