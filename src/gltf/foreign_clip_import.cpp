// The animations of a glTF file without our extras as a clip set; the rules
// are in clip_import.h.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

#include "gltf/clip_import.h"
#include "gltf/foreign_skeleton.h"
#include "gltf/sampler_track.h"
#include "sceneexport/texture_files.h"

namespace t3di {
namespace {

constexpr double kDefaultFps = 30;
constexpr double kMaxFps = 1000;
// Joint-frame samples taken for the whole file: far past any real set, and
// a bound on the work a hostile file can ask for.
constexpr uint64_t kSampleBudget = uint64_t{1} << 21;
constexpr double kKeyTolerance = 1e-5;    // radians a dropped frame may lie off its keys
constexpr double kMoveTolerance = 1e-6;   // metres a joint may lie off its rest and not move
constexpr double kOnFrame = 1e-3;         // of a frame: a key time this near a frame is on it
constexpr uint64_t kMaxDuration = 65535;  // a key duration is 16 bits
constexpr size_t kClipNameBytes = 63;     // a table's variant field
constexpr const char* kRestClip = "rest";
constexpr const char* kResetKey = "anim_reset";

// The tracks one animation gives each bone; the first channel of a bone and
// path counts.
struct BoneTracks {
  std::optional<SamplerTrack> rotation;
  std::optional<SamplerTrack> translation;
};

struct AnimationTracks {
  std::map<size_t, BoneTracks> bones;  // by bone; a bone no channel moves has none
  double start = 0;
  double end = 0;
  bool any = false;
};

// A scale channel that scales: one whose values are not all 1 (Blender
// writes scale channels of 1 for every joint, which lose nothing).
bool scales(const tinygltf::Model& gltf, const tinygltf::Animation& animation,
            const tinygltf::AnimationChannel& channel) {
  if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= animation.samplers.size()) return false;
  SamplerTrack track;
  std::string reason;
  if (!read_sampler_track(gltf, animation.samplers[static_cast<size_t>(channel.sampler)], 3, track, reason)) return true;
  const size_t step = track.interpolation == Interpolation::kCubicSpline ? 3 : 1;
  for (size_t k = 0; k < track.times.size(); ++k)
    for (size_t c = 0; c < 3; ++c)
      if (std::fabs(track.values[(k * step + (step == 3 ? 1 : 0)) * 3 + c] - 1) > kMoveTolerance) return true;
  return false;
}

AnimationTracks read_animation(const tinygltf::Model& gltf, const tinygltf::Animation& animation,
                               const std::string& label, const Skeleton& skeleton, std::vector<std::string>& notes) {
  AnimationTracks out;
  bool scale = false, weights = false;
  for (size_t c = 0; c < animation.channels.size(); ++c) {
    const auto& channel = animation.channels[c];
    const std::string where = "animation " + label + " channel " + std::to_string(c);
    const int node = channel.target_node;
    const int bone = node >= 0 && static_cast<size_t>(node) < skeleton.bone_of_node.size()
                         ? skeleton.bone_of_node[static_cast<size_t>(node)]
                         : -1;
    if (channel.target_path == "weights") {
      weights = true;
      continue;
    }
    if (channel.target_path == "scale") {
      scale = scale || (bone >= 0 && scales(gltf, animation, channel));
      continue;
    }
    if (channel.target_path != "rotation" && channel.target_path != "translation") {
      notes.push_back(where + " animates '" + channel.target_path + "' (skipped)");
      continue;
    }
    if (bone < 0) {
      notes.push_back(where + " moves node " + std::to_string(node) +
                      ", which is not a joint of the skeleton (skipped)");
      continue;
    }
    if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= animation.samplers.size()) {
      notes.push_back(where + " names no sampler (skipped)");
      continue;
    }
    const bool rotation = channel.target_path == "rotation";
    BoneTracks& tracks = out.bones[static_cast<size_t>(bone)];
    auto& slot = rotation ? tracks.rotation : tracks.translation;
    if (slot.has_value()) continue;
    SamplerTrack track;
    std::string reason;
    if (!read_sampler_track(gltf, animation.samplers[static_cast<size_t>(channel.sampler)], rotation ? 4 : 3, track,
                            reason)) {
      notes.push_back(where + ": " + reason + " (skipped)");
      continue;
    }
    const double first = track.times.front(), last = track.times.back();
    out.start = out.any ? std::min(out.start, first) : first;
    out.end = out.any ? std::max(out.end, last) : last;
    out.any = true;
    slot = std::move(track);
  }
  if (scale) notes.push_back("animation " + label + " scales joints (skipped: clips carry rotations and translations)");
  if (weights) notes.push_back("animation " + label + " animates morph target weights (skipped)");
  return out;
}

