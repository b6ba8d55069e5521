// The scene command run as a program: the text it writes, the drop and note
// lines on standard error, exit codes and the files it leaves behind. The
// models are built in code and stored with the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "model3di/model.h"
#include "scenebuild/geometry_derivation.h"
#include "support/model_fixtures.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// A rigid model with one level "RIGD" (threshold 50), no strips yet, one
// FF_ST_OP material and every stride as the writer wants it.
Model bare_model(const std::string& name) {
  // Counts and strides are set by hand because the model does not come from a file. A test that
  // adds a level has to raise declared_lod_count too, as the skinned test does.
  Model m;
  m.has_header = 1;
  m.name = name;
  m.mesh_type = 1;
  m.declared_lod_count = 1;
  m.register_stride = 24;
  m.material_stride = 584;
  m.matrix_stride = 64;
  m.occ_vert_stride = 12;
  m.occ_face_stride = 12;
  m.occ_record_stride = 36;
  m.occ_plane_stride = 16;
  Material material;
  material.shader = "FF_ST_OP";
  // -1 stands for no register; 0 would be the index of the first name in registers.
  material.alphagen.reg = material.rgbgen.reg = material.rgbgen2.reg = material.ugen.reg = material.vgen.reg = -1;
  m.materials.push_back(material);
  ModelLod lod;
  lod.type = "RIGD";
  lod.threshold = 50;
  lod.vertex_stride = 40;
  lod.strip_stride = 48;
  lod.panm_stride = 68;
  lod.has_panm = 1;
  m.lods.push_back(lod);
  return m;
}

// A strip over the window [start, start + count) of the level, with its
// indices appended to the level's index list.
Strip add_strip(ModelLod& lod, uint32_t start, uint32_t count, const std::vector<uint16_t>& indices,
                uint32_t material = 0) {
  // The indices count from the window's start, not from the start of the pool: with start 2, the
  // indices {1, 3, 2} mean the level's vertices 3, 5 and 4.
  Strip strip;
  strip.material = material;
  // Must be read before the insert below. Afterwards the size would include this strip's own
  // indices, and the start would point past them.
  strip.index_start = static_cast<uint32_t>(lod.indices.size());
  strip.index_count = static_cast<uint16_t>(indices.size());
  strip.triangle_count = static_cast<uint16_t>(indices.size() / 3);
  strip.vertex_start = start;
  strip.vertex_count = count;
  lod.indices.insert(lod.indices.end(), indices.begin(), indices.end());
  lod.strips.push_back(strip);
  return strip;
}

// A part does not name its strips. Parts take them from the level's list in order, so counts of 2
// + 1 and then 0 + 1 give the first part strips 0 to 2 and the second part strip 3. The second
// number of a strip line in the text is 0 for an opaque strip and 1 for an alpha one.
MeshPart make_part(int32_t parent, uint32_t opaque, uint32_t alpha) {
  MeshPart part;
  part.parent = parent;
  part.opaque_strip_count = opaque;
  part.alpha_strip_count = alpha;
  return part;
}

// Holds copies of all that a test checks, because the scratch folder object of run_scene_on ends
// with that function.
struct SceneRun {
  ToolResult result;
  std::string text;
  std::vector<std::string> files;
};

// Writes the model as m.3di in a scratch folder, runs scene on it and
// collects the text and the folder's listing.
SceneRun run_scene_on(const Model& model) {
  ScratchDir dir;
  SceneRun run;
  // ADD_FAILURE marks the test as failed but does not leave the function, so the return is needed.
  // The caller then gets an empty run, and its own checks fail as well.
  if (!write_model_to(model, dir.file("m.3di"))) {
    ADD_FAILURE() << "the writer refused the model";
    return run;
  }
  run.result = run_tool({"scene", "m.3di", "-o", "out.t3d"}, dir.path);
  run.text = read_file(dir.file("out.t3d"));
  run.files = list_dir(dir.path);
  return run;
}

// The standard-error lines for drop messages, in order.
std::string drop_lines(const std::vector<std::string>& messages) {
  // Each message stands twice in a run: here with the program's prefix on standard error, and in
  // the t3d text after "# dropped: ". The tests give the messages once, without either prefix, and
  // in the order they are printed.
  std::string lines;
  for (const std::string& m : messages) lines += "tessarin-3di: note: scene drops " + m + "\n";
  return lines;
}

// The file name in the head is the one run_scene_on gives the model. A test that stores its model
// under another name has to spell out its own head.
const std::string kHead = "t3d 1\n# scene of m.3di (tessarin-3di scene)\n";

