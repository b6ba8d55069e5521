/*
 * Checks the binary clip format in both directions, and the conversion that feeds it.
 * serialize_clip and parse_clip are held against each other, against files laid out by hand word
 * by word, and against truncated or altered bytes. convert_clip turns a SourceClip in text axes
 * into the stored Clip, and encode_clip goes on to bytes under a size limit. A failure is expected
 * to leave the output empty, so several tests fill it beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/clip_fixture.h"
#include "support/byte_builder.h"

namespace t3di::test {
namespace {

// Compares bit patterns because a plain float comparison would fail on equal NaNs and would let -0
// pass for 0; the fixtures hold both.
void expect_same_vector(const ClipVector& a, const ClipVector& b, const std::string& where) {
  for (int c = 0; c < 3; ++c) EXPECT_EQ(float_bits(a[c]), float_bits(b[c])) << where << " component " << c;
}

// Every field a file carries, bit for bit. `written` is what was serialized;
// the reader turns absent durations into ones and version-0 triggers into
// 0xFFFFFFFF, and gives a header word of 0 as 80.
void expect_read_back(const Clip& written, const Clip& read) {
  EXPECT_EQ(read.version, written.version);
  EXPECT_EQ(read.header_word, written.header_word ? written.header_word : 80u);
  EXPECT_EQ(read.fps, written.fps);
  EXPECT_EQ(read.frames, written.frames);
  EXPECT_EQ(read.flags, written.flags);
  ASSERT_EQ(read.bone_count, written.bone_count);
  // The size checks are ASSERTs because the loops below index by the written counts. An ASSERT
  // leaves only this helper, and the calling test runs on.
  ASSERT_EQ(read.bones.size(), written.bone_count);
  ASSERT_EQ(read.channels.size(), written.bone_count);
  for (size_t i = 0; i < written.bone_count; ++i) {
    const std::string where = "bone " + std::to_string(i);
    const ClipBone& w = written.bones[i];
    const ClipBone& r = read.bones[i];
    EXPECT_EQ(r.name, w.name) << where;
    EXPECT_EQ(r.parent, i == 0 ? -1 : w.parent) << where;
    EXPECT_EQ(float_bits(r.length), float_bits(w.length)) << where;
    expect_same_vector(r.position, w.position, where);
    for (int m = 0; m < 9; ++m) EXPECT_EQ(float_bits(r.bind[m]), float_bits(w.bind[m])) << where;
    const KeyChannel& wc = written.channels[i];
    const KeyChannel& rc = read.channels[i];
    ASSERT_EQ(rc.key_count, wc.key_count) << where;
    for (size_t k = 0; k < wc.key_count; ++k) {
      EXPECT_EQ(rc.durations[k], wc.durations.empty() ? 1 : wc.durations[k]) << where << " key " << k;
      for (int c = 0; c < 4; ++c) EXPECT_EQ(float_bits(rc.keys[k][c]), float_bits(wc.keys[k][c])) << where;
    }
  }
  ASSERT_EQ(read.event_count, written.event_count);
  ASSERT_EQ(read.events.size(), written.event_count);
  for (size_t e = 0; e < written.event_count; ++e) {
    const std::string where = "event " + std::to_string(e);
    expect_same_vector(read.events[e].velocity, written.events[e].velocity, where);
    EXPECT_EQ(float_bits(read.events[e].bottom), float_bits(written.events[e].bottom)) << where;
    EXPECT_EQ(float_bits(read.events[e].top), float_bits(written.events[e].top)) << where;
    EXPECT_EQ(read.events[e].trigger, written.version == 1 ? written.events[e].trigger : 0xFFFFFFFFu) << where;
  }
  ASSERT_EQ(read.translation_count, written.translation_count);
  ASSERT_EQ(read.translations.size(), written.translation_count);
  for (size_t t = 0; t < written.translation_count; ++t)
    expect_same_vector(read.translations[t], written.translations[t], "translation " + std::to_string(t));
}

// Sparse keys with durations, translations with odd float values, unnamed
// flag bits, a 31-byte name and two children under the root.
Clip sparse_translated_clip() {
  Clip clip = chain_clip(3, 4, 1);
  clip.header_word = 77;
  // 0x10B includes bit 0x2, the translations flag, so the clip must carry 3 bones times 5 slots,
  // 15 translations.
  clip.flags = 0x10B;
  // The longest name that can be written: the field is 32 bytes and a name filling it is refused.
  clip.bones[1].name = std::string(31, 'n');
  clip.bones[2].parent = 0;
  clip.channels[1].key_count = 3;
  // Three keys cover the five slots: 2 + 1 + 2.
  clip.channels[1].durations = {2, 1, 2};
  clip.channels[1].keys = {{0.5f, -0.5f, 0.5f, 0.5f}, {0, 1, 0, 0}, {-0.0f, 0, 0, -1}};
  clip.events.clear();
  clip.event_count = 0;
  for (uint32_t t = 0; t < 3 * 5; ++t)
    clip.translations.push_back({float(t) * 0.125f, -0.0f, t == 7 ? std::numeric_limits<float>::quiet_NaN() : 1e-30f});
  clip.translation_count = clip.translations.size();
  return clip;
}

TEST(ClipFormat, SerializedClipsReadBackField_for_field) {
  Clip version0 = chain_clip(2, 2, 0);
  Clip no_durations = chain_clip(2, 3, 1);
  // The key counts and keys stay, so the writer has to supply a duration of one for each key; that
  // is also why writing the clip read back gives the same bytes.
  for (KeyChannel& channel : no_durations.channels) channel.durations.clear();
  Clip no_bones = chain_clip(0, 1, 1);
  no_bones.events.clear();
  no_bones.event_count = 0;
  const Clip cases[] = {chain_clip(3, 4, 1), version0, sparse_translated_clip(), no_durations, no_bones};
  for (const Clip& written : cases) {
    SCOPED_TRACE("bones " + std::to_string(written.bone_count) + " version " + std::to_string(written.version));
    const std::vector<uint8_t> bytes = clip_bytes(written);
    Clip read;
    ASSERT_EQ(parse_clip(bytes.data(), bytes.size(), read), 0);
    expect_read_back(written, read);
    // Writing what was read gives the same file.
    EXPECT_EQ(clip_bytes(read), bytes);
  }
}

// The expected offsets follow from the sizes: an 80-byte header, then two 12-byte directory
// entries up to 104. Bone 0 takes 4 bytes of durations and 32 of keys up to 140, bone 1 takes 4
// and 16 up to 160. Two 24-byte events end at 208, where the 100-byte bone records start, and the
// translations follow at 408.
TEST(ClipFormat, WritesTheDocumentedLayout) {
  Clip clip;
  clip.version = 1;
  clip.fps = 30;
  clip.frames = 1;
  clip.flags = 2;
  clip.bone_count = 2;
  clip.bones.resize(2);
  clip.bones[0].name = "root";
  clip.bones[0].length = 1.5f;
  clip.bones[0].position = {1, 2, 3};
  clip.bones[0].bind = bind_matrix(0, 0, 0, 1);
  clip.bones[1].name = "tip";
  clip.bones[1].parent = 0;
  clip.bones[1].length = 0.5f;
  clip.bones[1].position = {4, 5, 6};
  clip.bones[1].bind = bind_matrix(0, 0, 0, 1);
  clip.channels.resize(2);
  clip.channels[0].key_count = 2;  // no durations, no keys: ones and identity keys
  clip.channels[1].key_count = 1;
  clip.channels[1].durations = {3};
  clip.channels[1].keys = {{0.5f, 0.5f, 0.5f, 0.5f}};
  clip.events = {{{1, 2, 3}, 0.25f, 1.75f, 0x5}, {{4, 5, 6}, 0.5f, 2.0f, 0x400}};
  clip.event_count = 2;
  // Two bones over two slots make four entries, in the order slot 0 bone 0, slot 0 bone 1, slot 1
  // bone 0, slot 1 bone 1.
  for (int t = 0; t < 4; ++t) clip.translations.push_back({float(t), float(t) + 0.5f, -float(t)});
  clip.translation_count = 4;

  ByteBuilder expected;
  // The offsets are stored as words: bone records at 208, key directory at 80 and events at 160.
  // The words 100, 12 and 16 are the sizes of a bone record, a translation entry and a key slot.
  for (uint32_t w : {1u, 80u, 30u, 1u, 2u, 2u, 208u, 80u, 0u, 0u, 8u, 100u, 12u, 16u, 1u, 2u, 160u, 1u, 0u, 0u})
    expected.u32(w);
  expected.u32(2).u32(104).u32(108).u32(1).u32(140).u32(144);        // key directory
  expected.u16(1).u16(1);                                             // bone 0 durations
  for (int k = 0; k < 2; ++k) expected.f32(0).f32(0).f32(0).f32(1);   // bone 0 identity keys
  expected.u16(3).zeros(2);                                           // bone 1 duration, padding
  expected.f32(0.5f).f32(0.5f).f32(0.5f).f32(0.5f);
  expected.f32(1).f32(2).f32(3).f32(0.25f).f32(1.75f).u32(0x5);
  expected.f32(4).f32(5).f32(6).f32(0.5f).f32(2.0f).u32(0x400);
  auto identity = [&] { expected.f32(1).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1); };
  // After the name field come the child count, the offset of the first child and the offset of the
  // parent. The root has one child at 208 + 100 = 308 and no parent; the tip has no child and its
  // parent at 208.
  expected.fixed_text("root", 32).zeros(3).u8(0).u32(1).u32(308).u32(0).f32(1.5f).f32(1).f32(2).f32(3);
  identity();
  expected.fixed_text("tip", 32).zeros(3).u8(1).u32(0).u32(0).u32(208).f32(0.5f).f32(4).f32(5).f32(6);
  identity();
  // The last slot's entries, 2 and 3, are written a second time after the four real ones.
  for (int t : {0, 1, 2, 3, 2, 3}) expected.f32(float(t)).f32(float(t) + 0.5f).f32(-float(t));

  EXPECT_EQ(clip_bytes(clip), expected.bytes);
}

TEST(ClipFormat, SerializeRefusesIncompleteClips) {
  struct Case {
    const char* what;
    void (*spoil)(Clip&);
  };
  const Case cases[] = {
      {"channels shorter than bones", [](Clip& c) { c.channels.pop_back(); }},
      {"bones shorter than the count", [](Clip& c) { c.bones.pop_back(); }},
      {"translations missing", [](Clip& c) { c.flags |= 2; }},
      {"events missing", [](Clip& c) { c.event_count = 9; }},
      {"a name filling 32 bytes", [](Clip& c) { c.bones[0].name = std::string(32, 'x'); }},
      {"keys shorter than the key count", [](Clip& c) { c.channels[0].key_count = 9; }},
  };
  for (const Case& test : cases) {
    Clip clip = chain_clip(2, 2);
    test.spoil(clip);
    // Starts with bytes in it, so that finding it empty shows the refusal cleared it.
    std::vector<uint8_t> bytes = {1, 2, 3};
    EXPECT_EQ(serialize_clip(clip, bytes), -1) << test.what;
    EXPECT_TRUE(bytes.empty()) << test.what;
  }
}

// A bone's record counts every other bone that names it as parent and points
// at the lowest-indexed one, whatever order the bones come in; a bone naming
// itself or no bone in range is nobody's child.
TEST(ClipFormat, BoneRecordsCountTheChildrenOfEachBone) {
  Clip clip = chain_clip(7, 1);
  // Bone 4 is named by bones 1 and 3 and by itself, which does not count, so it has two children
  // and the first is bone 1. Bone 5 names only itself, and 70 is past the last bone.
  const int32_t parents[] = {-1, 4, 0, 4, 4, 5, 70};
  for (uint32_t i = 0; i < 7; ++i) clip.bones[i].parent = parents[i];
  const std::vector<uint8_t> bytes = clip_bytes(clip);
  Clip read;
  ASSERT_EQ(parse_clip(bytes.data(), bytes.size(), read), 0);
  // Bone 1's parent is bone 4, so its parent offset is the start of the records plus four records
  // of 100 bytes; going back by that gives the base for the offsets checked below.
  const uint32_t records = read.bones[1].parent_offset - 100 * 4;
  const uint32_t counts[] = {1, 0, 0, 0, 2, 0, 0};
  const uint32_t first_children[] = {2, 0, 0, 0, 1, 0, 0};
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE("bone " + std::to_string(i));
    EXPECT_EQ(read.bones[i].child_count, counts[i]);
    EXPECT_EQ(read.bones[i].first_child_offset, counts[i] > 0 ? records + 100 * first_children[i] : 0u);
  }
  free_clip(read);
}

// A hand-laid file with chosen strides: record size, key slot size and
// translation entry size, each as the header word gives it (0 for the
// default) and as it is laid out.
struct Strides {
  uint32_t record_word, record;
  uint32_t key_word, key;
  uint32_t entry_word, entry;
};

// Lays out two bones with one key each, two events and four translations, every offset derived
// from the chosen sizes. With 16-byte key slots the second durations lie at 124, its key at 128
// and the events at 144; the records then start at 192 for version 1 and at 184 otherwise, where
// events have no trigger word. Gaps are filled with 0xEE, so a reader stepping by the wrong size
// picks up values the test would notice.
std::vector<uint8_t> strided_file(const Strides& s, uint32_t version) {
  const uint32_t event_size = version == 1 ? 24 : 20;
  const uint32_t keys0 = 104 + 4, durations1 = keys0 + s.key, keys1 = durations1 + 4;
  const uint32_t events = keys1 + s.key, records = events + 2 * event_size;
  ByteBuilder b;
  for (uint32_t w : {version, 80u, 25u, 1u, 2u, 2u, records, 80u, 0u, 0u, 8u, s.record_word, s.entry_word,
                     s.key_word, 1u, 2u, events, 1u, 0u, 0u})
    b.u32(w);
  b.u32(1).u32(104).u32(keys0).u32(1).u32(durations1).u32(keys1);
  b.u16(5).zeros(2).f32(1).f32(0).f32(0).f32(0);
  while (b.size() < durations1) b.u8(0xEE);  // the rest of a wide key slot
  b.u16(7).zeros(2).f32(0).f32(0).f32(0).f32(-1);
  while (b.size() < events) b.u8(0xEE);
  for (int e = 0; e < 2; ++e) {
    b.f32(float(e)).f32(1).f32(2).f32(0.5f).f32(1.5f);
    if (version == 1) b.u32(0x20);
  }
  b.fixed_text("pelvis", 32).zeros(4).u32(1).u32(records + s.record).u32(0).f32(1).f32(1).f32(2).f32(3);
  for (int m = 0; m < 9; ++m) b.f32(float(m));
  while (b.size() < records + s.record) b.u8(0xEE);
  // The name fills its field with no terminating zero. The writer refuses such a name, but the
  // reader has to take it and stop at 32 bytes.
  b.fixed_text(std::string(32, 'L'), 32).zeros(4).u32(0).u32(0).u32(records).f32(2).f32(4).f32(5).f32(6);
  for (int m = 0; m < 9; ++m) b.f32(float(-m));
  while (b.size() < records + 2 * s.record) b.u8(0xEE);
  // Two bones over two slots, without the repeat of the last slot that the writer adds, which the
  // reader does not need.
  for (int t = 0; t < 4; ++t) {
    const size_t start = b.size();
    b.f32(float(t)).f32(10).f32(20);
    while (b.size() < start + s.entry) b.u8(0xEE);
  }
  return b.bytes;
}

TEST(ClipFormat, ReadsHeaderStridesAndEventSizes) {
  // The defaults given as zero words, the same sizes spelled out, and wider ones with a gap after
  // each item.
  const Strides strides[] = {{0, 100, 0, 16, 0, 12}, {100, 100, 16, 16, 12, 12}, {120, 120, 20, 20, 16, 16}};
  for (const Strides& s : strides) {
    // Version 2 is read like version 0, with 20-byte events and no trigger word, although the text
    // and the converter accept only 0 and 1.
    for (uint32_t version : {0u, 1u, 2u}) {
      SCOPED_TRACE("record " + std::to_string(s.record) + " version " + std::to_string(version));
      const std::vector<uint8_t> bytes = strided_file(s, version);
      Clip clip;
      ASSERT_EQ(parse_clip(bytes.data(), bytes.size(), clip), 0);
      EXPECT_EQ(clip.fps, 25u);
      ASSERT_EQ(clip.bone_count, 2u);
      EXPECT_EQ(clip.bones[0].name, "pelvis");
      EXPECT_EQ(clip.bones[1].name, std::string(32, 'L'));
      EXPECT_EQ(clip.bones[0].parent, -1);
      EXPECT_EQ(clip.bones[1].parent, 0);
      EXPECT_EQ(clip.bones[0].child_count, 1u);
      // The parent is the first record and its first child the second, so the two offsets differ
      // by exactly one record, whatever its size.
      EXPECT_EQ(clip.bones[1].parent_offset, clip.bones[0].first_child_offset - s.record);
      EXPECT_EQ(clip.bones[1].length, 2.0f);
      EXPECT_EQ(clip.bones[1].position, (ClipVector{4, 5, 6}));
      EXPECT_EQ(clip.bones[1].bind[8], -8.0f);
      EXPECT_EQ(clip.channels[0].durations, std::vector<uint16_t>{5});
      EXPECT_EQ(clip.channels[0].keys[0], (ClipQuaternion{1, 0, 0, 0}));
      EXPECT_EQ(clip.channels[1].durations, std::vector<uint16_t>{7});
      EXPECT_EQ(clip.channels[1].keys[0], (ClipQuaternion{0, 0, 0, -1}));
      ASSERT_EQ(clip.event_count, 2u);
      EXPECT_EQ(clip.events[1].velocity, (ClipVector{1, 1, 2}));
      EXPECT_EQ(clip.events[1].top, 1.5f);
      EXPECT_EQ(clip.events[1].trigger, version == 1 ? 0x20u : 0xFFFFFFFFu);
      ASSERT_EQ(clip.translation_count, 4u);
      EXPECT_EQ(clip.translations[3], (ClipVector{3, 10, 20}));
    }
  }
}

TEST(ClipFormat, ReadsABareHeaderAsAClipWithNoBones) {
  ByteBuilder b;
  b.zeros(80);
  // Both tables start right at the end of the 80 bytes, which is allowed because they hold
  // nothing; one byte further is not.
  b.put_u32_at(24, 80).put_u32_at(28, 80);
  Clip clip;
  ASSERT_EQ(parse_clip(b.bytes.data(), b.size(), clip), 0);
  EXPECT_EQ(clip.bone_count, 0u);
  EXPECT_TRUE(clip.bones.empty());
  EXPECT_TRUE(clip.events.empty());

  b.put_u32_at(28, 81);  // the key directory starts past the end
  EXPECT_EQ(parse_clip(b.bytes.data(), b.size(), clip), -1);
  EXPECT_EQ(parse_clip(b.bytes.data(), 79, clip), -1);
  EXPECT_EQ(parse_clip(nullptr, 0, clip), -1);
}

TEST(ClipFormat, EveryTruncationFailsCleanlyUpToTheRepeatedLastFrame) {
  const Clip written = sparse_translated_clip();
  Clip with_events = written;
  // The sparse clip has no events, so it borrows five from a clip of the same frame count; the
  // cuts then fall inside every kind of table.
  with_events.events = chain_clip(3, 4).events;
  with_events.event_count = with_events.events.size();
  const std::vector<uint8_t> bytes = clip_bytes(with_events);
  // The trailing repeat of the last frame's translations is not needed.
  const size_t needed = bytes.size() - 12 * 3;
  for (size_t size = 0; size <= bytes.size(); ++size) {
    // Each cut is copied into a vector of its own, so that a read past the end leaves the buffer
    // and does not land in the remaining bytes of the whole file.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    Clip clip = chain_clip(1, 1);
    const int status = parse_clip(cut.data(), cut.size(), clip);
    EXPECT_EQ(status, size >= needed ? 0 : -1) << size;
    if (status != 0) {
      EXPECT_EQ(clip.bone_count, 0u);
      EXPECT_TRUE(clip.bones.empty() && clip.channels.empty() && clip.events.empty() && clip.translations.empty());
    }
  }
}

// An altered file may still read, since some words are not checked against anything and some
// changes do no harm. The test asks only that the parser returns and that a failed read leaves no
// bones.
TEST(ClipFormat, CorruptHeadersAndBytesNeverReadOutOfBounds) {
  const std::vector<uint8_t> good = clip_bytes(sparse_translated_clip());
  const uint32_t size = static_cast<uint32_t>(good.size());
  for (size_t word = 0; word < 20; ++word) {
    // Values around zero and around the file size meet the bounds checks at their edges, and those
    // near 2^31 and 2^32 would wrap if an offset were added in 32 bits.
    for (uint32_t value : {0u, 1u, 4u, 99u, size - 100, size - 1, size, size + 1, 0x7FFFFFFFu, 0x80000000u,
                           0xFFFFFFFFu}) {
      ByteBuilder patch;
      patch.bytes = good;
      patch.put_u32_at(word * 4, value);
      Clip clip;
      if (parse_clip(patch.bytes.data(), patch.size(), clip) != 0) {
        EXPECT_TRUE(clip.bones.empty());
      }
    }
  }
  // Directory entries and bone records with wild words.
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = good;
    for (int flip = 0; flip < 4; ++flip) {
      // A fixed seed gives the same bytes on every run. The position comes from bit 8 up and the
      // value from the top byte, because the lowest bits of such a generator repeat after very few
      // steps.
      seed = seed * 1103515245u + 12345u;
      bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
    }
    Clip clip;
    if (parse_clip(bytes.data(), bytes.size(), clip) != 0) {
      EXPECT_TRUE(clip.bones.empty());
    }
  }
}

TEST(ClipFormat, ShortStridesCannotCarryAReadPastTheEnd) {
  // Strides below the item read pass the count-times-stride bound but would
  // read the last record, key or entry past the end: refused.
  const std::vector<uint8_t> good = clip_bytes(chain_clip(1, 1));
  Clip clip;
  {
    ByteBuilder b;
    b.bytes = good;
    // One record with a stride of 4 seems to fit in the last 4 bytes, but reading it takes 100.
    b.put_u32_at(44, 4).put_u32_at(24, static_cast<uint32_t>(good.size() - 4));
    EXPECT_EQ(parse_clip(b.bytes.data(), b.size(), clip), -1);
  }
  {
    ByteBuilder b;
    b.bytes = good;
    // Byte 88 is the key offset in bone 0's directory entry. Two keys with a stride of 4 seem to
    // fit in the last 8 bytes, but each takes 16.
    b.put_u32_at(52, 4).put_u32_at(80 + 8, static_cast<uint32_t>(good.size() - 8));
    EXPECT_EQ(parse_clip(b.bytes.data(), b.size(), clip), -1);
  }
  {
    ByteBuilder b;
    b.bytes = good;
    // Translations (2 entries of 1 byte, each read over 12) in the last 2 bytes.
    b.put_u32_at(16, 2).put_u32_at(48, 1);
    // The single 100-byte record now ends 2 bytes before the end of the file, which leaves exactly
    // those 2 for the translations after it.
    b.put_u32_at(24, static_cast<uint32_t>(good.size() - 100 - 2));
    EXPECT_EQ(parse_clip(b.bytes.data(), b.size(), clip), -1);
  }
}

TEST(BindMatrix, IsTheRotationWrittenColumnByColumn) {
  EXPECT_EQ(bind_matrix(0, 0, 0, 1), (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // A half turn about z: x and y change sign and z stays.
  EXPECT_EQ(bind_matrix(0, 0, 1, 0), (std::array<float, 9>{-1, 0, 0, 0, -1, 0, 0, 0, 1}));
  // A quarter turn about z takes x to y: the first column is (0, 1, 0).
  const double s = std::sqrt(0.5);
  const std::array<float, 9> m = bind_matrix(0, 0, s, s);
  EXPECT_NEAR(m[1], 1, 1e-6);
  // Elements 3 to 5 are the second column, where y goes to -x.
  EXPECT_NEAR(m[3], -1, 1e-6);
  EXPECT_NEAR(m[8], 1, 1e-6);
  // Components are rounded to float before the products.
  EXPECT_EQ(bind_matrix(0.1, 0.2, 0.3, 0.9), bind_matrix(0.1f, 0.2f, 0.3f, 0.9f));
}

// A valid source: two bones, 2 frames, three unit keys each, three events.
SourceClip valid_source() {
  SourceClip source;
  source.name = "walk";
  source.frames = 2;
  for (int i = 0; i < 2; ++i) {
    SourceBone bone;
    bone.name = i == 0 ? "root" : "leg";
    bone.parent = i - 1;
    // The pivots are (1, 2, 3) and (2, 4, 7), so the child's offset (1, 2, 4) has three different
    // components and a wrong axis order shows.
    bone.pivot = {1.0 + i, 2.0 + 2 * i, 3.0 + 4 * i};
    bone.length = 0.1;
    // With no duration table a bone needs one key per slot, three for 2 frames.
    bone.keys.assign(3, SourceQuaternion{0, 0, 0, 1});
    source.bones.push_back(bone);
  }
  // The trigger comes before bottom and top here, while a stored ClipEvent has it last.
  source.events.assign(3, SourceEvent{{0.5, 1.5, 2.5}, 0x2, 0.25, 1.75});
  return source;
}

// Some cases break two rules at once to fix the order of the checks: bones come before frames,
// frames before version, keys before events, and the event count before the version 0 trigger
// rule.
TEST(ConvertClip, ChecksRunInOrderWithTheirMessages) {
  struct Case {
    const char* message;
    void (*spoil)(SourceClip&);
  };
  const Case cases[] = {
      {"a clip holds no bones", [](SourceClip& s) { s.bones.clear(), s.frames = 0; }},
      {"a clip holds no frames", [](SourceClip& s) { s.frames = 0, s.version = 7; }},
      {"a clip's version is 0 or 1", [](SourceClip& s) { s.version = 2; }},
      {"a clip's version is 0 or 1", [](SourceClip& s) { s.version = -1; }},
      {"bone 1 name is over 31 characters", [](SourceClip& s) { s.bones[1].name = std::string(32, 'a'); }},
      {"bone 0 carries a parent", [](SourceClip& s) { s.bones[0].parent = 0; }},
      {"bone 1 parent is not a lower index", [](SourceClip& s) { s.bones[1].parent = 1; }},
      {"bone 1 parent is not a lower index", [](SourceClip& s) { s.bones[1].parent = -1; }},
      {"bone 1 holds no key", [](SourceClip& s) { s.bones[1].keys.clear(), s.events.clear(); }},
      {"bone 1 duration count is not its key count", [](SourceClip& s) { s.bones[1].durations = {1, 1}; }},
      {"bone 1 holds a zero duration", [](SourceClip& s) { s.bones[1].durations = {1, 0, 1}; }},
      {"bone 0 holds 2 keys, not 3, and no key duration table", [](SourceClip& s) { s.bones[0].keys.pop_back(); }},
      {"bone 1 holds a key that is not a unit quaternion",
       [](SourceClip& s) { s.bones[1].keys[2] = {0, 0, 0, 1.0011}; }},
      {"bone 1 holds a key that is not a unit quaternion",
       [](SourceClip& s) { s.bones[1].keys[0] = {std::nan(""), 0, 0, 1}; }},
      {"bone 0 holds 0 translations, not 3", [](SourceClip& s) { s.flags = 2; }},
      {"bone 1 holds translations the clip's flags do not carry",
       [](SourceClip& s) { s.bones[1].translations = {{0, 0, 0}}; }},
      {"a clip holds 2 events, not 3", [](SourceClip& s) { s.events.pop_back(), s.version = 0; }},
      {"a version 0 clip's event carries no trigger word", [](SourceClip& s) { s.version = 0; }},
  };
  for (const Case& test : cases) {
    SourceClip source = valid_source();
    test.spoil(source);
    Clip clip = chain_clip(1, 1);
    std::string message;
    EXPECT_FALSE(convert_clip(source, nullptr, clip, message)) << test.message;
    EXPECT_EQ(message, test.message);
    EXPECT_TRUE(clip.bones.empty());
  }
  // Sparse keys with durations, a key of length 1.0009 and a 31-byte name pass.
  SourceClip source = valid_source();
  source.bones[1].keys = {{0, 0, 0, 1.0009}};
  source.bones[1].durations = {3};
  source.bones[1].name = std::string(31, 'a');
  Clip clip;
  std::string message;
  EXPECT_TRUE(convert_clip(source, nullptr, clip, message)) << message;
}

TEST(ConvertClip, BuildsTheStoredFormInFileAxes) {
  SourceClip source = valid_source();
  source.version = 0;
  source.fps = 24;
  source.flags = 0xB;
  // A version 0 clip with a trigger word is refused, and valid_source sets 0x2.
  for (SourceEvent& event : source.events) event.trigger = 0;
  const double s = std::sqrt(0.5);
  source.bones[0].keys = {{0, 0, s, s}, {0, 0, 0, 1}, {1, 0, 0, 0}};  // a quarter turn about file y
  source.bones[1].keys = {{0.5, 0.5, 0.5, 0.5}};
  source.bones[1].durations = {3};
  source.bones[0].translations = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  source.bones[1].translations = {{-1, -2, -3}, {-4, -5, -6}, {-7, -8, -9}};

  Clip clip;
  std::string message;
  ASSERT_TRUE(convert_clip(source, nullptr, clip, message)) << message;
  EXPECT_EQ(clip.version, 0u);
  EXPECT_EQ(clip.header_word, 80u);
  EXPECT_EQ(clip.fps, 24u);
  EXPECT_EQ(clip.flags, 0xBu);
  EXPECT_EQ(clip.frames, 2u);
  ASSERT_EQ(clip.bone_count, 2u);
  EXPECT_EQ(clip.bones[1].parent, 0);
  EXPECT_EQ(clip.bones[1].length, 0.1f);
  // Keys (a, b, c, w) are stored (b, c, a, w); absent durations become ones.
  EXPECT_EQ(clip.channels[0].keys[0], (ClipQuaternion{0, float(s), 0, float(s)}));
  EXPECT_EQ(clip.channels[0].durations, (std::vector<uint16_t>{1, 1, 1}));
  EXPECT_EQ(clip.channels[1].durations, std::vector<uint16_t>{3});
  EXPECT_EQ(clip.channels[0].keys_offset, 0u);
  // The bind is the bone's own first key.
  EXPECT_EQ(clip.bones[0].bind, bind_matrix(0, s, 0, s));
  EXPECT_EQ(clip.bones[1].bind, bind_matrix(0.5, 0.5, 0.5, 0.5));
  // The root's position is its pivot permuted; the child's is the pivot
  // offset (1, 2, 4), stored (2, 4, 1), turned by the parent's first key.
  EXPECT_EQ(clip.bones[0].position, (ClipVector{2, 3, 1}));
  // The key turns x toward -z, which would take (2, 4, 1) to (1, 4, -2). The stored position is
  // the offset in the parent's own frame, so the opposite turn applies and gives (-1, 4, 2).
  EXPECT_NEAR(clip.bones[1].position[0], -1, 1e-6);
  EXPECT_NEAR(clip.bones[1].position[1], 4, 1e-6);
  EXPECT_NEAR(clip.bones[1].position[2], 2, 1e-6);
  // Translations frame-major and permuted; events permuted.
  ASSERT_EQ(clip.translation_count, 6u);
  // Entry 1 is slot 0 of bone 1, (-1, -2, -3) before the change of axes; entry 4 is slot 2 of bone
  // 0, (7, 8, 9).
  EXPECT_EQ(clip.translations[1], (ClipVector{-2, -3, -1}));
  EXPECT_EQ(clip.translations[4], (ClipVector{8, 9, 7}));
  ASSERT_EQ(clip.event_count, 3u);
  EXPECT_EQ(clip.events[2].velocity, (ClipVector{1.5f, 2.5f, 0.5f}));
  EXPECT_EQ(clip.events[2].bottom, 0.25f);
  EXPECT_EQ(clip.events[2].top, 1.75f);

  // A rig's bone of the parent's index gives the bind; `bonepos` wins over all.
  SourceClip rig = valid_source();
  ASSERT_TRUE(convert_clip(source, &rig, clip, message)) << message;
  // The rig's root has identity keys, so the offset is stored without a turn, although the clip's
  // own root key is still a quarter turn.
  EXPECT_EQ(clip.bones[1].position, (ClipVector{2, 4, 1}));
  source.bones[1].has_position = true;
  // An explicit position is already in file axes: it is only rounded to float, with no change of
  // order and no turn.
  source.bones[1].position = {0.1, -7, 1e10};
  ASSERT_TRUE(convert_clip(source, &rig, clip, message)) << message;
  EXPECT_EQ(clip.bones[1].position, (ClipVector{0.1f, -7, 1e10f}));
  // Without the translations flag there are none.
  source.flags = 0;
  // These have to go together with the flag, because translations the flags do not carry are an
  // error.
  for (SourceBone& bone : source.bones) bone.translations.clear();
  ASSERT_TRUE(convert_clip(source, nullptr, clip, message)) << message;
  EXPECT_TRUE(clip.translations.empty());
}

// One bone with `keys` sparse keys and no events: 192 + 16 keys + the
// duration table padded to 4 bytes.
SourceClip long_clip(size_t keys) {
  // The 192 bytes are the 80-byte header, one 12-byte directory entry and one 100-byte record. The
  // durations add up to far more than the two slots of one frame, which the converter accepts.
  SourceClip source;
  source.name = "long";
  source.frames = 1;
  SourceBone bone;
  bone.name = "root";
  bone.keys.assign(keys, SourceQuaternion{0, 0, 0, 1});
  bone.durations.assign(keys, 1);
  source.bones.push_back(bone);
  return source;
}

TEST(EncodeClip, HoldsToTheLoadersSizeLimit) {
  std::vector<uint8_t> bytes;
  std::string message;
  ASSERT_TRUE(encode_clip(long_clip(27767), nullptr, bytes, message)) << message;
  // The limit itself is allowed: 192 + 27767 * 16 + 55536 is 500000, the 55534 bytes of durations
  // being padded by 2. One more key adds 16 bytes and fills that padding, giving 500016.
  EXPECT_EQ(bytes.size(), 500000u);
  Clip clip;
  EXPECT_EQ(parse_clip(bytes.data(), bytes.size(), clip), 0);

  EXPECT_FALSE(encode_clip(long_clip(27768), nullptr, bytes, message));
  EXPECT_EQ(message, "the clip is 500016 bytes, over the loader's 500000");
  EXPECT_TRUE(bytes.empty());  // refused before it was laid out

  SourceClip bad = long_clip(1);
  bad.frames = 0;
  EXPECT_FALSE(encode_clip(bad, nullptr, bytes, message));
  // A conversion error comes through encode_clip with its message unchanged.
  EXPECT_EQ(message, "a clip holds no frames");
}

}  // namespace
}  // namespace t3di::test