// The frames of a track's keys: for LINEAR a key on a frame is a clip key
// there; for STEP also the frame before it, which holds the earlier value;
// CUBICSPLINE curves are kept at every frame.
void mark_track_frames(const SamplerTrack& track, double start, double fps, std::vector<char>& keep) {
  const size_t last = keep.size() - 1;
  if (track.interpolation == Interpolation::kCubicSpline) {
    std::fill(keep.begin(), keep.end(), 1);
    return;
  }
  for (float time : track.times) {
    const double x = (static_cast<double>(time) - start) * fps;
    const double frame = std::round(x);
    if (std::fabs(x - frame) > kOnFrame || frame < 0 || frame > static_cast<double>(last)) continue;
    const auto f = static_cast<size_t>(frame);
    keep[f] = 1;
    if (track.interpolation == Interpolation::kStep && f > 0) keep[f - 1] = 1;
  }
}

// Spherical interpolation from one key to the next, with its angle worked
// out once for the frames between.
struct Arc {
  TrackValue from{}, to{};
  double angle = 0;
  double inverse_sine = 0;  // 0: so short an arc that a straight mix is exact
  Arc(const TrackValue& a, const TrackValue& b) : from(a), to(b) {
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (dot < 0) {
      dot = -dot;
      for (double& c : to) c = -c;
    }
    if (dot < 0.9999) {
      angle = std::acos(dot);
      inverse_sine = 1 / std::sin(angle);
    }
  }
  TrackValue at(double u) const {
    const double wa = inverse_sine == 0 ? 1 - u : std::sin((1 - u) * angle) * inverse_sine;
    const double wb = inverse_sine == 0 ? u : std::sin(u * angle) * inverse_sine;
    return {wa * from[0] + wb * to[0], wa * from[1] + wb * to[1], wa * from[2] + wb * to[2], wa * from[3] + wb * to[3]};
  }
};

// True when two rotations of near unit length lie more than kKeyTolerance
// apart: through the chord between them, as the arc cosine of a dot product
// near 1 is not exact enough.
bool apart(const TrackValue& p, const ClipQuaternion& q) {
  static const double kChord = 2 * std::sin(kKeyTolerance / 4);
  const double sign = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3] < 0 ? -1 : 1;
  double chord = 0;
  for (size_t c = 0; c < 4; ++c) chord += (p[c] - sign * q[c]) * (p[c] - sign * q[c]);
  return chord > kChord * kChord;
}

// Keeps every frame between two kept frames (or after the last) that the
// keys do not give back: spherical interpolation between kept frames, the
// last key held to the end.
void keep_frames_keys_miss(const std::vector<ClipQuaternion>& q, std::vector<char>& keep) {
  const size_t count = q.size();
  auto value = [&](size_t f) { return TrackValue{q[f][0], q[f][1], q[f][2], q[f][3]}; };
  size_t a = 0;
  for (size_t b = 1; b <= count; ++b) {
    if (b < count && !keep[b]) continue;
    const Arc arc(value(a), value(b < count ? b : a));
    bool miss = false;
    for (size_t j = a + 1; j < b && !miss; ++j)
      miss = apart(arc.at(static_cast<double>(j - a) / static_cast<double>(b - a)), q[j]);
    if (miss) {
      for (size_t j = a + 1; j < b; ++j) keep[j] = 1;
    }
    a = b;
  }
}

