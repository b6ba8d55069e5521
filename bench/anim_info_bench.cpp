// Times loading a table of 200 clips of 60 bones x 300 frames, and
// `anim info --keys` over it with standard output sent to a file. Prints
// the timings to standard error.
//
//   anim_info_bench [work folder]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stopwatch.h"
#include "anim/anim_commands.h"
#include "anim/clip.h"
#include "anim/clip_set.h"

namespace {

using t3di::bench::Stopwatch;
using t3di::bench::seconds_since;

// A clip of `bones` bones and `frames` frames with a key per frame slot
// turning slowly about a different axis per bone, and an event per slot.
t3di::Clip generated_clip(uint32_t bones, uint32_t frames, uint32_t seed) {
  t3di::Clip clip;
  clip.version = 1;
  clip.header_word = 80;
  clip.fps = 30;
  clip.frames = frames;
  clip.flags = 1;
  clip.bone_count = bones;
  for (uint32_t i = 0; i < bones; ++i) {
    t3di::ClipBone bone;
    bone.name = "bone_" + std::to_string(i);
    // Bone 0 gets parent -1 and each later bone hangs from the one before it, so 60 bones form a
    // single chain.
    bone.parent = static_cast<int32_t>(i) - 1;
    bone.length = 0.1f * float(i % 7 + 1);
    bone.position = {0.01f * float(i), 0.2f, -0.05f * float(seed % 5)};
    bone.bind = t3di::bind_matrix(0, 0, 0, 1);
    clip.bones.push_back(bone);
    t3di::KeyChannel channel;
    // Slots run from 0 to frames inclusive, so 300 frames give 301 keys. The count, the durations
    // and the loop below must agree on this.
    channel.key_count = frames + 1;
    channel.durations.assign(frames + 1, 1);
    for (uint32_t k = 0; k <= frames; ++k) {
      const double half = 0.001 * double(k + seed + i);
      t3di::ClipQuaternion key = {0, 0, 0, static_cast<float>(std::cos(half))};
      // The remainder is 0, 1 or 2, so the sine never overwrites the cosine at index 3. With the
      // other two entries zero, the quaternion keeps unit length: bone 1 with seed 1 turns about
      // index 2.
      key[(i + seed) % 3] = static_cast<float>(std::sin(half));
      channel.keys.push_back(key);
    }
    clip.channels.push_back(channel);
  }
  // Every thirtieth slot carries flag 0x1, starting at 0: for 300 frames that is 11 of the 301
  // events.
  for (uint32_t e = 0; e <= frames; ++e)
    clip.events.push_back({{0.1f * float(e % 9), 0, 1.5f}, 0.0f, 1.8f, e % 30 == 0 ? 0x1u : 0u});
  clip.event_count = clip.events.size();
  return clip;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "t3di-anim-bench";
  fs::create_directories(folder);
  const int clip_count = 200;

  Stopwatch start;
  // The first row already names clip_0, which is why the loop below adds rows only from clip 1 on.
  std::string table = "\r\nanim_reset\t\t\t\t\"clip_0\"\r\n";
  size_t total = 0;
  for (int c = 0; c < clip_count; ++c) {
    std::vector<uint8_t> bytes;
    if (t3di::serialize_clip(generated_clip(60, 300, uint32_t(c)), bytes) != 0) return 1;
    total += bytes.size();
    // The temporary stream closes at the end of the statement, so each clip is complete on disk
    // before the table is loaded.
    std::ofstream(folder / ("clip_" + std::to_string(c) + ".bad"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (c > 0) table += "anim_slot_" + std::to_string(c) + "\t\t\t\t\"clip_" + std::to_string(c) + "\"\r\n";
  }
  table += "\r\n\r\n";
  std::ofstream(folder / "bench.adm", std::ios::binary) << table << '\0';
  std::fprintf(stderr, "%d clips of 60 bones x 300 frames, %zu bytes: written in %s\n", clip_count, total,
               seconds_since(start).c_str());

  const std::string table_path = (folder / "bench.adm").string();
  // Restarting here keeps generating and writing the clips out of the load time.
  start = Stopwatch{};
  t3di::ClipSet set;
  std::string message;
  if (!t3di::load_clip_set(table_path, set, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::fprintf(stderr, "  load_clip_set     %s (%zu clips)\n", seconds_since(start).c_str(), set.clips.size());
  // The load time is already printed and the watch restarts below, so clearing counts towards
  // neither figure.
  t3di::clear_clip_set(set);

  const std::string listing = (folder / "listing.txt").string();
  // Standard output stays redirected for the rest of the run, so the results go to standard error.
  if (!std::freopen(listing.c_str(), "w", stdout)) return 1;
  start = Stopwatch{};
  const int result = t3di::run_anim_info(table_path, 2);
  // Flushing before the clock is read includes the last buffered writes in the time and lets
  // file_size see the whole listing.
  std::fflush(stdout);
  std::fprintf(stderr, "  anim info --keys  %s (exit %d, %ju bytes of listing)\n", seconds_since(start).c_str(),
               result, static_cast<uintmax_t>(fs::file_size(listing)));
  fs::remove_all(folder);
  return result;
}
