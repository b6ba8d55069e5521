// Clips built in test code: stored clips with chosen values, and helpers to
// lay them out as .bad bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "anim/clip.h"

namespace t3di::test {

// A stored clip of `bone_count` bones in a chain (each bone's parent is the
// one before), `frames` frames, every channel keyed once per frame slot with
// a quarter turn about a different axis per bone, one event per slot.
inline Clip chain_clip(uint32_t bone_count, uint32_t frames, uint32_t version = 1) {
  Clip clip;
  clip.version = version;
  clip.header_word = 80;
  clip.fps = 30;
  clip.frames = frames;
  clip.flags = 1;
  clip.bone_count = bone_count;
  const float h = 0.70710678f;
  for (uint32_t i = 0; i < bone_count; ++i) {
    ClipBone bone;
    bone.name = "bone" + std::to_string(i);
    bone.parent = static_cast<int32_t>(i) - 1;
    bone.length = 0.25f * float(i + 1);
    bone.position = {0.5f * float(i), -1.0f, 2.0f};
    bone.bind = bind_matrix(0, 0, 0, 1);
    clip.bones.push_back(bone);
    KeyChannel channel;
    channel.key_count = frames + 1;
    for (uint32_t k = 0; k <= frames; ++k) {
      ClipQuaternion key = {0, 0, 0, h};
      key[i % 3] = h;
      channel.keys.push_back(key);
      channel.durations.push_back(1);
    }
    clip.channels.push_back(channel);
  }
  for (uint32_t e = 0; e <= frames; ++e) {
    ClipEvent event;
    event.velocity = {3.0f, 0, 4.0f};
    event.bottom = 0.1f * float(e);
    event.top = 1.5f + float(e);
    event.trigger = version == 1 ? (e == 0 ? 0x1u : 0u) : 0xFFFFFFFFu;
    clip.events.push_back(event);
  }
  clip.event_count = clip.events.size();
  return clip;
}

inline std::vector<uint8_t> clip_bytes(const Clip& clip) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(serialize_clip(clip, bytes), 0);
  return bytes;
}

inline uint32_t float_bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace t3di::test
