// `anim info`.

#include <cmath>
#include <cstdio>

#include "anim/anim_commands.h"
#include "anim/anim_info.h"
#include "anim/listing_format.h"
#include "cli/console.h"

namespace t3di {

namespace {

// An empty duration list stands for one on every key; otherwise k must be a valid index.
uint32_t duration_of(const KeyChannel& channel, size_t k) {
  return channel.durations.empty() ? 1 : channel.durations[k];
}

// A channel without stored keys is listed as the identity rotation for each of its keys.
ClipQuaternion key_of(const KeyChannel& channel, size_t k) {
  return channel.keys.empty() ? ClipQuaternion{0, 0, 0, 1} : channel.keys[k];
}

void print_channel_summary(const Clip& clip) {
  if (clip.channels.empty()) return;
  // A fully keyed channel has one key more than the clip has frames: 30 frames make 31 slots, and
  // a channel with any other count is called sparse. Widening before the addition keeps the
  // largest frame count from wrapping to 0.
  const uint64_t slots = uint64_t(clip.frames) + 1;
  size_t sparse = 0, timed = 0;
  for (const KeyChannel& channel : clip.channels) {
    if (channel.key_count != slots) ++sparse;
    for (uint16_t duration : channel.durations) {
      if (duration != 1) {
        ++timed;
        // One odd duration is enough; stopping here counts channels, not keys.
        break;
      }
    }
  }
  // The line appears only when there is something unusual to tell, so a clip with every slot keyed
  // and all durations one prints nothing here.
  if (sparse != 0 || timed != 0)
    print_to(stdout, "  channels: %zu key sparsely, %zu carry a duration other than one\n", sparse, timed);
}

void print_event_summary(const Clip& clip) {
  if (clip.events.empty()) return;
  // The ranges start from the first event, not from zero, so that zero shows up only if an event
  // holds it. The check above guarantees that there is a first event.
  float least_bottom = clip.events[0].bottom, greatest_bottom = least_bottom;
  float least_top = clip.events[0].top, greatest_top = least_top;
  double travel = 0;
  size_t triggers = 0;
  for (const ClipEvent& event : clip.events) {
    if (event.bottom < least_bottom) least_bottom = event.bottom;
    if (event.bottom > greatest_bottom) greatest_bottom = event.bottom;
    if (event.top < least_top) least_top = event.top;
    if (event.top > greatest_top) greatest_top = event.top;
    const double x = event.velocity[0], y = event.velocity[1], z = event.velocity[2];
    // Travel adds up the lengths of the velocities, not the net movement: one unit forward and one
    // unit back give 2.
    travel += std::sqrt(x * x + y * y + z * z);
    // Version-0 files read as 0xFFFFFFFF, which is negative here.
    if (static_cast<int32_t>(event.trigger) > 0) ++triggers;
  }
  print_to(stdout, "  events: capsule bottom %g..%g, top %g..%g, travel %g m, %zu triggers\n", least_bottom,
           greatest_bottom, least_top, greatest_top, travel, triggers);
}

// The key lines of one channel, "      key %3u  %9.6f %9.6f %9.6f %9.6f  x%u\n"
// each, built without printf: a --keys listing runs to millions of lines.
void append_key_lines(std::string& out, const KeyChannel& channel) {
  for (uint32_t k = 0; k < channel.key_count; ++k) {
    const ClipQuaternion key = key_of(channel, k);
    out += "      key ";
    append_unsigned(out, k, 3);
    out += ' ';
    for (float component : key) {
      out += ' ';
      append_fixed(out, component, 9, 6);
    }
    out += "  x";
    append_unsigned(out, duration_of(channel, k), 0);
    out += '\n';
  }
}

void print_bones(const Clip& clip, int mode) {
  // One buffer serves all bones, so its memory is reused. It is written after each bone, which
  // keeps the key lines below their bone and the buffer no larger than the longest channel needs.
  std::string keys;
  for (size_t i = 0; i < clip.bones.size(); ++i) {
    const ClipBone& bone = clip.bones[i];
    // The channel of a bone is found by the same index, so the clip must hold at least as many
    // channels as bones.
    const KeyChannel& channel = clip.channels[i];
    print_to(stdout, "  %2zu %-32s parent %3d length %8.4f position %9.4f %9.4f %9.4f keys %u\n", i,
             bone.name.c_str(), bone.parent, bone.length, bone.position[0], bone.position[1], bone.position[2],
             channel.key_count);
    if (mode < 2) continue;
    keys.clear();
    append_key_lines(keys, channel);
    std::fwrite(keys.data(), 1, keys.size(), stdout);
  }
}

// "      event %3zu velocity %9.5f %9.5f %9.5f bottom %8.4f top %8.4f trigger 0x%x\n"
void print_events(const Clip& clip) {
  std::string out;
  // The trigger text needs 21 bytes at most: 11 characters up to the 0x, eight hex digits, the
  // newline and the terminator.
  char trigger[32];
  for (size_t e = 0; e < clip.events.size(); ++e) {
    const ClipEvent& event = clip.events[e];
    out += "      event ";
    append_unsigned(out, e, 3);
    out += " velocity";
    for (float v : event.velocity) {
      out += ' ';
      append_fixed(out, v, 9, 5);
    }
    out += " bottom ";
    append_fixed(out, event.bottom, 8, 4);
    out += " top ";
    append_fixed(out, event.top, 8, 4);
    std::snprintf(trigger, sizeof trigger, " trigger 0x%x\n", event.trigger);
    out += trigger;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

std::string format_row(const TableRow& row) {
  // A key shorter than 40 characters is padded so that the variants line up. One of 41 to 47
  // pushes them to the right, and anything longer is cut to 47 characters by the buffer.
  char key[48];
  std::snprintf(key, sizeof key, "%-40s", row.key.c_str());
  std::string line = key;
  // With fewer than two variants the order makes no difference, so a reset row with one variant
  // takes the other branch and gets no remark.
  if (is_reset_key(row.key) && row.variants.size() >= 2) {
    for (const std::string& variant : row.variants) line += " " + variant;
    line += "   (no ring: the last is the rig's bind)";
  } else {
    // The index is tested before it is lowered, which lets an unsigned counter run down to 0 and
    // stop. Variants a, b, c are listed as c b a, and an empty row adds nothing.
    for (size_t v = row.variants.size(); v-- > 0;) line += " " + row.variants[v];
    if (row.variants.size() >= 2) line += "   (ring order)";
  }
  return line;
}

std::string flag_words(uint32_t flags) {
  std::string words;
  if (flags & kClipFlagLoop) words += " loop";
  if (flags & kClipFlagTranslations) words += " translations";
  if (flags & kClipFlagBit3) words += " bit3";
  // Masking out the three known flags leaves the remaining bits, which share one word however many
  // are set.
  if (flags & ~(kClipFlagLoop | kClipFlagTranslations | kClipFlagBit3)) words += " other";
  return words;
}

void print_clip(const LoadedClip& loaded, int mode) {
  const Clip& clip = loaded.clip;
  print_to(stdout, "clip %s: version %u, fps %u, frames %u, flags 0x%x%s, bones %u, events %zu%s\n",
           loaded.name.c_str(), clip.version, clip.fps, clip.frames, clip.flags, flag_words(clip.flags).c_str(),
           clip.bone_count, clip.events.size(), clip.translations.empty() ? "" : ", translated");
  print_channel_summary(clip);
  print_event_summary(clip);
  if (mode >= 1) print_bones(clip, mode);
  // Events are listed for mode 2 exactly, whereas print_bones adds keys for mode 2 and above.
  if (mode == 2) print_events(clip);
}

int run_anim_info(const std::string& in_path, int mode) {
  ClipSet set;
  std::string message;
  if (!load_clip_set(in_path, set, message)) {
    print_to(stderr, "tessarin-3di: %s\n", message.c_str());
    return 1;
  }
  // An empty table name means that a single clip was loaded, so the table heading and rows are
  // left out.
  if (!set.table_name.empty()) {
    print_to(stdout, "table %s: %zu rows, %zu clips\n", set.table_name.c_str(), set.rows.size(), set.clips.size());
    for (const TableRow& row : set.rows) print_to(stdout, "  %s\n", format_row(row).c_str());
    for (const MissingClip& missing : set.missing)
      print_to(stdout, "  missing: %s (%s)\n", missing.name.c_str(), missing.reason.c_str());
  }
  for (const LoadedClip& loaded : set.clips) print_clip(loaded, mode);
  // Clips that a table names but that are missing are listed above and do not affect the exit
  // code; only a failed load returns 1.
  clear_clip_set(set);
  return 0;
}

}  // namespace t3di