TEST(SceneCommand, ModelLevelDropsForNameMatricesAndMaterials) {
  Model m = bare_model("");
  std::array<float, 16> identity{};
  identity[0] = identity[5] = identity[10] = identity[15] = 1;
  std::array<float, 16> first = identity;
  first[5] = 2;  // matrix 0 is not the identity
  std::array<float, 16> not_finite = identity;
  // Entry 3 lies in the fourth column, outside the nine numbers a mtrx line holds. The whole
  // matrix is still replaced by the identity, so the finite check covers all 16 entries.
  not_finite[3] = std::numeric_limits<float>::quiet_NaN();
  // A quarter turn about model x, one entry 0.1, and a translation.
  std::array<float, 16> turned = {1, 0, 0, 0, 0, 0.1f, -1, 0, 0, 1, 0, 0, 0, 0, 1, 1};
  // Matrix 0 gets no mtrx line. The text starts with matrix 1, and a first matrix that is not the
  // identity is reported after the others, which is why its message comes third among the matrix
  // drops. The translation dropped from matrix 2 is entry 14, in the fourth row.
  m.matrices = {first, not_finite, turned};
  m.materials[0].shader = "";
  // The text has no line for the second channel, so a style set here can only be reported. The
  // emptied shader tag above is written as FF_ST_OP.
  m.materials[0].rgbgen2.style = 50;
  ModelLod& lod = m.lods[0];
  add_vertex(&lod, {1, 0, 0});
  add_vertex(&lod, {0, 1, 0});
  add_vertex(&lod, {0, 0, 1});
  // Triangles change their winding on the way to the text: the corners 0 1 2 come out as "t 0 2
  // 1", with the last two swapped.
  add_strip(lod, 0, 3, {0, 1, 2});
  lod.parts.push_back(make_part(-1, 1, 0));

  SceneRun run = run_scene_on(m);
  const std::vector<std::string> drops = {
      "the model has no name (written as MODEL)",
      "mtrx 1 is not finite (written as the identity)",
      "mtrx 2 translation",
      "mtrx 0 is not the identity",
      "material 0 has no shader tag",
      "material 0 second-channel fields (rgb_gen2, emissive2, glass2, reflect2)",
  };
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, drop_lines(drops));
  // Each drop comment follows the line it concerns. Points and normals change axes from (x, y, z)
  // to (z, -x, y), so vertex (1, 0, 0) is written as 0 -1 0, and a negated zero as 0, not -0. The
  // matrix changes on both sides: its rows (1, 0, 0), (0, 0.1, -1), (0, 1, 0) become 0 0 1, 0 1 0
  // and -1 0 0.1. The float 0.1 shows nine digits, 0.100000001.
  EXPECT_EQ(run.text, kHead +
                          "model MODEL\n"
                          "# dropped: the model has no name (written as MODEL)\n"
                          "mtrx 1 0 0 0 1 0 0 0 1  # frame 1\n"
                          "# dropped: mtrx 1 is not finite (written as the identity)\n"
                          "mtrx 0 0 1 0 1 0 -1 0 0.100000001  # frame 2\n"
                          "# dropped: mtrx 2 translation\n"
                          "# dropped: mtrx 0 is not the identity\n"
                          "material FF_ST_OP  # 0\n"
                          "# dropped: material 0 has no shader tag\n"
                          "# dropped: material 0 second-channel fields (rgb_gen2, emissive2, glass2, reflect2)\n"
                          "lod 50 RIGD  # lod 0\n"
                          "part -1 0 0 0  # part 0\n"
                          "strip 0 0\n"
                          "v 0 -1 0 0 0 1 1 0\n"
                          "v 0 0 1 0 0 1 0 0\n"
                          "v 1 0 0 0 0 1 0 1\n"
                          "t 0 2 1\n");
  // Besides the model there is the output alone, so no temporary file may stay behind.
  EXPECT_EQ(run.files, (std::vector<std::string>{"m.3di", "out.t3d"}));
}

TEST(SceneCommand, AnIdentityFirstMatrixAndPlainMaterialsDropNothing) {
  // A model name may fill all 16 bytes, unlike a user point name, which is cut to 15 in the
  // odd-model test below.
  Model m = bare_model("crate_with_16chr");  // all 16 bytes
  std::array<float, 16> identity{};
  identity[0] = identity[5] = identity[10] = identity[15] = 1;
  m.matrices = {identity};
  Material& material = m.materials[0];
  material.texture_count = 2;
  material.textures[0] = {"body", 1, 0, 0, 0};
  // The same name as the first texture: the text repeats the texture line but gives one texfile
  // line for both. No such file lies in the folder, hence the "-".
  material.textures[1] = {"body", 2, 1, 3, 4};
  // Colour fractions are written as bytes: 128 / 255 gives 128 and 1 gives 255.
  material.reflect = {128 / 255.0f, 0, 1, 1};
  material.matflags = 1;
  material.glass = 2;
  // The members do not have the order of the text. The third one, 1, is the register index and is
  // written right after the style, and the second one goes to the end of the line. Index 1 is
  // valid because registers has two names; a style 113 with a missing register would be dropped.
  material.rgbgen = {113, 0, 1, 1.5f, 0, 0, {1, 230 / 255.0f, 0, 0}, {0, 0, 1, 0}};
  // With -1 as the register the index is written as it stands, and the 0.25 of the second member
  // ends the line.
  material.alphagen = {66, 0.25f, -1, 0.5f, -128, 255, {}, {}};
  material.ugen = {16, 0, -1, 0.25f, -1.5f, 2, {}, {}};
  m.registers = {"DOOR_00", "SWING"};

  SceneRun run = run_scene_on(m);
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.text, kHead +
                          "model crate_with_16chr\n"
                          "register DOOR_00\n"
                          "register SWING\n"
                          "material FF_ST_OP  # 0\n"
                          "texture body 1 0 0 0\n"
                          "texfile body -\n"
                          "texture body 2 1 3 4\n"
                          "reflect 128 0 255 255\n"
                          "matflags 1\n"
                          "glass 2\n"
                          "rgbgen 113 1 1.5 255 230 0 0 0 255 0\n"
                          "alphagen 66 -1 0.5 -128 255 0.25\n"
                          "ugen 16 -1 0.25 -1.5 2 0\n"
                          "lod 50 RIGD  # lod 0\n");
}

