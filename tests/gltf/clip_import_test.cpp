// tessarin-gltf import of the animations of a glTF file without our extras:
// resampled into a clip set that `anim build` takes.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "foreign_gltf.h"
#include "gltf_fixture.h"

namespace t3di::test {
namespace {

using nlohmann::json;

// Half-turn angles as quaternions about x, in glTF order x, y, z, w.
std::vector<float> about_x(double degrees) {
  const double h = degrees * M_PI / 360;
  return {static_cast<float>(std::sin(h)), 0, 0, static_cast<float>(std::cos(h))};
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A skeleton of three joints under an armature node, listed in the skin as
// hip, head, spine (so the head comes before its parent), a prop node that
// is no joint, and no animations yet.
ForeignGltf skeleton_fixture() {
  ForeignGltf g;
  g.doc["scene"] = 0;
  g.doc["scenes"] = json::array({{{"nodes", {0, 4}}}});
  g.doc["nodes"] = json::array({
      {{"name", "Armature"}, {"children", {1}}},
      {{"name", "hip"}, {"translation", {0, 1, 0}}, {"children", {2}}},
      {{"name", "spine"}, {"translation", {0, 0.5, 0}}, {"rotation", about_x(10)}, {"children", {3}}},
      {{"name", "head"}, {"translation", {0, 0.25, 0}}},
      {{"name", "prop"}},
  });
  g.doc["skins"] = json::array({{{"joints", {1, 3, 2}}}});
  g.doc["animations"] = json::array();
  return g;
}

// Adds an animation of one channel per entry: node, path, interpolation,
// times, values.
struct Channel {
  int node;
  std::string path;
  std::string interpolation;
  std::vector<float> times;
  std::vector<float> values;
};

void add_animation(ForeignGltf& g, const std::string& name, const std::vector<Channel>& channels) {
  json animation{{"name", name}, {"channels", json::array()}, {"samplers", json::array()}};
  for (const Channel& c : channels) {
    const int input = g.floats(c.times, "SCALAR");
    const int output = g.floats(c.values, c.path == "rotation" ? "VEC4" : c.path == "weights" ? "SCALAR" : "VEC3");
    animation["channels"].push_back(
        {{"sampler", animation["samplers"].size()}, {"target", {{"node", c.node}, {"path", c.path}}}});
    animation["samplers"].push_back({{"input", input}, {"output", output}, {"interpolation", c.interpolation}});
  }
  g.doc["animations"].push_back(animation);
}

ToolResult import_and_build(const ForeignGltf& g, const ScratchDir& dir) {
  write_file(dir.file("rig.gltf"), g.text());
  ToolResult r = run_gltf_tool({"import", "rig.gltf", "-o", "rig.t3a"}, dir.path);
  if (r.exit_code != 0) return r;
  const ToolResult built = run_tool({"anim", "build", "rig.t3a", "-o", "rig.adm"}, dir.path);
  EXPECT_EQ(built.exit_code, 0) << built.err;
  return r;
}

TEST(GltfClipImport, AnimationsOnASkinBecomeClips) {
  ForeignGltf g = skeleton_fixture();
  // Spine turned there and back (LINEAR), the hip moved forward.
  add_animation(g, "Swing",
                {{2, "rotation", "LINEAR", {0, 0.1f, 0.2f}, joined({about_x(10), about_x(90), about_x(10)})},
                 {1, "translation", "LINEAR", {0, 0.2f}, {0, 1, 0, 0, 1, 0.3f}}});
  // The head held at three angles (STEP).
  add_animation(g, "Look", {{3, "rotation", "STEP", {0, 0.1f, 0.2f}, joined({about_x(0), about_x(20), about_x(-20)})}});
  // The hip eased from one angle to another (CUBICSPLINE, flat tangents).
  add_animation(g, "Ease",
                {{1, "rotation", "CUBICSPLINE", {0, 0.1f},
                  joined({{0, 0, 0, 0}, about_x(0), {0, 0, 0, 0}, {0, 0, 0, 0}, about_x(60), {0, 0, 0, 0}})}});
  ScratchDir dir;
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tessarin-gltf: note: no animation fills the reset slot: clip 'rest' holds the skeleton's rest pose, in "
            "row anim_reset\n");
  const ToolResult info = run_tool({"anim", "info", "rig.adm", "--keys"}, dir.path);
  // The skin lists the head before its parent: bones run hip, spine, head.
  // Swing: the spine keyed where its LINEAR keys fall (frames 0, 3, 6), the
  // other joints hold their rest rotations. Look: STEP keys hold until the
  // frame before the next. Ease: a CUBICSPLINE curve keyed at every frame.
  EXPECT_EQ(info.out,
      "table rig.adm: 4 rows, 4 clips\n"
      "  anim_reset                               rest\n"
      "  anim_Swing                               Swing\n"
      "  anim_Look                                Look\n"
      "  anim_Ease                                Ease\n"
      "clip rest: version 1, fps 30, frames 1, flags 0x0, bones 3, events 0\n"
      "   0 hip                              parent  -1 length   0.5000 position    0.0000    1.0000    0.0000 keys 2\n"
      "      key   0   0.000000  0.000000  0.000000  1.000000  x1\n"
      "      key   1   0.000000  0.000000  0.000000  1.000000  x1\n"
      "   1 spine                            parent   0 length   0.2500 position    0.0000    0.5000    0.0000 keys 2\n"
      "      key   0   0.087156  0.000000  0.000000  0.996195  x1\n"
      "      key   1   0.087156  0.000000  0.000000  0.996195  x1\n"
      "   2 head                             parent   1 length   0.0000 position    0.0000    0.2500    0.0000 keys 2\n"
      "      key   0   0.000000  0.000000  0.000000  1.000000  x1\n"
      "      key   1   0.000000  0.000000  0.000000  1.000000  x1\n"
      "clip Swing: version 1, fps 30, frames 6, flags 0x2 translations, bones 3, events 0, translated\n"
      "  channels: 3 key sparsely, 3 carry a duration other than one\n"
      "   0 hip                              parent  -1 length   0.5000 position    0.0000    1.0000    0.0000 keys 1\n"
      "      key   0   0.000000  0.000000  0.000000  1.000000  x7\n"
      "   1 spine                            parent   0 length   0.2500 position    0.0000    0.5000    0.0000 keys 3\n"
      "      key   0   0.087156  0.000000  0.000000  0.996195  x3\n"
      "      key   1   0.707107  0.000000  0.000000  0.707107  x3\n"
      "      key   2   0.087156  0.000000  0.000000  0.996195  x1\n"
      "   2 head                             parent   1 length   0.0000 position    0.0000    0.2500    0.0000 keys 1\n"
      "      key   0   0.000000  0.000000  0.000000  1.000000  x7\n"
      "clip Look: version 1, fps 30, frames 6, flags 0x0, bones 3, events 0\n"
      "  channels: 3 key sparsely, 3 carry a duration other than one\n"
      "   0 hip                              parent  -1 length   0.5000 position    0.0000    1.0000    0.0000 keys 1\n"
      "      key   0   0.000000  0.000000  0.000000  1.000000  x7\n"
      "   1 spine                            parent   0 length   0.2500 position    0.0000    0.5000    0.0000 keys 1\n"
      "      key   0   0.087156  0.000000  0.000000  0.996195  x7\n"
      "   2 head                             parent   1 length   0.0000 position    0.0000    0.2500    0.0000 keys 5\n"
      "      key   0   0.000000  0.000000  0.000000  1.000000  x2\n"
      "      key   1   0.000000  0.000000  0.000000  1.000000  x1\n"
      "      key   2   0.173648  0.000000  0.000000  0.984808  x2\n"
      "      key   3   0.173648  0.000000  0.000000  0.984808  x1\n"
      "      key   4  -0.173648  0.000000  0.000000  0.984808  x1\n"
      "clip Ease: version 1, fps 30, frames 3, flags 0x0, bones 3, events 0\n"
      "  channels: 2 key sparsely, 2 carry a duration other than one\n"
      "   0 hip                              parent  -1 length   0.5000 position    0.0000    1.0000    0.0000 keys 4\n"
      "      key   0   0.000000  0.000000  0.000000  1.000000  x1\n"
      "      key   1   0.133099  0.000000  0.000000  0.991103  x1\n"
      "      key   2   0.380284  0.000000  0.000000  0.924870  x1\n"
      "      key   3   0.500000  0.000000  0.000000  0.866025  x1\n"
      "   1 spine                            parent   0 length   0.2500 position    0.0000    0.5000    0.0000 keys 1\n"
      "      key   0   0.087156  0.000000  0.000000  0.996195  x4\n"
      "   2 head                             parent   1 length   0.0000 position    0.0000    0.2500    0.0000 keys 1\n"
      "      key   0   0.000000  0.000000  0.000000  1.000000  x4\n");
  // The hip moves, so every bone carries translations (text axes): the hip
  // from its rest translation 0.3 forward, the others at rest.
  const std::string text = read_file(dir.file("rig.t3a"));
  for (const char* lines : {"bone -1 0 0 1 0.5 hip\n k 0 0 0 1 7\n tr 0 0 1\n tr 0.0500000007 0 1\n",
                            " tr 0.300000012 0 1\nbone 0 0 0 1.5 0.25 spine\n", " tr 0 0 0.25\nclip Look\n"})
    EXPECT_NE(text.find(lines), std::string::npos) << lines << "\n" << text;
}

// Our export of the example clip sets with every extras object removed, as
// a tool that keeps none would pass it on: keys and translations come back
// exactly; the loop flag and the events, which glTF has no place for, do
// not; nor does the lever's 15 fps, resampled at 30.
TEST(GltfClipImport, OurExportsWithoutExtrasComeBackResampled) {
  struct Case {
    const char* example;
    const char* built;
    const char* actual;  // in back/
    const char* report;
  };
  const Case cases[] = {
      {"walker", "walker.adm", "set.adm",
       "3 rows, 3 clips: worst rotation 0 degrees, worst vector 0 m\n"
       "differs: clip 'idle': flags 0x1 vs 0x0\n"
       "differs: clip 'walk': flags 0x3 vs 0x2\n"
       "differs: clip 'walk': 5 events vs 0\n"
       "3 differences\n"},
      {"lever", "lever.bad", "lever.bad",
       "0 rows, 1 clips: worst rotation 0 degrees, worst vector 0 m\n"
       "differs: clip 'lever': version 0 vs 1\n"
       "differs: clip 'lever': fps 15 vs 30\n"
       "differs: clip 'lever': frames 2 vs 4\n"
       "differs: clip 'lever' bone 0 key 0: duration 1 vs 2\n"
       "differs: clip 'lever' bone 0 key 1: duration 1 vs 2\n"
       "differs: clip 'lever' bone 1 key 0: duration 1 vs 2\n"
       "differs: clip 'lever' bone 1 key 1: duration 1 vs 2\n"
       "differs: clip 'lever': 3 events vs 0\n"
       "8 differences\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    ScratchDir dir;
    ASSERT_TRUE(export_example_clip_set(c.example, c.built, "set.gltf", dir));
    json doc = json::parse(read_file(dir.file("set.gltf")));
    drop_extras(doc);
    write_file(dir.file("set.gltf"), doc.dump());
    ToolResult r = run_gltf_tool({"import", "set.gltf", "-o", "set.t3a"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_tool({"anim", "build", "set.t3a", "-o", "back/set.adm"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_tool({"anim", "compare", std::string("orig/") + c.built, std::string("back/") + c.actual}, dir.path);
    EXPECT_EQ(r.out, c.report);
  }
}

// As Blender writes an action: every joint has rotation, translation and
// scale channels, most at rest. Translations at rest and scales of 1 add
// nothing; a turned armature node above the skeleton turns its root.
TEST(GltfClipImport, ChannelsAtRestAddNothingAndNodesAboveAreFoldedIn) {
  ForeignGltf g = skeleton_fixture();
  g.doc["nodes"][0]["rotation"] = about_x(90);
  const std::vector<float> times{0, 0.1f};
  add_animation(g, "Idle",
                {{1, "rotation", "LINEAR", times, joined({about_x(0), about_x(0)})},
                 {1, "translation", "LINEAR", times, {0, 1, 0, 0, 1, 0}},
                 {1, "scale", "LINEAR", times, {1, 1, 1, 1, 1, 1}},
                 {2, "rotation", "LINEAR", times, joined({about_x(10), about_x(30)})},
                 {2, "translation", "LINEAR", times, {0, 0.5f, 0, 0, 0.5f, 0}},
                 {2, "scale", "LINEAR", times, {1, 1, 1, 1, 1, 1}}});
  ScratchDir dir;
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tessarin-gltf: note: no animation fills the reset slot: clip 'rest' holds the skeleton's rest pose, in "
            "row anim_reset\n");
  // The hip stands where the armature's quarter turn about x puts it (glTF
  // +z, text +x, as near as the float quaternion turns it) and is turned by
  // it; the spine keeps its own keys.
  const std::string text = read_file(dir.file("rig.t3a"));
  EXPECT_NE(text.find("clip Idle\nfps 30\nflags 0x0\nframes 3\n"
                      "bone -1 0.99999994039535522 0 3.4228541778702493e-08 0.5 hip\n"
                      " k 0 0.707106769 0 0.707106769 3\n"
                      " k 0 0.707106769 0 0.707106769 1\n"
                      "bone 0 "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" k 0 0.0871557444 0 0.99619472 3\n k 0 0.258819044 0 0.965925813 1\n"), std::string::npos)
      << text;
}

// Without a skin, the nodes the animations turn or move are the bones, in
// node order; the nodes above them are folded into their rest transforms.
// Two roots hang on an added root bone, as a clip has one root.
TEST(GltfClipImport, WithoutASkinTheAnimatedNodesAreTheBones) {
  ForeignGltf g = skeleton_fixture();
  g.doc.erase("skins");
  add_animation(g, "Spin", {{4, "rotation", "LINEAR", {0, 0.1f}, joined({about_x(0), about_x(90)})},
                            {2, "rotation", "LINEAR", {0, 0.1f}, joined({about_x(10), about_x(30)})}});
  ScratchDir dir;
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tessarin-gltf: note: the skeleton has 2 roots: they hang on an added bone 'root' at the origin, as a "
            "clip has one\n"
            "tessarin-gltf: note: no animation fills the reset slot: clip 'rest' holds the skeleton's rest pose, in "
            "row anim_reset\n");
  const ToolResult info = run_tool({"anim", "info", "Spin.bad", "--verbose"}, dir.path);
  EXPECT_EQ(info.out,
            "clip Spin: version 1, fps 30, frames 3, flags 0x0, bones 3, events 0\n"
            "  channels: 3 key sparsely, 3 carry a duration other than one\n"
            "   0 root                             parent  -1 length   1.5000 position    0.0000    0.0000    0.0000 "
            "keys 1\n"
            "   1 spine                            parent   0 length   0.0000 position    0.0000    1.5000    0.0000 "
            "keys 2\n"
            "   2 prop                             parent   0 length   0.0000 position    0.0000    0.0000    0.0000 "
            "keys 2\n");
}

// Channels no clip can take are skipped with a note; an animation left with
// none gives no clip, and a file with no clip fails. Work stays bounded.
TEST(GltfClipImport, BadChannelsAreSkippedWithNotes) {
  const float nan = std::nanf("");
  const std::vector<float> two_turns = joined({about_x(0), about_x(30)});
  struct Case {
    const char* name;
    Channel channel;
    std::string notes;
  };
  const std::string bad = "tessarin-gltf: note: animation 'Bad' ";
  const std::string none = bad + "moves no joint of the skeleton (skipped)\n";
  const std::vector<Case> cases = {
      {"outside the skin", {4, "rotation", "LINEAR", {0, 0.1f}, two_turns},
       bad + "channel 0 moves node 4, which is not a joint of the skeleton (skipped)\n" + none},
      {"NaN time", {2, "rotation", "LINEAR", {0, nan}, two_turns},
       bad + "channel 0: its sampler's times are not increasing finite numbers (skipped)\n" + none},
      {"times going back", {2, "rotation", "LINEAR", {0.1f, 0}, two_turns},
       bad + "channel 0: its sampler's times are not increasing finite numbers (skipped)\n" + none},
      {"fewer values than times", {2, "rotation", "LINEAR", {0, 0.1f, 0.2f}, two_turns},
       bad + "channel 0: its sampler's value count does not match its times (skipped)\n" + none},
      {"NaN value", {1, "translation", "LINEAR", {0, 0.1f}, {0, 1, 0, 0, nan, 0}},
       bad + "channel 0: its sampler holds values that are not finite numbers (skipped)\n" + none},
      {"zero rotation", {2, "rotation", "STEP", {0, 0.1f}, joined({about_x(0), {0, 0, 0, 0}})},
       bad + "channel 0: its sampler holds a rotation of length zero (skipped)\n" + none},
      {"unknown interpolation", {2, "rotation", "SMOOTH", {0, 0.1f}, two_turns},
       bad + "channel 0: its interpolation SMOOTH is not LINEAR, STEP or CUBICSPLINE (skipped)\n" + none},
      {"scale only", {2, "scale", "LINEAR", {0, 0.1f}, {1, 1, 1, 2, 2, 2}},
       bad + "scales joints (skipped: clips carry rotations and translations)\n" + none},
      {"a billion seconds", {2, "rotation", "LINEAR", {0, 1e9f}, two_turns},
       bad + "is skipped: 3 joints over 30000000001 frames pass the importer's 2097152 samples\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForeignGltf g = skeleton_fixture();
    add_animation(g, "Bad", {c.channel});
    ScratchDir dir;
    write_file(dir.file("rig.gltf"), g.text());
    const ToolResult r = run_gltf_tool({"import", "rig.gltf", "-o", "rig.t3a"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.notes + "tessarin-gltf: rig.gltf holds no animation this importer reads\n");
    EXPECT_FALSE(file_exists(dir.file("rig.t3a")));
  }
}

// An animation whose clip file would pass the loader's size is skipped with
// a note as soon as sampling shows it; the others are written.
TEST(GltfClipImport, AClipPastTheLoadersSizeIsSkipped) {
  ForeignGltf g = skeleton_fixture();
  add_animation(g, "Long", {{1, "translation", "LINEAR", {0, 500}, {0, 1, 0, 0, 1, 50}}});
  add_animation(g, "Short", {{1, "translation", "LINEAR", {0, 1}, {0, 1, 0, 0, 1, 5}}});
  ScratchDir dir;
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tessarin-gltf: note: animation 'Long' is skipped: its clip would take at least 540488 bytes, over "
            "the loader's 500000\n"
            "tessarin-gltf: note: no animation fills the reset slot: clip 'rest' holds the skeleton's rest pose, in "
            "row anim_reset\n");
  EXPECT_EQ(list_dir(dir.path),
            (std::vector<std::string>{"Short.bad", "rest.bad", "rig.adm", "rig.gltf", "rig.t3a"}));
}

// An animation of one key (no time span) gives a clip of one frame holding
// it.
TEST(GltfClipImport, AnAnimationOfOneKeyHoldsItForOneFrame) {
  ForeignGltf g = skeleton_fixture();
  add_animation(g, "Pose", {{2, "rotation", "LINEAR", {0.5f}, about_x(45)}});
  ScratchDir dir;
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = read_file(dir.file("rig.t3a"));
  EXPECT_NE(text.find("clip Pose\nfps 30\nflags 0x0\nframes 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bone 0 0 0 1.5 0.25 spine\n k 0 0.382683426 0 0.923879504 2\n"), std::string::npos) << text;
}

// Animation names become bare clip names, each change with a note; a name
// "<key>/<clip>" (as our export names a table's clips) gives the row key.
TEST(GltfClipImport, AnimationNamesBecomeBareClipNames) {
  ForeignGltf g = skeleton_fixture();
  for (const char* name : {"anim_reset/Bind", "Walk Cycle", "walk cycle", "Armature|Run", "", "kick.bad",
                           "anim_attack/Stab", "anim_attack/Slash", " pad "})
    add_animation(g, name, {{2, "rotation", "LINEAR", {0, 0.1f}, joined({about_x(0), about_x(30)})}});
  ScratchDir dir;
  const ToolResult r = import_and_build(g, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tessarin-gltf: note: animation 'walk cycle' is written as clip 'walk cycle_2': two clips cannot share a "
            "name\n"
            "tessarin-gltf: note: animation 'Armature|Run' is written as clip 'Armature_Run': `anim build` takes only "
            "a bare file name of at most 63 bytes\n"
            "tessarin-gltf: note: animation 4 is written as clip 'clip': `anim build` takes only a bare file name of "
            "at most 63 bytes\n"
            "tessarin-gltf: note: animation 'kick.bad' is written as clip 'kick_bad': `anim build` takes only a bare "
            "file name of at most 63 bytes\n"
            "tessarin-gltf: note: animation ' pad ' is written as clip '_pad_': `anim build` takes only a bare file "
            "name of at most 63 bytes\n");
  const std::string text = read_file(dir.file("rig.t3a"));
  EXPECT_EQ(text.substr(0, text.find("clip Bind\n")),
            "t3a 1\n"
            "# clip set of rig.gltf (tessarin-3di anim scene)\n"
            "adm rig.adm\n"
            "row anim_reset \"Bind\"\n"
            "row anim_Walk_Cycle \"Walk Cycle\"\n"
            "row anim_walk_cycle_2 \"walk cycle_2\"\n"
            "row anim_Armature_Run \"Armature_Run\"\n"
            "row anim_clip \"clip\"\n"
            "row anim_kick_bad \"kick_bad\"\n"
            "row anim_attack \"Stab\" \"Slash\"\n"
            "row anim__pad_ \"_pad_\"\n");
}

}  // namespace
}  // namespace t3di::test