// The channel of the kept frames: each key lasts until the next kept frame
// (the last until the clip's end), a duration past 16 bits cut by a key of
// the sampled value. False when it would hold more than `max_keys`.
bool channel_of(const std::vector<ClipQuaternion>& q, std::vector<char>& keep, uint64_t max_keys, KeyChannel& channel) {
  keep[0] = 1;
  keep_frames_keys_miss(q, keep);
  channel = KeyChannel{};
  channel.keys.push_back(q[0]);
  size_t last = 0;
  for (size_t f = 1; f <= q.size(); ++f) {
    if (f < q.size() && !keep[f] && f - last < kMaxDuration) continue;
    channel.durations.push_back(static_cast<uint16_t>(f - last));
    if (f == q.size()) break;
    if (channel.keys.size() >= max_keys) return false;
    channel.keys.push_back(q[f]);
    last = f;
  }
  channel.key_count = static_cast<uint32_t>(channel.keys.size());
  return true;
}

double animation_fps(const tinygltf::Animation& animation) {
  const nlohmann::json extras = t3di_extras_of(animation.extras_json_string);
  const nlohmann::json& value = json_at(extras, "fps");
  if (value.is_number()) {
    const double v = value.get<double>();
    if (v >= 1 && v <= kMaxFps && v == std::floor(v)) return v;
  }
  return kDefaultFps;
}

ClipQuaternion to_float(const TrackValue& q) {
  return {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3])};
}

// One animation being resampled into a clip.
struct Resampling {
  const Skeleton& skeleton;
  AnimationTracks& tracks;
  double fps;
  size_t slots;  // frames + 1
  double time(size_t frame) const { return tracks.start + static_cast<double>(frame) / fps; }
  double snap() const { return kOnFrame / fps; }
};

// A bone's translation at a frame: its rest translation, or its track's
// through the nodes above it.
Vector translation_at(Resampling& r, size_t bone, size_t frame) {
  const Bone& b = r.skeleton.bones[bone];
  const auto found = r.tracks.bones.find(bone);
  if (found == r.tracks.bones.end() || !found->second.translation.has_value()) return b.rest.translation;
  const TrackValue local = evaluate_track(*found->second.translation, r.time(frame), r.snap());
  return compose(b.offset, Rigid{{0, 0, 0, 1}, {local[0], local[1], local[2]}, false}).translation;
}

bool any_joint_moves(Resampling& r) {
  for (size_t b = 0; b < r.skeleton.bones.size(); ++b) {
    const auto found = r.tracks.bones.find(b);
    if (found == r.tracks.bones.end() || !found->second.translation.has_value()) continue;
    const Vector& rest = r.skeleton.bones[b].rest.translation;
    for (size_t f = 0; f < r.slots; ++f) {
      const Vector v = translation_at(r, b, f);
      for (size_t c = 0; c < 3; ++c)
        if (std::fabs(v[c] - rest[c]) > kMoveTolerance) return true;
    }
  }
  return false;
}

// A bone's rotation at every frame, with the frames its track's keys fall on
// marked in `keep`.
void sample_rotations(Resampling& r, size_t bone, std::vector<ClipQuaternion>& q, std::vector<char>& keep) {
  const Bone& b = r.skeleton.bones[bone];
  const auto found = r.tracks.bones.find(bone);
  std::fill(keep.begin(), keep.end(), 0);
  if (found == r.tracks.bones.end() || !found->second.rotation.has_value()) {
    std::fill(q.begin(), q.end(), to_float(b.rest.rotation));
    return;
  }
  SamplerTrack& track = *found->second.rotation;
  mark_track_frames(track, r.tracks.start, r.fps, keep);
  for (size_t f = 0; f < r.slots; ++f) {
    const TrackValue local = evaluate_track(track, r.time(f), r.snap());
    q[f] = to_float(b.offset.identity ? local : quaternion_product(b.offset.rotation, local));
  }
}

