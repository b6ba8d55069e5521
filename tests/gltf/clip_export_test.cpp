// Clip and table export: the skeleton, one animation per clip or table
// variant, key times from durations and fps, and the exact clip values.
#include <cstdio>

#include <gtest/gtest.h>

#include "gltf_fixture.h"

namespace t3di::test {
namespace {

// Builds the example clip sets with the main tool, exports them with the glTF tool and reads the
// result back, checking both the standard glTF content and the extras that keep what glTF has no
// place for. Each test works in its own scratch directory, and the build has to come first because
// the export reads the built table and the clips beside it. Animation extras hold an index into
// the scene's clip list, where the exact clip data lives.
std::string build_clip_set(const std::string& name, const std::string& out, const ScratchDir& dir) {
  const ToolResult r = run_tool({"anim", "build", source_path("examples/" + name + ".t3a"), "-o", out}, dir.path);
  // EXPECT rather than ASSERT, since gtest's fatal checks cannot be used in a function that
  // returns a value.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return dir.file(out);
}

TEST(GltfClipExport, ATableGivesOneAnimationPerRowVariantOnOneSkeleton) {
  ScratchDir dir;
  const std::string table = build_clip_set("walker", "walker.adm", dir);
  const ToolResult r = run_gltf_tool({"export", table, "-o", "walker.glb"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const tinygltf::Model gltf = load_gltf(dir.file("walker.glb"));
  std::vector<std::string> names;
  for (const auto& a : gltf.animations) names.push_back(a.name);
  // Each name is the row key and the clip, in row order, so index 2 below is the walk.
  EXPECT_EQ(names, (std::vector<std::string>{"anim_reset/rig", "anim_idle/idle", "anim_walk_forward/walk"}));
  ASSERT_EQ(gltf.skins.size(), 1u);
  EXPECT_EQ(gltf.skins[0].joints.size(), 5u);
  EXPECT_EQ(gltf.nodes[static_cast<size_t>(gltf.skins[0].joints[0])].name, "pelvis");
  const nlohmann::json scene = t3di_extras(gltf.scenes[0].extras);
  EXPECT_EQ(scene["table"]["name"], "walker.adm");
  EXPECT_EQ(scene["skeleton_clip"], "rig");
  ASSERT_EQ(scene["clips"].size(), 3u);
  const nlohmann::json walk = t3di_extras(gltf.animations[2].extras);
  EXPECT_EQ(walk["slot_key"], "anim_walk_forward");
  EXPECT_EQ(walk["loop"], true);
  EXPECT_EQ(walk["header_word"], 80);
  // Follows the animation's clip index into the scene's list.
  const nlohmann::json walk_clip = t3di_extras(gltf.scenes[0].extras)["clips"][walk["clip"].get<size_t>()];
  // Events are hex text: 48 digits, or 24 bytes, for each frame and one more at the end.
  EXPECT_EQ(walk_clip["events"].get<std::string>().size(), 48 * (walk["frames"].get<size_t>() + 1));
  EXPECT_EQ(walk_clip["bones"]["names"][0], "pelvis");
  // Two hex digits per byte, 68 bytes per row, five bones.
  EXPECT_EQ(walk_clip["bones"]["rows"].get<std::string>().size(), 2u * 68 * 5);
  // Rotation key times are the keys' start frames over fps.
  const auto& channel = gltf.animations[2].channels[0];
  EXPECT_EQ(channel.target_path, "rotation");
  const auto times = accessor_values(gltf, gltf.animations[2].samplers[static_cast<size_t>(channel.sampler)].input);
  const double fps = walk["fps"];
  double frame = 0;
  for (size_t k = 0; k < times.size(); ++k) {
    // Key times are stored as floats, so both sides are narrowed before comparing.
    EXPECT_FLOAT_EQ(static_cast<float>(times[k]), static_cast<float>(frame / fps));
    // Runs [duration, count]; the walk's keys last one frame each.
    EXPECT_EQ(walk_clip["channels"][0]["durations"], nlohmann::json::parse("[[1, " + std::to_string(times.size()) + "]]"));
    frame += 1;
  }
}

TEST(GltfClipExport, AMissingClipIsANoteAndStaysInTheTable) {
  ScratchDir dir;
  const std::string table = build_clip_set("walker", "walker.adm", dir);
  // The table still names the clip after its file is gone; the export must go on with a note and
  // exit code 0.
  std::remove(dir.file("walk.bad").c_str());
  const ToolResult r = run_gltf_tool({"export", table, "-o", "walker.glb"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "tessarin-gltf: note: clip walk.bad is missing: no walk.bad beside the table\n");
  const tinygltf::Model gltf = load_gltf(dir.file("walker.glb"));
  EXPECT_EQ(gltf.animations.size(), 2u);
  const nlohmann::json table_extras = t3di_extras(gltf.scenes[0].extras)["table"];
  // All three rows stay, although only two animations could be written.
  EXPECT_EQ(table_extras["rows"].size(), 3u);
  EXPECT_EQ(table_extras["missing"][0]["name"], "walk.bad");
}

TEST(GltfClipExport, ASingleClipKeepsItsHeaderAndKeysExactly) {
  ScratchDir dir;
  const std::string clip = build_clip_set("lever", "lever.bad", dir);
  ASSERT_EQ(run_gltf_tool({"export", clip, "-o", "lever.gltf"}, dir.path).exit_code, 0);
  const tinygltf::Model gltf = load_gltf(dir.file("lever.gltf"));
  ASSERT_EQ(gltf.animations.size(), 1u);
  EXPECT_EQ(gltf.animations[0].name, "lever");
  const nlohmann::json extras = t3di_extras(gltf.animations[0].extras);
  EXPECT_EQ(extras["version"], 0);
  EXPECT_EQ(extras["fps"], 15);
  // Digits 40 to 47 are the last four bytes of the first 24-byte event.
  EXPECT_EQ(extras["loop"], false);
  // A version 0 clip stores no trigger word: the first event's is all ones.
  EXPECT_EQ(t3di_extras(gltf.scenes[0].extras)["clips"][0]["events"].get<std::string>().substr(40, 8), "ffffffff");
  // The handle's keys, file axes, as floats.
  const auto& channels = gltf.animations[0].channels;
  ASSERT_EQ(channels.size(), 2u);
  const auto keys = accessor_values(gltf, gltf.animations[0].samplers[static_cast<size_t>(channels[1].sampler)].output);
  // Three keys of four quaternion components, so 4 and 6 are x and z of the second key. 0.38268343
  // is sin(22.5 degrees), a turn of 45 degrees about z.
  ASSERT_EQ(keys.size(), 12u);
  EXPECT_EQ(static_cast<float>(keys[4]), 0.0f);
  EXPECT_EQ(static_cast<float>(keys[6]), 0.38268343f);  // text a lands in file z
}

}  // namespace
}  // namespace t3di::test
