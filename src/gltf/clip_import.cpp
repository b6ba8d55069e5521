#include "gltf/clip_import.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "gltf/gltf_document.h"
#include "gltf/model_records_read.h"
#include "sceneexport/texture_files.h"

namespace t3di {
namespace {

using nlohmann::json;

constexpr uint64_t kMaxBones = 65536;
constexpr uint32_t kDefaultFps = 30;

// Bone records: names, and packed rows of child_count, first_child_offset,
// parent_offset (u32), parent (i32), length, position x y z, bind 9 (f32).
std::vector<ClipBone> read_bones(const json& j) {
  std::vector<ClipBone> bones;
  const json& names = json_at(j, "names");
  PackedReader r = packed_reader(json_at(j, "rows"));
  for (size_t b = 0; r.more(); ++b) {
    ClipBone bone;
    bone.name = json_text(json_item(names, b));
    bone.child_count = r.u32();
    bone.first_child_offset = r.u32();
    bone.parent_offset = r.u32();
    bone.parent = r.i32();
    bone.length = r.f32();
    for (float& v : bone.position) v = r.f32();
    for (float& v : bone.bind) v = r.f32();
    if (r.short_read) break;
    bones.push_back(std::move(bone));
  }
  return bones;
}

// Events: packed rows of velocity x y z, bottom, top (f32), trigger (u32).
std::vector<ClipEvent> read_events(const json& j) {
  std::vector<ClipEvent> events;
  PackedReader r = packed_reader(j);
  while (r.more()) {
    ClipEvent e;
    for (float& v : e.velocity) v = r.f32();
    e.bottom = r.f32();
    e.top = r.f32();
    e.trigger = r.u32();
    if (r.short_read) break;
    events.push_back(e);
  }
  return events;
}

// Durations from runs [duration, count]; at most one per key of the channel.
std::vector<uint16_t> read_duration_runs(const json& runs, uint64_t limit) {
  std::vector<uint16_t> out;
  for (const auto& run : runs) {
    const auto value = static_cast<uint16_t>(json_int_item(run, 0));
    const int64_t count = json_int_item(run, 1);
    for (int64_t k = 0; k < count && out.size() < limit; ++k) out.push_back(value);
  }
  return out;
}

// The clip's header, bones, durations and events from its extras.
Clip clip_from_extras(const json& j, uint64_t& budget) {
  Clip clip;
  clip.version = static_cast<uint32_t>(json_int(j, "version"));
  clip.header_word = static_cast<uint32_t>(json_int(j, "header_word"));
  clip.fps = static_cast<uint32_t>(json_int(j, "fps"));
  clip.frames = static_cast<uint32_t>(json_int(j, "frames"));
  clip.flags = static_cast<uint32_t>(json_int(j, "flags"));
  clip.bone_count = static_cast<uint32_t>(json_int(j, "bone_count"));
  clip.bones = read_bones(json_at(j, "bones"));
  for (const auto& c : json_at(j, "channels")) {
    KeyChannel channel;
    channel.key_count = static_cast<uint32_t>(json_int(c, "key_count"));
    channel.durations_offset = static_cast<uint32_t>(json_int(c, "durations_offset"));
    channel.keys_offset = static_cast<uint32_t>(json_int(c, "keys_offset"));
    channel.durations = read_duration_runs(json_at(c, "durations"), std::min<uint64_t>(channel.key_count, budget));
    budget -= channel.durations.size();
    clip.channels.push_back(std::move(channel));
  }
  clip.event_count = static_cast<uint64_t>(json_int(j, "event_count"));
  clip.events = read_events(json_at(j, "events"));
  clip.translation_count = static_cast<uint64_t>(json_int(j, "translation_count"));
  for (const auto& t : json_at(j, "translations")) clip.translations.push_back(read_floats<3>(t));
  return clip;
}

// A channel's value at time t: the sample itself at a sample time (so that
// our own keys come back bit for bit), else the linear mix of the two
// samples around t (normalised for a rotation), clamped at the ends.
// Another tool may have resampled the channel (Blender bakes every frame).
template <size_t N>
std::array<float, N> sample_at(const std::vector<float>& times, const std::vector<float>& values, float t) {
  std::array<float, N> out{};
  if (times.empty() || values.size() < times.size() * N) return out;
  const auto after = std::lower_bound(times.begin(), times.end(), t);
  size_t k = static_cast<size_t>(after - times.begin());
  if (after != times.end() && *after == t) {
    for (size_t c = 0; c < N; ++c) out[c] = values[k * N + c];
    return out;
  }
  if (k == 0 || k >= times.size()) {
    k = k == 0 ? 0 : times.size() - 1;
    for (size_t c = 0; c < N; ++c) out[c] = values[k * N + c];
    return out;
  }
  const double span = static_cast<double>(times[k]) - times[k - 1];
  const double u = span > 0 ? (t - static_cast<double>(times[k - 1])) / span : 0;
  double dot = 0;
  for (size_t c = 0; c < N; ++c) dot += static_cast<double>(values[(k - 1) * N + c]) * values[k * N + c];
  const double sign = N == 4 && dot < 0 ? -1 : 1;  // the shorter way round
  std::array<double, N> mixed{};
  double length = 0;
  for (size_t c = 0; c < N; ++c) {
    mixed[c] = values[(k - 1) * N + c] * (1 - u) + sign * values[k * N + c] * u;
    length += mixed[c] * mixed[c];
  }
  length = N == 4 && length > 0 ? std::sqrt(length) : 1;
  for (size_t c = 0; c < N; ++c) out[c] = float_from_double(mixed[c] / length);
  return out;
}

// Keys and translations from the animation's channels, sampled at the
// clip's key start frames and frame slots.
void read_tracks(const tinygltf::Model& gltf, const tinygltf::Animation& animation,
                 const std::map<int, size_t>& bone_of_node, bool translations_in_extras, Clip& clip,
                 uint64_t& budget) {
  const uint64_t slots = uint64_t{clip.frames} + 1;
  const double fps = clip.fps == 0 ? kDefaultFps : clip.fps;
  for (const auto& channel : animation.channels) {
    const auto bone = bone_of_node.find(channel.target_node);
    if (bone == bone_of_node.end() || channel.sampler < 0 ||
        static_cast<size_t>(channel.sampler) >= animation.samplers.size())
      continue;
    const size_t b = bone->second;
    const auto& sampler = animation.samplers[static_cast<size_t>(channel.sampler)];
    std::vector<float> times, values;
    if (!read_float_accessor(gltf, sampler.input, 1, times)) continue;
    if (channel.target_path == "rotation" && b < clip.channels.size()) {
      if (!read_float_accessor(gltf, sampler.output, 4, values)) continue;
      KeyChannel& keys = clip.channels[b];
      const uint64_t count = std::min<uint64_t>(keys.key_count, budget);
      budget -= count;
      keys.keys.clear();
      uint64_t frame = 0;
      for (uint64_t k = 0; k < count; ++k) {
        keys.keys.push_back(sample_at<4>(times, values, static_cast<float>(static_cast<double>(frame) / fps)));
        frame += k < keys.durations.size() ? keys.durations[k] : 1;
      }
    } else if (channel.target_path == "translation" && !translations_in_extras && b < clip.bone_count &&
               slots * clip.bone_count <= std::min<uint64_t>(kClipSizeLimit, budget)) {
      if (!read_float_accessor(gltf, sampler.output, 3, values)) continue;
      if (clip.translations.empty()) {
        clip.translations.assign(static_cast<size_t>(slots * clip.bone_count), {0, 0, 0});
        budget -= clip.translations.size();
      }
      for (uint64_t f = 0; f < slots; ++f)
        clip.translations[static_cast<size_t>(f * clip.bone_count + b)] =
            sample_at<3>(times, values, static_cast<float>(static_cast<double>(f) / fps));
    }
  }
}

// Keys the accessors could not carry as stored.
void apply_exact_keys(const json& exact, Clip& clip) {
  for (const auto& e : exact) {
    const int64_t b = json_int(e, "bone", -1);
    if (b < 0 || static_cast<uint64_t>(b) >= clip.channels.size()) continue;
    auto& keys = clip.channels[static_cast<size_t>(b)].keys;
    const json& all = json_at(e, "keys");
    if (all.is_array()) {
      keys.clear();
      for (const auto& q : all) keys.push_back(read_floats<4>(q));
      continue;
    }
    const int64_t k = json_int(e, "key", -1);
    if (k >= 0 && static_cast<uint64_t>(k) < keys.size()) keys[static_cast<size_t>(k)] = read_floats<4>(json_at(e, "value"));
  }
}

}  // namespace

bool import_exported_clips(const GltfInput& input, ClipSet& set) {
  const tinygltf::Model& gltf = input.gltf;
  json scene_extras;
  for (const auto& scene : gltf.scenes) {
    json e = t3di_extras_of(scene.extras_json_string);
    if (json_at(e, "clips").is_array()) {
      scene_extras = std::move(e);
      break;
    }
  }
  if (scene_extras.is_null()) return false;
  std::map<int, size_t> bone_of_node;
  for (size_t n = 0; n < gltf.nodes.size(); ++n) {
    const json e = t3di_extras_of(gltf.nodes[n].extras_json_string);
    const int64_t bone = json_int(e, "bone", -1);
    if (bone >= 0 && static_cast<uint64_t>(bone) < kMaxBones) bone_of_node[static_cast<int>(n)] = static_cast<size_t>(bone);
  }
  const json& clips = json_at(scene_extras, "clips");
  // Durations, keys and translations made for all clips together: a clip
  // file holds at most kClipSizeLimit bytes, so a set past this budget is
  // hostile; its tables are cut short (the writer then leaves such clips
  // out).
  uint64_t budget = uint64_t{1} << 22;
  // Each clip's animation: by the clip index in its extras, else (Blender
  // drops the extras of animations) by its name, "<slot key>/<clip>" or the
  // clip's own.
  std::map<int64_t, size_t> animation_of_clip;
  std::map<std::string, size_t> animation_by_name;
  for (size_t a = 0; a < gltf.animations.size(); ++a) {
    const json e = t3di_extras_of(gltf.animations[a].extras_json_string);
    if (json_int(e, "clip", -1) >= 0) animation_of_clip.emplace(json_int(e, "clip", -1), a);
    const std::string& name = gltf.animations[a].name;
    const size_t slash = name.rfind('/');
    animation_by_name.emplace(ascii_lower(slash == std::string::npos ? name : name.substr(slash + 1)), a);
  }
  for (size_t c = 0; c < clips.size(); ++c) {
    const auto named = animation_by_name.find(ascii_lower(clean_name(json_text(json_at(clips[c], "name")))));
    if (named != animation_by_name.end()) animation_of_clip.emplace(static_cast<int64_t>(c), named->second);
  }
  for (size_t c = 0; c < clips.size(); ++c) {
    const json& extras = clips[c];
    LoadedClip loaded;
    loaded.name = json_text(json_at(extras, "name"));
    loaded.clip = clip_from_extras(extras, budget);
    const auto found = animation_of_clip.find(static_cast<int64_t>(c));
    if (found != animation_of_clip.end())
      read_tracks(gltf, gltf.animations[found->second], bone_of_node, json_at(extras, "translations").is_array(),
                  loaded.clip, budget);
    apply_exact_keys(json_at(extras, "exact_keys"), loaded.clip);
    // One key channel a bone, as a clip read from a file has.
    loaded.clip.channels.resize(loaded.clip.bones.size());
    set.clips.push_back(std::move(loaded));
  }
  const json& table = json_at(scene_extras, "table");
  if (table.is_object()) {
    set.table_name = json_text(json_at(table, "name"));
    for (const auto& row : json_at(table, "rows")) {
      TableRow r;
      r.key = json_text(json_at(row, "key"));
      for (const auto& v : json_at(row, "variants")) r.variants.push_back(json_text(v));
      set.rows.push_back(std::move(r));
    }
    for (const auto& m : json_at(table, "missing"))
      set.missing.push_back({json_text(json_at(m, "name")), json_text(json_at(m, "reason"))});
  }
  return true;
}

}  // namespace t3di