TEST(SceneCommand, LevelDropsForStripsTrianglesWindowsAndTracks) {
  Model m = bare_model("strips");
  m.registers = {"DOOR_00", "SWING"};
  ModelLod& lod = m.lods[0];
  // An empty type is reported and written as gnrc, while a threshold of 0 is an ordinary value and
  // raises no drop.
  lod.type = "";
  lod.threshold = 0;
  for (int k = 0; k < 10; ++k) add_vertex(&lod, {static_cast<float>(k), 0, 0});
  // The six indices make two triangles. The first, 0 1 2, is written as t 0 2 1; the second, 0 0
  // 1, has no area and is dropped with a count of 1.
  add_strip(lod, 0, 3, {0, 1, 2, 0, 0, 1});  // one triangle repeats a corner
  // The window covers vertices 2 to 5, but vertex 2 is not used here and is left out. The used
  // ones, 3, 4 and 5, are renumbered 0, 1, 2 in pool order, so the triangle 3 5 4 becomes 0 2 1
  // and, with its winding turned, t 0 1 2.
  add_strip(lod, 2, 4, {1, 3, 2});           // overlaps the first: only its used vertices
  // The window holds 2 vertices, so index 5 escapes it. The triangle is lost, the two vertices are
  // still written, and the strip line names material 0 in place of the missing 7.
  add_strip(lod, 6, 2, {0, 1, 5}, 7);        // escapes its window; names a missing material
  // The window would cover vertices 8 to 11. Vertices 8 and 9 exist and are written, without a t
  // line, as the strip has no indices.
  add_strip(lod, 8, 4, {});                  // runs past the pool of 10
  add_strip(lod, 0, 0, {});                  // owned by no part
  // Part 0 takes strips 0 to 2 and the next part takes strip 3. Strip 4 is left over, which gives
  // the message about strips no ROBJ owns.
  lod.parts.push_back(make_part(-1, 2, 1));
  lod.parts.push_back(make_part(0, 0, 1));
  // Written in the text's axes: (1, 2, 3) becomes 3 -1 2.
  lod.parts.back().abs_position = {1, 2, 3};
  lod.parts.push_back(make_part(1, 0, 0));
  // This centre adds three more numbers to the part line, 0 -0.5 0 in the text's axes.
  lod.parts.back().sphere_center = {0.5f, 0, 0};
  lod.parts[0].rel_offset = lod.parts[0].abs_position;
  lod.parts[1].rel_offset = lod.parts[1].abs_position;  // less part 0's pivot, which is 0
  // A relative offset is the part's own pivot less its parent's: (0, 0, 0) - (1, 2, 3) = (-1, -2,
  // -3). The three offsets agree with the pivots, and the expected drops name none of them.
  lod.parts[2].rel_offset = {-1, -2, -3};               // less part 1's pivot

  PanmRow root;
  // 255 means no parent here and is written as -1.
  root.parent = 255;
  PanmRow turning;
  turning.part = 1;
  turning.flags = 0x02000200;  // rotation and a trans track on axis 2: the derived flags
  // The second value is a register index for style 113. Index 1 is SWING, and the track line gives
  // the name instead of the number.
  turning.tracks[kTrackRotZ] = {113, 1, 0, 0, 16384};
  // Style 16 reads no register, so the text has "-" in that place. The 2 that ends the line is the
  // axis of the trans track, which has no member of its own in the row and comes from the flags.
  turning.tracks[kTrackTrans] = {16, 0, 64, 0, 256};
  PanmRow framed;
  framed.part = 2;
  framed.parent = 1;
  // The model has no matrices at all, so selecting matrix 1 is reported and written as 0. The
  // offset set next has no place in the text.
  framed.matrix = 1;
  framed.matrix_offset = 3;
  // Register 7 does not exist, as the model has two. The track line survives with style 0 and the
  // bare number 7, so the other values are not lost.
  framed.tracks[kTrackRotY] = {113, 7, 0, 0, 0};
  lod.panm = {root, turning, framed};

  SceneRun run = run_scene_on(m);
  // The order is that of the text: level messages first, then those of the strips part by part,
  // then those of the panm rows.
  const std::vector<std::string> drops = {
      "lod 0 has no type (written as gnrc)",
      "lod 0 strips no ROBJ owns",
      "a strip's 1 triangles that repeat a corner",
      "a strip names material id 7 the model lacks",
      "a strip whose indices escape its vertex window",
      "lod 0 strip 3: its vertex window runs past the vertex pool (only the vertices inside it written)",
      "panm part 2 selects mtrx 1 the model lacks (written as 0)",
      "panm part 2 matrix_offset/bind_matrix_index",
      "a track names CTRL 7 the model lacks (written with style 0)",
  };
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.err, drop_lines(drops));
  // Vertex k lies at model (k, 0, 0) with texture coordinates (k, 0).
  auto v = [](int k) {
    // Zero is handled apart because "-" + "0" would give "-0", which the command does not write.
    const std::string n = std::to_string(k);
    return "v 0 " + (k == 0 ? n : "-" + n) + " 0 0 0 1 " + n + " 0\n";
  };
  // The v helper gives the lines for positions in the pool, while the t lines count from 0 again
  // within each strip.
  EXPECT_EQ(run.text, kHead + "model strips\nregister DOOR_00\nregister SWING\nmaterial FF_ST_OP  # 0\n" +
                          "lod 0 gnrc  # lod 0\n"
                          "# dropped: lod 0 has no type (written as gnrc)\n"
                          "# dropped: lod 0 strips no ROBJ owns\n"
                          "part -1 0 0 0  # part 0\n"
                          "strip 0 0\n" + v(0) + v(1) + v(2) +
                          "# dropped: a strip's 1 triangles that repeat a corner\n"
                          "t 0 2 1\n"
                          "strip 0 0\n" + v(3) + v(4) + v(5) +
                          "t 0 1 2\n"
                          "# dropped: a strip names material id 7 the model lacks\n"
                          "strip 0 1\n" + v(6) + v(7) +
                          "# dropped: a strip whose indices escape its vertex window\n"
                          "part 0 3 -1 2  # part 1\n"
                          "strip 0 1\n" + v(8) + v(9) +
                          "# dropped: lod 0 strip 3: its vertex window runs past the vertex pool (only the "
                          "vertices inside it written)\n"
                          "part 1 0 0 0 0 -0.5 0  # part 2\n"
                          "panm 0 -1\n"
                          "panm 1 0\n"
                          "track rotz 113 SWING 0 0 16384\n"
                          "track trans 16 - 64 0 256 2\n"
                          "panm 2 1\n"
                          "# dropped: panm part 2 selects mtrx 1 the model lacks (written as 0)\n"
                          "# dropped: panm part 2 matrix_offset/bind_matrix_index\n"
                          "track roty 0 7 0 0 0\n"
                          "# dropped: a track names CTRL 7 the model lacks (written with style 0)\n");
}