// The clip of one animation, or nothing when its file would pass the
// loader's size (`size` then holds the bytes counted so far, past it).
std::optional<Clip> sample_clip(Resampling& r, uint64_t& size) {
  const size_t n = r.skeleton.bones.size();
  Clip clip;
  clip.version = 1;
  clip.header_word = 80;
  clip.fps = static_cast<uint32_t>(r.fps);
  clip.frames = static_cast<uint32_t>(r.slots - 1);
  clip.bone_count = static_cast<uint32_t>(n);
  size = kClipHeaderSize + (12 + kClipBoneRecordSize) * uint64_t{n};
  if (any_joint_moves(r)) {
    size += 12 * uint64_t{n} * (r.slots + 1);
    if (size > kClipSizeLimit) return std::nullopt;
    clip.flags |= kClipFlagTranslations;
    clip.translations.resize(n * r.slots);
    for (size_t b = 0; b < n; ++b)
      for (size_t f = 0; f < r.slots; ++f) {
        const Vector v = translation_at(r, b, f);
        clip.translations[f * n + b] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
      }
    clip.translation_count = clip.translations.size();
  }
  std::vector<ClipQuaternion> q(r.slots);
  std::vector<char> keep(r.slots);
  for (size_t b = 0; b < n; ++b) {
    sample_rotations(r, b, q, keep);
    KeyChannel channel;
    // A key takes 18 bytes at least (16 and its duration).
    const bool fits =
        channel_of(q, keep, (kClipSizeLimit - std::min<uint64_t>(size, kClipSizeLimit)) / 18 + 1, channel);
    const uint64_t keys = channel.keys.size();
    size += (2 * keys + 3) / 4 * 4 + 16 * keys;
    if (!fits || size > kClipSizeLimit) return std::nullopt;
    clip.channels.push_back(std::move(channel));
  }
  return clip;
}

// The bone records every clip shares: parents, rest positions, lengths (the
// distance to the first child), and the bind of each clip's own first key.
void set_bone_records(const Skeleton& skeleton, Clip& clip) {
  const size_t n = skeleton.bones.size();
  clip.bones.resize(n);
  for (size_t b = 0; b < n; ++b) {
    const Bone& bone = skeleton.bones[b];
    ClipBone& record = clip.bones[b];
    record.name = bone.name;
    record.parent = bone.parent;
    for (size_t c = 0; c < 3; ++c) record.position[c] = static_cast<float>(bone.rest.translation[c]);
    const ClipQuaternion& key = clip.channels[b].keys[0];
    record.bind = bind_matrix(key[0], key[1], key[2], key[3]);
  }
  for (size_t b = n; b-- > 1;) {
    const int parent = skeleton.bones[b].parent;
    if (parent < 0) continue;
    const Vector& t = skeleton.bones[b].rest.translation;
    clip.bones[static_cast<size_t>(parent)].length =
        static_cast<float>(std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]));
  }
}

// The rest pose as a clip of one frame: every bone's rest rotation twice.
Clip rest_clip(const Skeleton& skeleton) {
  Clip clip;
  clip.version = 1;
  clip.header_word = 80;
  clip.fps = static_cast<uint32_t>(kDefaultFps);
  clip.frames = 1;
  clip.bone_count = static_cast<uint32_t>(skeleton.bones.size());
  for (const Bone& bone : skeleton.bones) {
    const ClipQuaternion key = to_float(bone.rest.rotation);
    KeyChannel channel;
    channel.keys = {key, key};
    channel.key_count = 2;
    clip.channels.push_back(std::move(channel));
  }
  set_bone_records(skeleton, clip);
  return clip;
}

// A clip name that `anim build` takes as a file name and the table as a
// variant: no byte a file name cannot hold, no control byte, no space at
// either end, no ".bad" ending, at most 63 bytes; "clip" for none.
std::string bare_clip_name(const std::string& name) {
  std::string bare = name.empty() ? "clip" : name;
  for (char& c : bare) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("/\\:|*?<>\"").find(c) != std::string_view::npos) c = '_';
  }
  bare = cut_bytes(bare, kClipNameBytes);
  if (bare.empty()) bare = "clip";
  if (bare.front() == ' ') bare.front() = '_';
  if (bare.back() == ' ') bare.back() = '_';
  if (bare == "." || bare == "..") bare.assign(bare.size(), '_');
  if (strip_bad_suffix(bare) != bare) bare[bare.size() - 4] = '_';
  return bare;
}

