// Reading a .bad file image into a Clip. Every table is checked against the
// file size before it is allocated or read; offsets and products are
// computed in 64 bits.

#include <new>

#include "anim/clip.h"
#include "anim/le_bytes.h"

namespace t3di {

namespace {

// True when `count` items laid `stride` bytes apart from `offset`, each read
// over `item` bytes, lie inside a file of `size` bytes. The offset itself
// must lie inside (or at the end of) the file even when there are no items.
bool fits(uint64_t size, uint64_t offset, uint64_t count, uint64_t stride, uint64_t item) {
  if (offset > size) return false;
  if (count == 0) return true;
  const uint64_t room = size - offset;
  if (count > room / stride) return false;
  // A stride shorter than the item read (a record size below 100, a key
  // size below 16) must not let the last item run past the end.
  return (count - 1) * stride + item <= room;
}

ClipVector load_vector(const uint8_t* p) { return {load_f32(p), load_f32(p + 4), load_f32(p + 8)}; }

int32_t parent_index(uint32_t parent_offset, uint32_t records_offset, uint32_t record_size) {
  // Signed 32-bit division truncating toward zero, done in 64 bits so that
  // no quotient can overflow.
  const int64_t distance = static_cast<int32_t>(parent_offset - records_offset);
  const int64_t size = static_cast<int32_t>(record_size);
  return static_cast<int32_t>(distance / size);
}

// Bones may point at the same tables, so each table fitting the file does not
// bound the keys read in all: a small file could claim memory that grows with
// the square of its size. Each key of tables that do not overlap takes at
// least three bytes (a duration and a key slot of one byte or more), so no
// such file holds more keys than it has bytes; a file that claims more fails.
bool read_channels(const uint8_t* bytes, uint64_t size, uint64_t directory, uint32_t key_size,
                   Clip& clip) {
  clip.channels.resize(clip.bone_count);
  uint64_t total_keys = 0;
  for (uint32_t i = 0; i < clip.bone_count; ++i) {
    const uint8_t* entry = bytes + directory + 12 * uint64_t(i);
    KeyChannel& channel = clip.channels[i];
    channel.key_count = load_u32(entry);
    channel.durations_offset = load_u32(entry + 4);
    channel.keys_offset = load_u32(entry + 8);
    const uint32_t count = channel.key_count;
    if (count == 0) continue;
    total_keys += count;
    if (total_keys > size) return false;
    if (!fits(size, channel.durations_offset, count, 2, 2)) return false;
    if (!fits(size, channel.keys_offset, count, key_size, 16)) return false;
    channel.durations.resize(count);
    channel.keys.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
      channel.durations[k] = static_cast<uint16_t>(load_u16(bytes + channel.durations_offset + 2 * uint64_t(k)));
      const uint8_t* key = bytes + channel.keys_offset + uint64_t(key_size) * k;
      channel.keys[k] = {load_f32(key), load_f32(key + 4), load_f32(key + 8), load_f32(key + 12)};
    }
  }
  return true;
}

void read_bones(const uint8_t* bytes, uint32_t records, uint32_t record_size, Clip& clip) {
  clip.bones.resize(clip.bone_count);
  for (uint32_t i = 0; i < clip.bone_count; ++i) {
    const uint8_t* record = bytes + records + uint64_t(record_size) * i;
    ClipBone& bone = clip.bones[i];
    size_t name_length = 0;
    while (name_length < kClipBoneNameSize && record[name_length] != 0) ++name_length;
    bone.name.assign(reinterpret_cast<const char*>(record), name_length);
    bone.child_count = load_u32(record + 36);
    bone.first_child_offset = load_u32(record + 40);
    bone.parent_offset = load_u32(record + 44);
    bone.parent = (i > 0 && bone.parent_offset != 0) ? parent_index(bone.parent_offset, records, record_size) : -1;
    bone.length = load_f32(record + 48);
    bone.position = load_vector(record + 52);
    for (int m = 0; m < 9; ++m) bone.bind[m] = load_f32(record + 64 + 4 * m);
  }
}

bool read_events(const uint8_t* bytes, uint64_t size, uint32_t count, uint32_t offset, Clip& clip) {
  if (count == 0) return true;
  const uint64_t record_size = clip.version == 1 ? 24 : 20;
  if (!fits(size, offset, count, record_size, record_size)) return false;
  clip.events.resize(count);
  clip.event_count = count;
  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* record = bytes + offset + record_size * e;
    ClipEvent& event = clip.events[e];
    event.velocity = load_vector(record);
    event.bottom = load_f32(record + 12);
    event.top = load_f32(record + 16);
    event.trigger = record_size == 24 ? load_u32(record + 20) : 0xFFFFFFFFu;
  }
  return true;
}

bool read_translations(const uint8_t* bytes, uint64_t size, uint64_t start, uint32_t entry_size, Clip& clip) {
  const uint64_t count = uint64_t(clip.bone_count) * (uint64_t(clip.frames) + 1);
  if (!fits(size, start, count, entry_size, 12)) return false;
  clip.translations.resize(count);
  clip.translation_count = count;
  for (uint64_t t = 0; t < count; ++t) clip.translations[t] = load_vector(bytes + start + entry_size * t);
  return true;
}

bool read_clip(const uint8_t* bytes, uint64_t size, Clip& clip) {
  if (bytes == nullptr || size < kClipHeaderSize) return false;
  clip.version = load_u32(bytes);
  clip.header_word = load_u32(bytes + 4);
  clip.fps = load_u32(bytes + 8);
  clip.frames = load_u32(bytes + 12);
  clip.flags = load_u32(bytes + 16);
  clip.bone_count = load_u32(bytes + 20);

  const uint32_t records = load_u32(bytes + 24);
  const uint32_t directory = load_u32(bytes + 28);
  const uint32_t record_size = load_u32(bytes + 44) ? load_u32(bytes + 44) : 100;
  const uint32_t entry_size = load_u32(bytes + 48) ? load_u32(bytes + 48) : 12;
  const uint32_t key_size = load_u32(bytes + 52) ? load_u32(bytes + 52) : 16;
  const uint32_t n = clip.bone_count;
  if (!fits(size, directory, n, 12, 12)) return false;
  if (!fits(size, records, n, record_size, kClipBoneRecordSize)) return false;

  if (!read_channels(bytes, size, directory, key_size, clip)) return false;
  read_bones(bytes, records, record_size, clip);
  if (!read_events(bytes, size, load_u32(bytes + 60), load_u32(bytes + 64), clip)) return false;
  if (clip.flags & kClipFlagTranslations) {
    const uint64_t start = uint64_t(records) + uint64_t(record_size) * n;
    if (!read_translations(bytes, size, start, entry_size, clip)) return false;
  }
  return true;
}

}  // namespace

int parse_clip(const uint8_t* bytes, size_t size, Clip& clip) {
  free_clip(clip);
  bool ok = false;
  try {
    ok = read_clip(bytes, size, clip);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    free_clip(clip);
    return -1;
  }
  return 0;
}

void free_clip(Clip& clip) { clip = Clip{}; }

}  // namespace t3di