// A skinned level whose strips each hold one vertex at `where` (model x).
ModelLod skinned_level(const std::vector<float>& where) {
  ModelLod lod;
  lod.type = "SKIN";
  lod.vertex_flags = kVertexSkinned;
  lod.vertex_stride = 56;
  lod.strip_stride = 68;
  lod.panm_stride = 68;
  lod.has_panm = 1;
  for (float x : where) {
    // Taken before the vertex is added, so it is the index of the vertex that follows.
    const uint32_t start = static_cast<uint32_t>(lod.vertices.size());
    add_vertex(&lod, {x, 0, 0});
    lod.vertices.back().weights[0] = 1;
    Strip& strip = lod.strips.emplace_back();
    strip.vertex_start = start;
    strip.vertex_count = 1;
    strip.bone_count = 1;  // bone 0: the root, which no candidate then is
  }
  return lod;
}

TEST(SceneCommand, SkinnedStripsGoToTheSmallestPartThatHoldsThemWithNotes) {
  Model m = bare_model("skin");
  m.mesh_type = 2;
  // Level 0: part 1 (radius 1) and part 2 (radius 0.5) both hold a strip at
  // 0.25; a strip at 5 lies in no part's bounds.
  m.lods[0] = skinned_level({0.25f, 5});
  ModelLod& lod = m.lods[0];
  // The root claims both strips by its counts, yet neither is written on it: scene places skinned
  // strips by position. The one at 0.25 lies within radius 1 and radius 0.5 and goes to part 2,
  // the smaller. The one at 5 is outside both, and 5 away from the centre of part 3, whose radius
  // is 0.1, so it ends up on part 1 with a note.
  lod.parts = {make_part(-1, 2, 0), make_part(0, 0, 0), make_part(0, 0, 0), make_part(0, 0, 0)};
  lod.parts[1].sphere_radius = 1;
  lod.parts[2].sphere_radius = 0.5f;
  lod.parts[3].sphere_center = {10, 0, 0};
  lod.parts[3].sphere_radius = 0.1f;
  // Level 1: no part carries bounds.
  m.lods.push_back(skinned_level({0}));
  m.lods[1].parts = {make_part(-1, 1, 0), make_part(0, 0, 0)};
  m.declared_lod_count = 2;

  SceneRun run = run_scene_on(m);
  EXPECT_EQ(run.result.exit_code, 0);
  // These lines are notes, not drops: they lack the words "scene drops", so drop_lines cannot
  // build them, and in the text they begin with "# note:".
  EXPECT_EQ(run.result.err,
            "tessarin-3di: note: lod 0: 1 skinned strips lie in no part's bounds (placed on part 1)\n"
            "tessarin-3di: note: lod 1: no part carries bounds (strips kept on the root)\n");
  EXPECT_EQ(run.text, kHead +
                          "model skin\n"
                          "skinned 1\n"
                          "material FF_ST_OP  # 0\n"
                          "lod 0 SKIN  # lod 0\n"
                          "# note: lod 0: 1 skinned strips lie in no part's bounds (placed on part 1)\n"
                          "part -1 0 0 0  # part 0\n"
                          "part 0 0 0 0  # part 1\n"
                          "strip 0 0\n"
                          "bones 0\n"
                          "v 0 -5 0 0 0 1 5 0 0 0 0 1 0 0\n"
                          "part 0 0 0 0  # part 2\n"
                          "strip 0 0\n"
                          "bones 0\n"
                          "v 0 -0.25 0 0 0 1 0.25 0 0 0 0 1 0 0\n"
                          "part 0 0 0 0  # part 3\n"
                          "lod 0 SKIN  # lod 1\n"
                          "# note: lod 1: no part carries bounds (strips kept on the root)\n"
                          "part -1 0 0 0  # part 0\n"
                          "strip 0 0\n"
                          "bones 0\n"
                          "v 0 0 0 0 0 1 0 0 0 0 0 1 0 0\n"
                          "part 0 0 0 0  # part 1\n");
}

