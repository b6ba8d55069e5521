/*
 * Turns a set of skeletal animation clips into one glTF document. One clip is chosen as the rig,
 * and its bones become a node tree with a skin. The channels of each clip then become samplers
 * that drive those nodes by bone index, so the skeleton has to be built before any tracks. Tracks
 * are built once per clip and copied into each animation that plays it, which lets animations
 * share accessors. Values that glTF cannot hold as stored, along with headers, bone records,
 * events and the clip table, travel as JSON in extras under "t3di".
 */
#include "gltf/clip_export.h"

#include <cmath>
#include <map>
#include <tuple>

#include "anim/table.h"
#include "gltf/model_records_json.h"
#include "gltf/node_matrix.h"
#include "sceneexport/texture_files.h"

namespace t3di {
namespace {

using nlohmann::json;

// Bit masks tested against a clip's flags word.
constexpr uint32_t kClipLoop = 1;
constexpr uint32_t kClipTranslations = 2;
constexpr uint32_t kDefaultFps = 30;

// Replaces the whole extras value, so everything for one object must be gathered into a single
// call; a second call would drop the first.
void set_extras(tinygltf::Value& target, const json& value) { target = to_value(json{{"t3di", value}}); }

// The readable form of a bone record, placed on the bone's own node. The stored position and name
// go in here even when the node itself had to use substitutes.
json bone_json(const ClipBone& bone) {
  return json{{"name", text_json(bone.name)},
              {"child_count", bone.child_count},
              {"first_child_offset", bone.first_child_offset},
              {"parent_offset", bone.parent_offset},
              {"parent", bone.parent},
              {"length", float_json(bone.length)},
              {"position", floats_json(bone.position)},
              {"bind", floats_json(bone.bind)}};
}

// Events as packed rows: velocity x y z, bottom, top (f32), trigger (u32).
json events_json(const std::vector<ClipEvent>& events) {
  // Rows carry no field names, so the order of these pushes is the format; changing it changes
  // what a reader gets.
  PackedRows rows;
  for (const auto& e : events) {
    for (float v : e.velocity) rows.f32(v);
    rows.f32(e.bottom);
    rows.f32(e.top);
    rows.u32(e.trigger);
  }
  return packed_json(rows);
}

// Durations as runs [duration, count]: one run for the usual table of ones.
json duration_runs(const std::vector<uint16_t>& durations) {
  json runs = json::array();
  for (size_t i = 0; i < durations.size();) {
    // Starting j at i makes each run at least one long, so the outer loop always advances.
    // Durations 1, 1, 1, 4 give [[1,3],[4,1]], and an empty table gives [].
    size_t j = i;
    while (j < durations.size() && durations[j] == durations[i]) ++j;
    runs.push_back(json::array({durations[i], j - i}));
    i = j;
  }
  return runs;
}

// A clip's bone records: the names, and the other fields as packed rows:
// child_count, first_child_offset, parent_offset (u32), parent (i32),
// length, position x y z, bind (9) (f32).
json bones_json(const Clip& clip) {
  // Names and rows are filled in the same pass, so entry b of each belongs to bone b. The parent
  // is written signed because a negative value means the bone has none.
  json names = json::array();
  PackedRows rows;
  for (const auto& bone : clip.bones) {
    names.push_back(text_json(bone.name));
    rows.u32(bone.child_count);
    rows.u32(bone.first_child_offset);
    rows.u32(bone.parent_offset);
    rows.i32(bone.parent);
    rows.f32(bone.length);
    for (float v : bone.position) rows.f32(v);
    for (float v : bone.bind) rows.f32(v);
  }
  return json{{"names", names}, {"rows", packed_json(rows)}};
}

// Returns a quaternion of unit length, which glTF rotations require, and sets changed when the
// result differs from the stored value so the caller can keep the original. For example (0, 0, 0,
// 2) comes back as (0, 0, 0, 1) with changed set.
std::array<float, 4> unit_quaternion(const ClipQuaternion& q, bool& changed) {
  const double len = std::sqrt(static_cast<double>(q[0]) * q[0] + static_cast<double>(q[1]) * q[1] +
                               static_cast<double>(q[2]) * q[2] + static_cast<double>(q[3]) * q[3]);
  changed = false;
  // A zero, NaN or infinite length gives no direction to scale, so the identity rotation stands in
  // and the division below never sees such a length.
  if (!std::isfinite(len) || len < 1e-12) {
    changed = true;
    return {0, 0, 0, 1};
  }
  // Keys already within 1e-6 of unit length pass through bit for bit, so ordinary rounding noise
  // does not fill the extras with exact copies.
  if (std::fabs(len - 1.0) <= 1e-6) return q;
  changed = true;
  return {static_cast<float>(q[0] / len), static_cast<float>(q[1] / len), static_cast<float>(q[2] / len),
          static_cast<float>(q[3] / len)};
}

// Tests the vector as a whole: one bad component makes the caller replace all three.
bool finite3(const ClipVector& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Column-major 4x4 of a rotation and translation.
std::array<double, 16> trs(const std::array<float, 4>& q, const ClipVector& t) {
  // Expects a unit quaternion; any other length would add scale or shear, and rigid_inverse would
  // no longer invert the result. Each printed row is one column: a quarter turn about z, q = (0,
  // 0, 0.7071, 0.7071), gives the first column (0, 1, 0), so x turns onto y.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
          2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
          2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
          t[0],                    t[1],                    t[2],                    1};
}

// The inverse of a rigid transform (rotation and translation).
std::array<double, 16> rigid_inverse(const std::array<double, 16>& m) {
  std::array<double, 16> out{};
  // The inverse of a rotation is its transpose, so this step swaps rows and columns of the upper
  // 3x3.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[static_cast<size_t>(c * 4 + r)] = m[static_cast<size_t>(r * 4 + c)];
  // The new translation is minus the transposed rotation applied to the old one, so it reads the
  // part of out filled above and must follow it. For a quarter turn about z with translation (1,
  // 0, 0) it is (0, 1, 0).
  for (int r = 0; r < 3; ++r) {
    double s = 0;
    for (int k = 0; k < 3; ++k) s += out[static_cast<size_t>(k * 4 + r)] * m[static_cast<size_t>(12 + k)];
    out[static_cast<size_t>(12 + r)] = -s;
  }
  out[15] = 1;
  return out;
}

// Position b holds the node of bone b; channels and skin matrices rely on this order.
struct Skeleton {
  std::vector<int> joints;  // node of each bone
};

// Adds one node per bone under root, posed at the first key of its channel, and a skin whose bind
// pose is that same pose. Node and matrix must use the same rotation and position, or the skin
// would be deformed at rest.
Skeleton export_skeleton(const Clip& clip, GltfDocument& doc, int root) {
  Skeleton skeleton;
  std::vector<std::array<double, 16>> world(clip.bones.size());
  for (size_t b = 0; b < clip.bones.size(); ++b) {
    const ClipBone& bone = clip.bones[b];
    // A bone hangs from its parent only if the parent comes earlier, because joints and world are
    // filled in order. Bone 2 with parent 5, with itself as parent or with parent -1 goes under
    // root instead, which also rules out cycles.
    const bool hung = bone.parent >= 0 && static_cast<size_t>(bone.parent) < b;
    // Unnamed bones are named by index, so the third one becomes "bone2".
    const int node = add_node(doc, bone.name.empty() ? "bone" + std::to_string(b) : bone.name,
                              hung ? skeleton.joints[static_cast<size_t>(bone.parent)] : root);
    skeleton.joints.push_back(node);
    auto& n = doc.gltf.nodes[static_cast<size_t>(node)];
    const ClipVector position = finite3(bone.position) ? bone.position : ClipVector{0, 0, 0};
    n.translation = {position[0], position[1], position[2]};
    bool changed = false;
    std::array<float, 4> rotation{0, 0, 0, 1};
    if (b < clip.channels.size() && !clip.channels[b].keys.empty())
      rotation = unit_quaternion(clip.channels[b].keys[0], changed);
    n.rotation = {rotation[0], rotation[1], rotation[2], rotation[3]};
    const auto local = trs(rotation, position);
    // Parent first, then local: the result maps bone space to the space of the root node.
    world[b] = hung ? multiply(world[static_cast<size_t>(bone.parent)], local) : local;
    set_extras(n.extras, json{{"bone", b}, {"record", bone_json(bone)}});
  }
  // glTF does not allow a skin without joints, so a clip without bones gets none.
  if (!skeleton.joints.empty()) {
    tinygltf::Skin skin;
    skin.name = "skeleton";
    skin.skeleton = root;
    skin.joints = skeleton.joints;
    std::vector<float> inverse;
    // One matrix of 16 floats per joint, in the order of skin.joints, as glTF pairs them by
    // position.
    for (const auto& w : world)
      for (double v : rigid_inverse(w)) inverse.push_back(static_cast<float>(v));
    skin.inverseBindMatrices = add_float_accessor(doc, inverse, TINYGLTF_TYPE_MAT4, false);
    doc.gltf.skins.push_back(skin);
  }
  return skeleton;
}

// Samplers and channels of one clip, built once and shared by every
// animation that plays it.
// Time accessors already written, by the key durations that make them.
using TimeKey = std::tuple<std::vector<uint16_t>, double, size_t>;  // durations, fps, key count
using TimeCache = std::map<TimeKey, int>;

// Sampler indices in the channels count within this struct, not the document, so both lists can be
// copied together into any animation unchanged.
struct ClipTracks {
  std::vector<tinygltf::AnimationSampler> samplers;
  std::vector<tinygltf::AnimationChannel> channels;
  json exact = json::array();  // keys the accessors could not hold as stored
};

// Builds a rotation track for each bone with keys, and translation tracks when the clip has a full
// table of them. Accessors are written to the document here; the samplers and channels are only
// returned.
ClipTracks clip_tracks(const LoadedClip& loaded, const Skeleton& skeleton, GltfDocument& doc, TimeCache& cache) {
  const Clip& clip = loaded.clip;
  ClipTracks tracks;
  const double fps = clip.fps == 0 ? kDefaultFps : clip.fps;
  if (clip.fps == 0) doc.notes.push_back("clip " + loaded.name + " has fps 0 (times use " + std::to_string(kDefaultFps) + ")");
  // Channel b drives joint b, so the loop stops at the shorter of the two lists.
  const size_t bones = std::min(clip.channels.size(), skeleton.joints.size());
  for (size_t b = 0; b < bones; ++b) {
    const KeyChannel& channel = clip.channels[b];
    if (channel.keys.empty()) continue;
    std::vector<float> times, values;
    // A key's time is the sum of the durations before it. Durations 1, 2, 1 at 30 fps put the keys
    // at frames 0, 1 and 3, or 0, 1/30 and 0.1 s; the last duration moves no key.
    uint64_t frame = 0;
    bool increasing = true;
    for (size_t k = 0; k < channel.keys.size(); ++k) {
      const float t = static_cast<float>(static_cast<double>(frame) / fps);
      // Compared after rounding to float, since those are the times written. A duration of 0 gives
      // two equal times and fails here.
      if (!times.empty() && !(t > times.back())) increasing = false;
      times.push_back(t);
      // A key without a stored duration lasts one frame, so an empty table means evenly spaced
      // keys.
      frame += k < channel.durations.size() ? channel.durations[k] : 1;
      bool changed = false;
      const auto q = unit_quaternion(channel.keys[k], changed);
      if (changed) tracks.exact.push_back(json{{"bone", b}, {"key", k}, {"value", floats_json(channel.keys[k])}});
      values.insert(values.end(), q.begin(), q.end());
    }
    if (!increasing) {
      // Times that do not increase cannot drive a glTF channel: the keys
      // travel in extras only.
      json keys = json::array();
      for (const auto& q : channel.keys) keys.push_back(floats_json(q));
      tracks.exact.push_back(json{{"bone", b}, {"keys", keys}});
      doc.notes.push_back("clip " + loaded.name + " bone " + std::to_string(b) +
                          ": key times do not increase (keys kept in extras only)");
      continue;
    }
    tinygltf::AnimationSampler sampler;
    // The key count is part of the key because missing durations count as one: two channels with
    // empty tables but 5 and 6 keys need different time lists.
    const TimeKey key{channel.durations, fps, channel.keys.size()};
    auto cached = cache.find(key);
    if (cached == cache.end()) cached = cache.emplace(key, add_float_accessor(doc, times, TINYGLTF_TYPE_SCALAR, true)).first;
    sampler.input = cached->second;
    sampler.output = add_float_accessor(doc, values, TINYGLTF_TYPE_VEC4, false);
    sampler.interpolation = "LINEAR";
    tracks.samplers.push_back(sampler);
    tinygltf::AnimationChannel out;
    out.sampler = static_cast<int>(tracks.samplers.size() - 1);
    out.target_node = skeleton.joints[b];
    out.target_path = "rotation";
    tracks.channels.push_back(out);
  }
  // Translations have one slot more than the frame count. With 10 frames and 3 bones the table
  // must hold 33 vectors to be used; widening to 64 bits first keeps the sum and product from
  // wrapping at 32.
  const uint64_t slots = static_cast<uint64_t>(clip.frames) + 1;
  if ((clip.flags & kClipTranslations) != 0 && !clip.translations.empty() &&
      clip.translations.size() == slots * clip.bone_count) {
    std::vector<float> times;
    for (uint64_t f = 0; f < slots; ++f) times.push_back(static_cast<float>(static_cast<double>(f) / fps));
    int input = -1;
    for (size_t b = 0; b < bones; ++b) {
      std::vector<float> values;
      for (uint64_t f = 0; f < slots; ++f) {
        // The table runs slot by slot, with the bones inside each slot: with 3 bones, slot 2 of
        // bone 1 is entry 7.
        const ClipVector& t = clip.translations[static_cast<size_t>(f * clip.bone_count + b)];
        for (float v : t) values.push_back(std::isfinite(v) ? v : 0.0f);
      }
      // Written for the first bone and reused by the rest, so a clip with no bones to drive leaves
      // no unused accessor behind.
      if (input < 0) input = add_float_accessor(doc, times, TINYGLTF_TYPE_SCALAR, true);
      tinygltf::AnimationSampler sampler;
      sampler.input = input;
      sampler.output = add_float_accessor(doc, values, TINYGLTF_TYPE_VEC3, false);
      sampler.interpolation = "LINEAR";
      tracks.samplers.push_back(sampler);
      tinygltf::AnimationChannel out;
      out.sampler = static_cast<int>(tracks.samplers.size() - 1);
      out.target_node = skeleton.joints[b];
      out.target_path = "translation";
      tracks.channels.push_back(out);
    }
  }
  return tracks;
}

// The clip's header values, for its animations.
json clip_header_json(const LoadedClip& loaded) {
  const Clip& clip = loaded.clip;
  return json{{"name", text_json(loaded.name)},
              {"version", clip.version},
              {"header_word", clip.header_word},
              {"fps", clip.fps},
              {"frames", clip.frames},
              {"flags", clip.flags},
              {"loop", (clip.flags & kClipLoop) != 0},
              {"bone_count", clip.bone_count},
              {"event_count", clip.event_count},
              {"translation_count", clip.translation_count}};
}

// Everything of the clip but its keys and translations (in the accessors).
json clip_json(const LoadedClip& loaded) {
  const Clip& clip = loaded.clip;
  json channels = json::array();
  for (const auto& c : clip.channels)
    channels.push_back(json{{"key_count", c.key_count},
                            {"durations_offset", c.durations_offset},
                            {"keys_offset", c.keys_offset},
                            {"has_durations", !c.durations.empty()},
                            {"durations", duration_runs(c.durations)}});
  json out = clip_header_json(loaded);
  out["bones"] = bones_json(clip);
  out["channels"] = channels;
  out["events"] = events_json(clip.events);
  // Translations that no channel carries (their count is not one per bone
  // and frame slot) travel here.
  const uint64_t slots = static_cast<uint64_t>(clip.frames) + 1;
  if (!clip.translations.empty() && clip.translations.size() != slots * clip.bone_count) {
    json t = json::array();
    for (const auto& v : clip.translations) t.push_back(floats_json(v));
    out["translations"] = t;
  }
  return out;
}

// Picks the clip whose bones become the node tree: the reset clip named by the table rows,
// compared without regard to ASCII case, or else the first clip. The pointer refers into set and
// is null when there are no clips.
const LoadedClip* skeleton_clip(const ClipSet& set) {
  if (set.clips.empty()) return nullptr;
  const std::string reset = find_reset_clip_name(set.rows);
  for (const auto& c : set.clips)
    if (!reset.empty() && ascii_lower(c.name) == ascii_lower(reset)) return &c;
  return &set.clips[0];
}

}  // namespace

void export_clip_set(const ClipSet& set, GltfDocument& doc) {
  start_document(doc);
  const int root = add_node(doc, "skeleton", -1);
  const LoadedClip* rig = skeleton_clip(set);
  Skeleton skeleton;
  if (rig != nullptr) skeleton = export_skeleton(rig->clip, doc, root);

  std::map<std::string, size_t> clip_by_name;  // lower-cased name -> clip
  json clips = json::array();
  std::vector<ClipTracks> tracks;
  TimeCache time_cache;
  for (size_t c = 0; c < set.clips.size(); ++c) {
    // emplace keeps the first entry, so when two names differ only in case the earlier clip is the
    // one table rows find.
    clip_by_name.emplace(ascii_lower(set.clips[c].name), c);
    clips.push_back(clip_json(set.clips[c]));
    tracks.push_back(clip_tracks(set.clips[c], skeleton, doc, time_cache));
    if (!tracks.back().exact.empty()) clips.back()["exact_keys"] = tracks.back().exact;
  }
  // Adds one animation playing clip c. The "clip" value in its extras is an index into the scene's
  // "clips" array, where the full record is kept, so both must keep the order of set.clips.
  auto add_animation = [&](size_t c, const std::string& name, const std::string& key) {
    const ClipTracks& t = tracks[c];
    tinygltf::Animation animation;
    animation.name = clean_name(name);
    animation.samplers = t.samplers;
    animation.channels = t.channels;
    json extras = clip_header_json(set.clips[c]);
    extras["clip"] = c;
    if (!key.empty()) extras["slot_key"] = text_json(key);
    if (animation.channels.empty()) return;  // glTF needs a channel; extras of scene 0 keep the clip
    set_extras(animation.extras, extras);
    doc.gltf.animations.push_back(animation);
  };
  // Stays null without a table name, and the scene extras then omit "table".
  json table = nullptr;
  if (set.table_name.empty()) {
    for (size_t c = 0; c < set.clips.size(); ++c) add_animation(c, set.clips[c].name, "");
  } else {
    json rows = json::array();
    for (const auto& row : set.rows) {
      json variants = json::array();
      for (const auto& v : row.variants) {
        variants.push_back(text_json(v));
        // The lookup uses the stripped name in lower case, while the row keeps the variant as
        // written. A variant that finds no clip adds no animation but still appears in its row; a
        // clip named by several variants gets an animation for each.
        const auto found = clip_by_name.find(ascii_lower(strip_bad_suffix(v)));
        if (found != clip_by_name.end()) add_animation(found->second, row.key + "/" + strip_bad_suffix(v), row.key);
      }
      rows.push_back(json{{"key", text_json(row.key)}, {"variants", variants}});
    }
    json missing = json::array();
    for (const auto& m : set.missing) {
      missing.push_back(json{{"name", text_json(m.name)}, {"reason", text_json(m.reason)}});
      doc.notes.push_back("clip " + m.name + " is missing: " + m.reason);
    }
    table = json{{"name", text_json(set.table_name)}, {"rows", rows}, {"missing", missing}};
  }
  tinygltf::Scene scene;
  // The scene takes the table's name, else the first clip's, else "clip".
  scene.name = set.table_name.empty() ? (set.clips.empty() ? "clip" : clean_name(set.clips[0].name))
                                      : clean_name(set.table_name);
  scene.nodes = {root};
  json extras{{"clips", clips}, {"skeleton_clip", rig == nullptr ? json(nullptr) : text_json(rig->name)}};
  if (!table.is_null()) extras["table"] = table;
  set_extras(scene.extras, extras);
  doc.gltf.scenes.push_back(scene);
  doc.gltf.defaultScene = 0;
}

}  // namespace t3di