// A slot key the table writer takes: six to 63 bytes, one plain token.
bool is_table_key(const std::string& key) {
  if (key.size() < 6 || key.size() >= kTableNameField || key.front() == '/' || key.find("//") != std::string::npos)
    return false;
  for (char c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view(" \t,\";").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// "anim_" and the clip name, as a table key.
std::string key_of_clip(const std::string& clip) {
  std::string key = "anim_" + clip;
  for (char& c : key)
    if (std::string_view(" ,;").find(c) != std::string_view::npos) c = '_';
  return cut_bytes(key, kTableNameField - 1);
}

// The slot key and clip name an animation gives: "<key>/<clip>" as our
// export names them, else the name as the clip and "anim_<clip>" as the key.
struct Naming {
  std::string key;
  std::string clip;  // as written in the file, before it is made bare
};

Naming naming_of(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash + 1 < name.size() && is_table_key(name.substr(0, slash)))
    return {name.substr(0, slash), name.substr(slash + 1)};
  return {"", name};
}

// The channels of two animations are the same tracks (our export writes a
// clip named by two rows as two animations of the same samplers).
bool same_tracks(const tinygltf::Animation& a, const tinygltf::Animation& b) {
  if (a.channels.size() != b.channels.size()) return false;
  for (size_t c = 0; c < a.channels.size(); ++c) {
    const auto& x = a.channels[c];
    const auto& y = b.channels[c];
    if (x.target_node != y.target_node || x.target_path != y.target_path) return false;
    const bool xs = x.sampler >= 0 && static_cast<size_t>(x.sampler) < a.samplers.size();
    const bool ys = y.sampler >= 0 && static_cast<size_t>(y.sampler) < b.samplers.size();
    if (xs != ys) return false;
    if (!xs) continue;
    const auto& s = a.samplers[static_cast<size_t>(x.sampler)];
    const auto& t = b.samplers[static_cast<size_t>(y.sampler)];
    if (s.input != t.input || s.output != t.output || s.interpolation != t.interpolation) return false;
  }
  return true;
}

struct Output {
  ClipSet& set;
  std::vector<std::string>& notes;
  std::map<std::string, size_t> clip_by_name;  // lower-cased name -> clip
  std::vector<size_t> animation_of_clip;       // glTF animation of each clip (npos for the rest pose)
};

std::string unique_name(const Output& out, const std::string& name) {
  if (out.clip_by_name.count(ascii_lower(name)) == 0) return name;
  for (size_t k = 2;; ++k) {
    std::string suffix(1, '_');
    suffix += std::to_string(k);
    const std::string candidate = cut_bytes(name, kClipNameBytes - suffix.size()) + suffix;
    if (out.clip_by_name.count(ascii_lower(candidate)) == 0) return candidate;
  }
}

void add_variant(ClipSet& set, const std::string& key, const std::string& clip, std::vector<std::string>& notes) {
  for (TableRow& row : set.rows) {
    if (!equals_ignoring_case(row.key, key)) continue;
    for (const std::string& v : row.variants)
      if (equals_ignoring_case(v, clip)) return;
    if (row.variants.size() < kTableMaxVariants) {
      row.variants.push_back(clip);
      return;
    }
    notes.push_back("row '" + key + "' holds " + std::to_string(kTableMaxVariants) + " variants: clip '" + clip +
                    "' is in no row");
    return;
  }
  set.rows.push_back(TableRow{key, {clip}});
}

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

// The frames of a time span: a whole number of frames within 1/1000 of a
// frame, else rounded up; at least 1.
double frame_count(double seconds, double fps) {
  const double span = seconds * fps;
  const double whole = std::round(span);
  return std::max(1.0, std::fabs(span - whole) <= kOnFrame ? whole : std::ceil(span));
}

std::string too_large_note(const std::string& label, uint64_t bytes) {
  return "animation " + label + " is skipped: its clip would take at least " + std::to_string(bytes) +
         " bytes, over the loader's " + std::to_string(kClipSizeLimit);
}

// Adds a clip under its bare, unique name, in its row.
void add_clip(Output& out, size_t animation, const std::string& label, const Naming& naming, Clip clip) {
  const std::string bare = bare_clip_name(naming.clip);
  LoadedClip loaded;
  loaded.name = unique_name(out, bare);
  loaded.clip = std::move(clip);
  if (loaded.name != naming.clip)
    out.notes.push_back("animation " + label + " is written as clip " + in_quotes(loaded.name) +
                        (bare == naming.clip ? ": two clips cannot share a name"
                                             : ": `anim build` takes only a bare file name of at most 63 bytes"));
  const std::string key = naming.key.empty() ? key_of_clip(loaded.name) : naming.key;
  out.clip_by_name.emplace(ascii_lower(loaded.name), out.set.clips.size());
  out.animation_of_clip.push_back(animation);
  add_variant(out.set, key, loaded.name, out.notes);
  out.set.clips.push_back(std::move(loaded));
}

}  // namespace