TEST(SceneCommand, UserPointsLightsOccludersAndCollisionSections) {
  Model m = bare_model("things");
  m.lods[0].parts.push_back(make_part(-1, 0, 0));

  UserPoint point;
  point.name = "top";
  // User points are fixed-point numbers with 65536 as 1: 98304 is 1.5 and -131072 is -2. They are
  // written without the change of axes that vertices and lights go through.
  point.position = {98304, -131072, 0};
  point.direction = {0, 0, 65536};
  point.part = 1;
  point.type = 83;
  m.user_points = {point};

  Light plain;  // a point light whose unknown byte is set
  // The level has part 0 alone, so part 2 is reported and written as 0.
  plain.part = 2;
  plain.position = {1, 2, 3};
  plain.atten_end = 5;
  plain.direction = {0, -1, 0};
  plain.cos_angle = 1;
  plain.unknown = 1;
  Light spot;  // a spot light built with a half-angle of 30 degrees
  spot.position = {0, 1, 0};
  spot.atten_start = 0.5f;
  spot.atten_end = 10;
  spot.style = 4;
  // Rate and phase are written divided by 256: 384 gives 1.5 and 64 gives 0.25.
  spot.rate = 384;
  spot.phase = 64;
  // The text gives the three colour bytes in reverse order: 10, 20, 30 is written as 30 20 10, and
  // the 255 of the second colour comes first on its side.
  spot.colour_a = {10, 20, 30, 0};
  spot.colour_b = {0, 0, 255, 0};
  spot.flags = 3;
  spot.falloff = 30;
  spot.direction = {0, 0, 1};
  light_projection(spot, 30);
  // A copy, so part 2 is missing here as well and gives the same drop as for light 0.
  Light driven = plain;  // register-driven, with a fourth colour byte set
  driven.unknown = 0;
  driven.style = 113;
  // For style 113 the phase holds the register index, and this model has no registers. The light
  // is written with style 0, but the value stays, as 2 / 256 = 0.0078125.
  driven.phase = 2;
  // The unknown byte is cleared above, so it is this fourth colour byte that raises the
  // "unknown/pad bytes" message for light 2.
  driven.colour_a[3] = 7;
  m.lights = {plain, spot, driven};

  OcclusionRecord record;
  record.type = 1;
  record.section = 9;
  record.slot_priority = 0.5f;
  record.vert_count = 3;
  record.plane_count = 1;
  record.face_count = 1;
  // Records share the tables and take their entries in order. The first record uses the 3
  // vertices, so none is left for the 5 this one states, and the message gives both numbers.
  OcclusionRecord beyond;  // counts past the end of the tables: nothing to write
  beyond.type = 2;
  beyond.connecting = 1;
  beyond.vert_count = 5;
  m.occ_records = {record, beyond};
  m.occ_verts = {{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}};
  m.occ_planes = {{{0, 1, 0}, -2}};
  // Occluder faces keep their corner order, 0 1 2, unlike the triangles of a strip.
  m.occ_faces = {{{0, 1, 2}, 0, 0, 0}};

  CollisionBlock block;
  CollisionSection given;  // no geometry, a box: an explicit sphere
  given.box_max = {65536, 65536, 65536};
  given.sphere_center = {32768, 32768, 32768};
  // The sphere around the unit box: half its diagonal is 0.8660254, times 65536 is 56755.8,
  // rounded up to 56756. The text shows the stored value exactly, 56756 / 65536 =
  // 0.86602783203125.
  given.sphere_radius = 56756;
  CollisionSection faces;  // an inverted box: no sphere; two faces, one normal
  faces.parent = 1;
  faces.offset = {0, 0, 65536};
  // The lower x, 1, is above the upper x, 0, which makes the box inverted. The section also owns
  // no vertices, so both of its faces name corners it lacks and are left out.
  faces.box_min = {65536, 0, 0};
  faces.face_count = 2;
  faces.normal_count = 1;
  CollisionSection volume;  // bounds build derives from the volume: no sphere
  volume.volume_count = 1;
  volume.face_count = 1;
  // The section's volume has 2 planes and is left out of the text, and the csphere line there
  // carries this box, -0.5 to 0.5, with radius 0.
  volume.box_min = {-32768, -32768, -32768};
  volume.box_max = {32768, 32768, 32768};
  CollisionSection vertex;  // bounds build would not derive again: kept
  vertex.vertex_count = 1;
  // A box that is a single point, 1 2 3 once divided by 65536, with a sphere of radius 1 around
  // it. Section values are written in the axes they are stored in.
  vertex.box_min = vertex.box_max = vertex.sphere_center = {65536, 131072, 196608};
  vertex.sphere_radius = 65536;
  block.sections = {given, faces, volume, vertex};
  block.verts = {{1, 2, 3}};
  block.normals = {{{0, 0, 1}, 1}};
  BulletFace with_normal;
  with_normal.corners = {0, 1, 2};
  with_normal.poly_type = 3;
  BulletFace without_normal;
  without_normal.corners = {2, 1, 0};
  without_normal.normal_index = -1;
  without_normal.poly_type = 1;
  without_normal.flags = 5;
  BulletFace past_table = with_normal;  // its section's normals start past the table
  // Sections take faces in order by their counts: the first two belong to section 1 and the third
  // to section 2. Section 1 uses up the one normal, so those of section 2 would start past the
  // table.
  block.bullet_faces = {with_normal, without_normal, past_table};
  CollisionVolume box;
  box.type = 1;
  box.box = {-32768, -32768, -32768, 32768, 32768, 32768};
  box.plane_count = 2;
  block.volumes = {box};
  VolumePlane front;
  front.normal = {1, 0, 0};
  front.d = -0.5f;
  VolumePlane back = front;
  back.normal = {-1, 0, 0};
  back.flags = 1;
  block.volume_planes = {front, back};
  m.collision = block;

  SceneRun run = run_scene_on(m);
  EXPECT_EQ(run.result.exit_code, 0);
  // Light parts and registers the model lacks, faces naming vertices their
  // section lacks and a volume of two planes would not build: they are
  // written as build takes them, or left out, with drops.
  EXPECT_EQ(run.result.err, drop_lines({"light 0 unknown/pad bytes",
                                        "light 0 names part 2 that LOD 0 lacks (written as 0)",
                                        "light 2 unknown/pad bytes",
                                        "light 2 names part 2 that LOD 0 lacks (written as 0)",
                                        "light 2 style 113 names CTRL 2 the model lacks (written with style 0)",
                                        "occ record 0 slot_priority_scale",
                                        "occ record 1 states 5 vertices (0 in its tables)",
                                        "cobj 1 sphere and inverted box (build derives them again)",
                                        "cobj 1 face 0 names vertex 0 the section lacks (left out)",
                                        "cobj 1 face 1 names vertex 2 the section lacks (left out)",
                                        "cobj 2 face 0 names vertex 0 the section lacks (left out)",
                                        "cobj 2 volume 0 has 2 planes (left out; build takes 4 or more)"}));
  EXPECT_EQ(run.text, kHead +
                          "model things\n"
                          "material FF_ST_OP  # 0\n"
                          "lod 50 RIGD  # lod 0\n"
                          "part -1 0 0 0  # part 0\n"
                          "userpoint top 1.5 -2 0 0 0 1 1 83\n"
                          "light 0 3 -1 2 0 5 0 0 0 0 0 0 0 0 0 0x00\n"
                          "# dropped: light 0 unknown/pad bytes\n"
                          "# dropped: light 0 names part 2 that LOD 0 lacks (written as 0)\n"
                          "light 0 0 0 1 0.5 10 4 1.5 0.25 30 20 10 255 0 0 0x03 1 0 0 30\n"
                          "light 0 3 -1 2 0 5 0 0 0.0078125 0 0 0 0 0 0 0x00\n"
                          "# dropped: light 2 unknown/pad bytes\n"
                          "# dropped: light 2 names part 2 that LOD 0 lacks (written as 0)\n"
                          "# dropped: light 2 style 113 names CTRL 2 the model lacks (written with style 0)\n"
                          "occ 1 9 0  # record 0\n"
                          "# dropped: occ record 0 slot_priority_scale\n"
                          "ov 0 -1 0\n"
                          "ov 0 0 1\n"
                          "ov 1 0 0\n"
                          "op 0 0 1 -2\n"
                          "of 0 1 2 0\n"
                          "occ 2 0 1  # record 1\n"
                          "# dropped: occ record 1 states 5 vertices (0 in its tables)\n"
                          "cobj 0 0 0 0  # section 0\n"
                          "csphere 0.5 0.5 0.5 0.86602783203125 0 0 0 1 1 1\n"
                          "cobj 1 0 0 1  # section 1\n"
                          "# dropped: cobj 1 sphere and inverted box (build derives them again)\n"
                          "# dropped: cobj 1 face 0 names vertex 0 the section lacks (left out)\n"
                          "# dropped: cobj 1 face 1 names vertex 2 the section lacks (left out)\n"
                          "cobj 0 0 0 0  # section 2\n"
                          "csphere 0 0 0 0 -0.5 -0.5 -0.5 0.5 0.5 0.5\n"
                          "# dropped: cobj 2 face 0 names vertex 0 the section lacks (left out)\n"
                          "# dropped: cobj 2 volume 0 has 2 planes (left out; build takes 4 or more)\n"
                          "cobj 0 0 0 0  # section 3\n"
                          "csphere 1 2 3 1 1 2 3 1 2 3\n"
                          "cv 1 2 3\n"
                          "cxlt  # an empty table\n");
}

