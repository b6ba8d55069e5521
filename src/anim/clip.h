// The .bad clip: one skeletal animation of the game, as stored and as the
// t3a text describes it.
//
// A .bad file is little-endian throughout; floats are IEEE single precision.
//
//   Header, 80 bytes, twenty u32 words:
//     0 version (0 or 1; version 1 events carry a trigger word)
//     4 header word (written as 80)    8 fps        12 frames F (F + 1 frame slots)
//    16 flags (bit 0 loop, bit 1 translations present, bit 3 carried through)
//    20 bone count n                  24 bone records offset
//    28 key directory offset (80)     32, 36 reserved 0     40 reserved 8
//    44 bone record size (100; 0 reads as 100)
//    48 translation entry size (12; 0 reads as 12)
//    52 key size (16; 0 reads as 16)  56 reserved 1
//    60 event count                   64 events offset (0 when there are none)
//    68 reserved 1                    72, 76 reserved 0
//
//   Body, in the order the writer lays it out:
//     key directory at 80: n entries of u32 key count, u32 durations offset,
//       u32 keys offset;
//     per bone: key count u16 durations, zero bytes to a multiple of 4,
//       key count keys of x, y, z, w floats;
//     events: 20 bytes each (velocity xyz, bottom, top), 24 in version 1
//       (followed by the u32 trigger word);
//     bone records, 100 bytes each: name (32, NUL-padded), 3 zero bytes, the
//       bone's index (low 8 bits), u32 child count, u32 offset of the first
//       child's record or 0, u32 offset of the parent's record or 0, length,
//       position xyz, bind matrix (9 floats);
//     translations, only with flags bit 1: n x (F + 1) xyz triples,
//       frame-major, then the last frame's n triples once more.
//
// Axes: a text vector (a, b, c) is stored as (b, c, a), a text quaternion
// (a, b, c, w) as (b, c, a, w). A `bonepos` position is taken as stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace t3di {

using ClipVector = std::array<float, 3>;       // file axes
using ClipQuaternion = std::array<float, 4>;   // x, y, z, w in file axes
using SourceVector = std::array<double, 3>;    // text axes
using SourceQuaternion = std::array<double, 4>;  // a, b, c, w in text axes

constexpr uint32_t kClipFlagLoop = 0x1;
constexpr uint32_t kClipFlagTranslations = 0x2;
constexpr uint32_t kClipFlagBit3 = 0x8;

constexpr size_t kClipHeaderSize = 80;
constexpr size_t kClipBoneRecordSize = 100;
constexpr size_t kClipBoneNameSize = 32;
// The game's loader refuses clips larger than this.
constexpr size_t kClipSizeLimit = 500000;

struct ClipBone {
  std::string name;  // at most 32 bytes when read, at most 31 when written
  uint32_t child_count = 0;
  uint32_t first_child_offset = 0;
  uint32_t parent_offset = 0;
  int32_t parent = -1;  // derived from parent_offset on reading
  float length = 0;
  ClipVector position{};  // relative to the parent, file axes
  std::array<float, 9> bind{};  // rotation matrix, column by column
};

struct KeyChannel {
  uint32_t key_count = 0;
  uint32_t durations_offset = 0;  // 0 in a clip made by convert_clip
  uint32_t keys_offset = 0;       // 0 in a clip made by convert_clip
  std::vector<uint16_t> durations;     // empty: every key lasts one frame
  std::vector<ClipQuaternion> keys;    // empty: identity keys
};

struct ClipEvent {
  ClipVector velocity{};
  float bottom = 0;  // collision capsule bottom
  float top = 0;     // collision capsule top
  uint32_t trigger = 0;  // 0xFFFFFFFF when read from a version-0 file
};

struct Clip {
  uint32_t version = 0;
  uint32_t header_word = 0;
  uint32_t fps = 0;
  uint32_t frames = 0;
  uint32_t flags = 0;
  uint32_t bone_count = 0;
  std::vector<ClipBone> bones;
  std::vector<KeyChannel> channels;  // channels[i] holds the keys of bone i
  std::vector<ClipEvent> events;     // one per frame slot when present
  uint64_t event_count = 0;
  std::vector<ClipVector> translations;  // bone b at frame f: index f * n + b
  uint64_t translation_count = 0;
};

struct SourceBone {
  std::string name;
  int32_t parent = -1;
  SourceVector pivot{};  // absolute pivot, text axes
  double length = 0;
  std::vector<SourceQuaternion> keys;
  std::vector<uint16_t> durations;           // empty or one per key
  std::vector<SourceVector> translations;    // empty or one per frame slot
  bool has_position = false;
  SourceVector position{};  // from `bonepos`, file axes
};

struct SourceEvent {
  SourceVector velocity{};  // text axes
  uint32_t trigger = 0;
  double bottom = 0;
  double top = 0;
};

struct SourceClip {
  std::string name;  // also the file name without ".bad"
  int32_t version = 1;
  uint32_t fps = 30;
  uint32_t flags = 0;
  uint32_t frames = 0;
  std::vector<SourceBone> bones;
  std::vector<SourceEvent> events;  // empty or one per frame slot
};

// Fills `clip` from a .bad file image. Returns 0, or -1 when the bytes are
// malformed (a table or record outside the file, or key tables claiming more
// keys in all than the file has bytes) or memory runs out; on failure the
// clip is left cleared. Values are not range-checked.
int parse_clip(const uint8_t* bytes, size_t size, Clip& clip);

// Releases what the clip owns and zeroes every field.
void free_clip(Clip& clip);

// The rotation matrix of a file-axes quaternion, written column by column.
// The components are rounded to float first; entries are computed in double.
std::array<float, 9> bind_matrix(double x, double y, double z, double w);

// Checks a text-described clip and builds its stored form. `rig` (or null)
// supplies the parents' bind rotations for bone positions. Returns false with
// `message` set at the first failed check.
bool convert_clip(const SourceClip& source, const SourceClip* rig, Clip& clip, std::string& message);

// Lays the clip out as a .bad file. Returns 0, or -1 when the clip's arrays
// do not hold what its counts promise or a bone name does not fit.
int serialize_clip(const Clip& clip, std::vector<uint8_t>& bytes);

// convert_clip, the loader's size limit, then serialize_clip. The size is
// computed before anything is laid out; on any failure `bytes` is empty.
bool encode_clip(const SourceClip& source, const SourceClip* rig, std::vector<uint8_t>& bytes,
                 std::string& message);

}  // namespace t3di