bool import_foreign_clips(const GltfInput& input, const std::string& table_name, ClipSet& set,
                          std::vector<std::string>& notes) {
  const tinygltf::Model& gltf = input.gltf;
  if (gltf.animations.empty()) return false;
  const Skeleton skeleton = build_skeleton(gltf, notes);
  if (skeleton.bones.empty()) return false;
  Output out{set, notes, {}, {}};
  set.table_name = table_name;
  uint64_t budget = kSampleBudget;
  const size_t n = skeleton.bones.size();
  for (size_t a = 0; a < gltf.animations.size(); ++a) {
    const tinygltf::Animation& animation = gltf.animations[a];
    const std::string label = animation.name.empty() ? std::to_string(a) : in_quotes(animation.name);
    const Naming naming = naming_of(animation.name);
    // A clip named again by another row of our export: the same clip.
    const std::string bare = bare_clip_name(naming.clip);
    const auto known = out.clip_by_name.find(ascii_lower(bare));
    if (!naming.key.empty() && known != out.clip_by_name.end() && out.animation_of_clip[known->second] < a &&
        same_tracks(gltf.animations[out.animation_of_clip[known->second]], animation)) {
      add_variant(set, naming.key, set.clips[known->second].name, notes);
      continue;
    }
    // The least a clip takes (its bone records; two frames), checked before
    // any channel is read.
    const uint64_t records = kClipHeaderSize + (12 + kClipBoneRecordSize) * uint64_t{n};
    if (records > kClipSizeLimit) {
      notes.push_back(too_large_note(label, records));
      continue;
    }
    if (2 * uint64_t{n} > budget) {
      notes.push_back("animation " + label + " is skipped: the importer's " + std::to_string(kSampleBudget) +
                      " samples are spent");
      continue;
    }
    AnimationTracks tracks = read_animation(gltf, animation, label, skeleton, notes);
    if (!tracks.any) {
      notes.push_back("animation " + label + " moves no joint of the skeleton (skipped)");
      continue;
    }
    const double fps = animation_fps(animation);
    const double frames = frame_count(tracks.end - tracks.start, fps);
    const double samples = (frames + 1) * static_cast<double>(n);
    if (samples > static_cast<double>(budget)) {
      notes.push_back("animation " + label + " is skipped: " + std::to_string(n) + " joints over " +
                      (frames < 1e15 ? std::to_string(static_cast<uint64_t>(frames) + 1) : std::string("too many")) +
                      " frames pass the importer's " + std::to_string(kSampleBudget) + " samples");
      continue;
    }
    budget -= static_cast<uint64_t>(samples);
    Resampling resampling{skeleton, tracks, fps, static_cast<size_t>(frames) + 1};
    uint64_t size = 0;
    std::optional<Clip> clip = sample_clip(resampling, size);
    if (!clip.has_value()) {
      notes.push_back(too_large_note(label, size));
      continue;
    }
    set_bone_records(skeleton, *clip);
    add_clip(out, a, label, naming, std::move(*clip));
  }
  if (set.clips.empty()) return false;
  if (find_reset_clip_name(set.rows).empty()) {
    LoadedClip rest;
    rest.name = unique_name(out, kRestClip);
    rest.clip = rest_clip(skeleton);
    notes.push_back("no animation fills the reset slot: clip " + in_quotes(rest.name) +
                    " holds the skeleton's rest pose, in row " + kResetKey);
    set.rows.insert(set.rows.begin(), TableRow{kResetKey, {rest.name}});
    set.clips.insert(set.clips.begin(), std::move(rest));
  }
  return true;
}

}  // namespace t3di