// What a user sees when a model holds values the t3d grammar cannot take:
// the scene names each change, and build takes the text back.
TEST(SceneCommand, TextOfAnOddModelBuildsBack) {
  Model m = bare_model("odd");
  m.lods[0].parts.push_back(make_part(-1, 0, 0));
  // The level has two parts, so parent 7 cannot be written. The part becomes a root with parent
  // -1.
  m.lods[0].parts.push_back(make_part(7, 0, 0));  // a parent the level lacks
  Light driven;  // driven by a register the model lacks
  driven.style = 113;
  driven.phase = 3;
  driven.direction = {0, -1, 0};
  driven.cos_angle = 1;
  m.lights = {driven};
  UserPoint point;
  // 16 characters, one more than a userpoint line takes, so the last x is cut.
  point.name = "sixteen_chars_xx";
  point.type = 71;
  m.user_points = {point};
  CollisionBlock block;
  CollisionSection section;
  section.volume_count = 1;
  block.sections = {section};
  CollisionVolume volume;  // flags with bit 31: written as a signed word
  volume.type = 1;
  // All 32 bits set read as -1 in a signed word, and that is what the cvolume line shows.
  volume.flags = 0xFFFFFFFFu;
  volume.box = {-32768, -32768, -32768, 32768, 32768, 32768};
  volume.plane_count = 4;
  block.volumes = {volume};
  // The two turns give the planes facing +x, +y, -x and -y. Four is the smallest number build
  // takes, so this volume is kept, unlike the one with two planes in the test above.
  for (float x : {1.0f, -1.0f}) {
    block.volume_planes.push_back({0, {x, 0, 0}, -0.5f});
    block.volume_planes.push_back({0, {0, x, 0}, -0.5f});
  }
  m.collision = block;

  SceneRun run = run_scene_on(m);
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.err, drop_lines({"lod 0 part 1 names parent 7 the level lacks (written as -1)",
                                        "user point name 'sixteen_chars_xx' (written as its first 15 bytes)",
                                        "light 0 style 113 names CTRL 3 the model lacks (written with style 0)"}));
  // The leading newline ties the match to the start of a line, and the trailing one makes sure
  // that nothing follows it.
  EXPECT_NE(run.text.find("\nuserpoint sixteen_chars_x 0 0 0 0 0 0 0 71\n"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("\ncvolume 1 -1 -0.5 -0.5 -0.5 0.5 0.5 0.5\n"), std::string::npos) << run.text;

  ScratchDir dir;
  write_file(dir.file("odd.t3d"), run.text);
  const ToolResult build = run_tool({"build", "odd.t3d", "-o", "odd.3di"}, dir.path);
  EXPECT_EQ(build.exit_code, 0) << build.err;
  // Build has to accept the text without a word on standard error: each odd value was replaced
  // when scene wrote the text.
  EXPECT_EQ(build.err, "");
  // The text after the bracket is left open, so the test does not fix what build reports there.
  EXPECT_TRUE(build.out.starts_with("wrote odd.3di (")) << build.out;
}

TEST(SceneCommand, TranslationRowsAndTheEmptyTableLine) {
  struct Case {
    uint32_t mesh_type;
    size_t sections;
    std::vector<std::array<int32_t, 3>> rows;
    std::string expected;  // the text after the last cobj line
  };
  // Without rows the cxlt line is left out for mesh type 1 with one section, and written for mesh
  // type 2 or for three sections. Rows are written in any case, even without a section, divided by
  // 65536: 32768 is 0.5, and 1 is 1.52587890625e-05.
  const Case cases[] = {
      {1, 1, {}, ""},
      {2, 1, {}, "cxlt  # an empty table\n"},
      {1, 3, {}, "cxlt  # an empty table\n"},
      {1, 2, {{0, 32768, -65536}}, "cxlt 0 0.5 -1\n"},
      {1, 0, {{1, 0, 0}}, "cxlt 1.52587890625e-05 0 0\n"},
  };
  for (const Case& c : cases) {
    Model m = bare_model("x");
    m.mesh_type = c.mesh_type;
    m.lods[0].parts.push_back(make_part(-1, 0, 0));
    CollisionBlock block;
    CollisionSection section;
    // The empty box build derives for a section without geometry: no csphere.
    section.box_min = {655360000, 655360000, 655360000};
    // 655360000 is 10000 times 65536. With the lower corner at +10000 and the upper at -10000 the
    // box is empty.
    section.box_max = {-655360000, -655360000, -655360000};
    block.sections.assign(c.sections, section);
    block.translations = c.rows;
    m.collision = block;
    SceneRun run = run_scene_on(m);
    const size_t last = run.text.rfind("# section ");
    // Without a section the remainder starts after the part line, whose 24 characters include the
    // newline. Comparing all that is left, not a search within it, also proves that nothing else
    // follows.
    const size_t tail = last == std::string::npos ? run.text.find("part -1 0 0 0  # part 0\n") + 24
                                                   : run.text.find('\n', last) + 1;
    EXPECT_EQ(run.text.substr(tail), c.expected) << c.mesh_type << " " << c.sections;
  }
  // Here no collision block is set at all, which is not the same as a block without sections:
  // neither kind of line may appear.
  Model none = bare_model("x");
  none.lods[0].parts.push_back(make_part(-1, 0, 0));
  SceneRun run = run_scene_on(none);
  EXPECT_EQ(run.text.find("cobj"), std::string::npos);
  EXPECT_EQ(run.text.find("cxlt"), std::string::npos);
}

TEST(SceneCommand, TexfileLinesFindFilesOfAnyCaseBesideTheModel) {
  ScratchDir dir;
  for (const char* name : {"hull.tga", "HULL_O.DDS", "Deck.DDS", "rope_O.png", "mast_o_O.tga", "we\"ird.tga"}) {
    write_file(dir.file(name), "");
  }
  std::filesystem::create_directory(dir.file("sail.tga"));  // a folder is no texture file
  Model m = bare_model("ship");
  // In order: the folder part is ignored, and so is case; an extension is added; a final .tga is
  // removed, which leaves deck.dds; rope is found with _O added; sail matches a folder only;
  // mast_o ends in _o already and gets no second suffix; and the quote is legal on disk but not in
  // the text.
  const char* names[] = {"art\\Hull.TGA", "hull_o", "deck.dds.tga", "rope", "sail", "mast_o", "we\"ird.tga"};
  m.materials.resize(2, m.materials[0]);
  m.materials[1].index = 1;
  // Taken after the resize, which may move the materials and would leave an earlier reference
  // dangling.
  Material& material = m.materials[0];
  material.texture_count = 7;
  for (size_t k = 0; k < 7; ++k) material.textures[k].name = names[k];
  m.materials[1].texture_count = 1;
  m.materials[1].textures[0].name = "hull_o";  // named before: no second texfile line
  ASSERT_TRUE(write_model_to(m, dir.file("ship.3di")));

  ToolResult r = run_tool({"scene", "ship.3di", "-o", "ship.t3d"}, dir.path);
  EXPECT_EQ(r.exit_code, 0);
  // Expected twice, because the name is written twice, once in the texture line and once in the
  // texfile line. The message quotes the name as it is after the cut.
  const std::string lost = "the name 'weird.tga' held a '\"' or a line break (written without it)";
  EXPECT_EQ(r.err, drop_lines({lost, lost}));
  EXPECT_EQ(read_file(dir.file("ship.t3d")),
            "t3d 1\n# scene of ship.3di (tessarin-3di scene)\n"
            "model ship\n"
            "material FF_ST_OP  # 0\n"
            "texture art\\Hull.TGA 0 0 0 0\n"
            "texfile art\\Hull.TGA hull.tga\n"
            "texture hull_o 0 0 0 0\n"
            "texfile hull_o HULL_O.DDS\n"
            "texture deck.dds.tga 0 0 0 0\n"
            "texfile deck.dds.tga Deck.DDS\n"
            "texture rope 0 0 0 0\n"
            "texfile rope rope_O.png\n"
            "texture sail 0 0 0 0\n"
            "texfile sail -\n"
            "texture mast_o 0 0 0 0\n"
            "texfile mast_o -\n"
            "texture weird.tga 0 0 0 0\n"
            "# dropped: " + lost + "\n"
            "texfile weird.tga weird.tga\n"
            "# dropped: " + lost + "\n"
            "material FF_ST_OP  # 1\n"
            "texture hull_o 0 0 0 0\n"
            "lod 50 RIGD  # lod 0\n");
}

TEST(SceneCommand, UnreadableModelAndUnwritableOutput) {
  ScratchDir dir;
  write_file(dir.file("junk.3di"), "not a model");
  ToolResult junk = run_tool({"scene", "junk.3di", "-o", "out.t3d"}, dir.path);
  EXPECT_EQ(junk.exit_code, 1);
  EXPECT_EQ(junk.out, "");
  EXPECT_EQ(junk.err, "tessarin-3di: cannot read junk.3di\n");
  EXPECT_FALSE(file_exists(dir.file("out.t3d")));

  // The empty name would normally raise a drop. The check below therefore shows that drops are not
  // printed when the text cannot be stored.
  ASSERT_TRUE(write_model_to(bare_model(""), dir.file("m.3di")));
  ToolResult unwritable = run_tool({"scene", "m.3di", "-o", "no/such/folder/out.t3d"}, dir.path);
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_EQ(unwritable.out, "");
  EXPECT_EQ(unwritable.err, "tessarin-3di: cannot write no/such/folder/out.t3d\n");  // and no drop lines
  // Neither failure leaves a partial text behind, and the missing folders of the output path are
  // not created.
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"junk.3di", "m.3di"}));
}

}  // namespace
}  // namespace t3di::test
