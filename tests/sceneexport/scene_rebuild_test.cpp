// Models holding values the t3d grammar cannot take: the scene writer writes
// the nearest value build accepts, or leaves the record out, and names the
// change in a drop line. Every scene here builds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model3di/writer.h"
#include "scene_fixture.h"

namespace t3di::test {
namespace {

// One of everything the cases below bend: registers, a frame, a material
// with a register-driven texture animation and colour generator, two parts
// with strips and panm rows, a user point, a register-driven light, an
// occluder, and a collision section with faces and a volume of six planes
// whose flags word has bit 31 set.
const char* const kBaseScene =
    "t3d 1\n"
    "model base\n"
    "register DOOR_00\n"
    "register TALK\n"
    "mtrx 0 -1 0 1 0 0 0 0 1\n"
    "material FF_ST_OP\n"
    "texanim 4 1 1\n"
    "rgbgen 113 1 0.5 255 230 180 1 2 3\n"
    "ugen 16 -1 0.25 -1.5 2\n"
    "lod 50 RIGD\n"
    "part -1 0 0 0\n"
    "strip 0\n"
    "v 0 0 0 0 0 1 0 0\n"
    "v 1 0 0 0 0 1 1 0\n"
    "v 0 1 0 0 0 1 0 1\n"
    "t 0 1 2\n"
    "part 0 1 0 0\n"
    "strip 0\n"
    "v 1 0 0 0 0 1 0 0\n"
    "v 2 0 0 0 0 1 1 0\n"
    "v 1 1 0 0 0 1 0 1\n"
    "t 0 1 2\n"
    "panm 0 -1\n"
    "track rotx 16 - 10 0 0\n"
    "panm 1 0\n"
    "track roty 113 TALK 0 0 16384\n"
    "track trans 16 - 64 0 256 2\n"
    "userpoint top 1 2 3 0 0 1 0\n"
    "light 1 0 0 1 0 5 113 0 1 255 255 255 0 0 0 0x00\n"
    "occ 1 0 0\n"
    "ov 1 0 0\n"
    "ov 0 1 0\n"
    "ov 0 0 1\n"
    "op 0.577350259 0.577350259 0.577350259 -0.577350259\n"
    "of 0 1 2 0\n"
    "cobj 0\n"
    "cv 0 0 0\n"
    "cv 1 0 0\n"
    "cv 0 1 0\n"
    "cv 1 1 0\n"
    "cf 0 1 2\n"
    "cf 1 3 2 1 0 0 0 1\n"
    "cvolume 1 -1 -0.5 -0.5 -0.5 0.5 0.5 0.5\n"
    "cp 1 0 0 -0.5\n"
    "cp -1 0 0 -0.5\n"
    "cp 0 1 0 -0.5\n"
    "cp 0 -1 0 -0.5\n"
    "cp 0 0 1 -0.5\n"
    "cp 0 0 -1 -0.5\n";

// Each case bends a fresh copy of the built base model in place, and `drops` is the complete list
// of drop lines expected for it. An empty list asks for more: the rebuilt model must then equal
// the bent one in each compared field.
struct Case {
  const char* name;
  std::function<void(Model&)> bend;
  std::vector<std::string> drops;  // the scene's drop messages, in order
  // The writer cannot store the bent model as it is (model-level rows that
  // no level keeps come from files of other tools): use it as bent.
  bool unwritable = false;
};

// The model as a file holding it reads back.
Model read_back(const Model& model) {
  // Writing and reading turns the bent values into what the file format holds, so the scene writer
  // sees a model as loaded. The checks are EXPECT because ASSERT returns without a value and
  // cannot stand in a function with a result; after a failure the case goes on with whatever was
  // read.
  std::vector<uint8_t> bytes;
  Model read;
  EXPECT_EQ(write_model(model, &bytes), 0);
  EXPECT_EQ(read_model_bytes(bytes.data(), bytes.size(), &read), 0);
  return read;
}

// The optional must hold a block, which the cobj record of the base scene provides. The reference
// lets a bend change the model in place.
CollisionBlock& block(Model& m) { return *m.collision; }

// Indexes refer to the base scene: strips[1] and panm[1] belong to part 1, registers 0 and 1 are
// DOOR_00 and TALK, and there is one each of material, light, user point, occluder and volume. A
// change to the base scene can therefore shift what a bend hits or what a drop line says. In the
// case of the vertex at -128, the expected -127.996094 is -128 + 1/256, rounded to six decimals.
std::vector<Case> cases() {
  return {
      {"volume flags with bit 31 are written signed", [](Model&) {}, {}},
      {"a trans axis byte above 3 leaves the axis off and gives the flags",
       [](Model& m) { m.lods[0].panm[1].flags = 0x05000200; }, {}},
      {"a strip naming a material id the model lacks",
       [](Model& m) { m.lods[0].strips[1].material = 7; }, {"a strip names material id 7 the model lacks"}},
      {"strips in a model without materials", [](Model& m) { m.materials.clear(); },
       {"lod 0 strip 0 names material id 0 in a model without materials (left out)",
        "lod 0 strip 1 names material id 0 in a model without materials (left out)"}},
      {"a first panm row for part 1", [](Model& m) { m.lods[0].panm[0].part = 1; },
       {"panm part 1 stands at row 0 (written as part 0)"}},
      {"a panm row past the level's parts", [](Model& m) { m.lods[0].panm.push_back(m.lods[0].panm[0]); },
       {"panm part 0 at row 2 lies past the level's 2 parts (left out)"}},
      {"a panm row selecting a frame the model lacks", [](Model& m) { m.lods[0].panm[0].matrix = 9; },
       {"panm part 0 selects mtrx 9 the model lacks (written as 0)"}},
      {"a track naming a register the model lacks", [](Model& m) { m.lods[0].panm[1].tracks[kTrackRotY].param = 7; },
       {"a track names CTRL 7 the model lacks (written with style 0)"}},
      {"a part whose parent is 300", [](Model& m) { m.lods[0].parts[1].parent = 300; },
       {"lod 0 part 1 names parent 300 the level lacks (written as -1)",
        "lod 0 part 1 rel_offset (build derives it from the pivots)"}},
      {"a part whose parent is -2", [](Model& m) { m.lods[0].parts[0].parent = -2; },
       {"lod 0 part 0 names parent -2 the level lacks (written as -1)"}},
      {"a register-driven light naming a register the model lacks", [](Model& m) { m.lights[0].phase = 5; },
       {"light 0 style 113 names CTRL 5 the model lacks (written with style 0)"}},
      {"a light on a part level 0 lacks", [](Model& m) { m.lights[0].part = 5; },
       {"light 0 names part 5 that LOD 0 lacks (written as 0)"}},
      {"an rgbgen naming a register the model lacks", [](Model& m) { m.materials[0].rgbgen.reg = 9; },
       {"material 0 rgbgen names CTRL 9 the model lacks (left out)"}},
      {"an alphagen naming a register the model lacks",
       [](Model& m) {
         // The base scene has no alphagen, so the register-driven style 114 is set as well. With
         // registers 0 and 1 present, 2 is the first missing one.
         m.materials[0].alphagen.style = 114;
         m.materials[0].alphagen.reg = 2;
       },
       {"material 0 alphagen names CTRL 2 the model lacks (left out)"}},
      {"a vgen naming a register the model lacks",
       [](Model& m) {
         m.materials[0].vgen.style = 200;
         m.materials[0].vgen.reg = 255;
       },
       {"material 0 vgen names CTRL 255 the model lacks (left out)"}},
      {"a texanim time naming a register the model lacks", [](Model& m) { m.materials[0].texanim_time = 9; },
       {"material 0 texanim names CTRL 9 the model lacks (written as type 0)"}},
      {"a texanim of type 2", [](Model& m) { m.materials[0].texanim_type = 2; },
       {"material 0 texanim type 2 (written as 0)"}},
      {"a user point name of 16 bytes", [](Model& m) { m.user_points[0].name = "sixteen_chars_xx"; },
       {"user point name 'sixteen_chars_xx' (written as its first 15 bytes)"}},
      {"nine sitex seats",
       [](Model& m) {
         // The names run from SITEX0 to SITEX8. The base point "top" stays in front and takes no
         // seat, so SITEX7 is seat 8 and SITEX8 the ninth, the one left out.
         for (int k = 0; k < 9; ++k) {
           m.user_points.push_back(m.user_points[0]);
           m.user_points.back().name = "SITEX" + std::to_string(k);
         }
       },
       {"user point 'SITEX8' is sitex seat 9 of at most 8 (left out)"}},
      {"an occluder face naming plane 32", [](Model& m) { m.occ_faces[0].plane = 32; },
       {"occ record 0 face 0 names plane 32 the record lacks (left out)"}},
      {"an occluder face naming a plane past the record's", [](Model& m) { m.occ_faces[0].plane = 1; },
       {"occ record 0 face 0 names plane 1 the record lacks (left out)"}},
      {"an occluder face naming a vertex past the record's", [](Model& m) { m.occ_faces[0].corners[2] = 3; },
       {"occ record 0 face 0 names vertex 3 the record lacks (left out)"}},
      {"an occluder with faces and no planes", [](Model& m) { m.occ_records[0].plane_count = 0; },
       {"occ record 0 has no planes (build gives it the planes of its vertices)",
        "occ record 0: 1 faces without planes (left out)"}},
      {"an occluder of 130 vertices and 34 planes",
       [](Model& m) {
         // The base record has 3 vertices and 1 plane: 3 + 127 = 130 is 2 past 128, and 1 + 33 =
         // 34 is 2 past 32. The copies can go at the end of the shared lists because this is the
         // only record.
         for (int k = 0; k < 127; ++k) m.occ_verts.push_back(m.occ_verts[0]);
         for (int k = 0; k < 33; ++k) m.occ_planes.push_back(m.occ_planes[0]);
         // The record's counts say how much of the shared lists belongs to it, so they have to
         // rise along with the lists.
         m.occ_records[0].vert_count = 130;
         m.occ_records[0].plane_count = 34;
       },
       {"occ record 0: 2 vertices past 128 (left out)", "occ record 0: 2 planes past 32 (left out)"}},
      {"a csphere with a negative radius",
       [](Model& m) {
         // Stands after the base scene's one section, so the drop line names cobj 1. The stored
         // radius -65536 is reported as -1, with 65536 to the unit.
         CollisionSection empty;
         empty.box_max = {65536, 65536, 65536};
         empty.sphere_radius = -65536;
         block(m).sections.push_back(empty);
       },
       {"cobj 1 csphere radius -1 (written as 0)"}},
      {"a collision face whose corner lies outside its section",
       [](Model& m) { block(m).bullet_faces[0].corners[1] = 7; },
       {"cobj 0 face 0 names vertex 7 the section lacks (left out)"}},
      {"a collision face with repeated corners and no normal",
       [](Model& m) {
         // The last two corners are the same vertex, so the triangle has no area to take a normal
         // from, and index -1 takes away the stored normal. The drop line names both conditions.
         block(m).bullet_faces[0].corners = {0, 1, 1};
         block(m).bullet_faces[0].normal_index = -1;
       },
       {"cobj 0 face 0 has collinear corners and no normal (build skips it)"}},
      {"a volume of three planes", [](Model& m) { block(m).volumes[0].plane_count = 3; },
       {"cobj 0 volume 0 has 3 planes (left out; build takes 4 or more)"}},
      {"a collision vertex at -128", [](Model& m) { block(m).verts[3][0] = -128; },
       {"cobj 0 cv 3 coordinate -128 (written as -127.996094)"}},
      {"model-level panm rows that no lod keeps", [](Model& m) { m.model_panm = {m.lods[0].panm[1]}; },
       {"the model-level PANM of 1 rows (build keeps only each lod's own rows)"}, true},
      {"a model without levels",
       [](Model& m) {
         // The model-level rows go too, so the expected list needs no PANM line like that of the
         // case above. The light on part 1 then finds no level 0 part, which brings the second
         // drop.
         m.lods.clear();
         m.model_panm.clear();
       },
       {"the model has no level of detail (written as an empty lod 0)",
        "light 0 names part 1 that LOD 0 lacks (written as 0)"},
       true},
      {"header values build sets itself",
       [](Model& m) {
         // Four header values in one bend, each with its own drop line. The level count of 4
         // contradicts the single level present, and build declares the levels that are written.
         m.version = 7;
         m.mesh_type = 3;
         m.declared_lod_count = 4;
         m.info_bytes = {1, 2, 3};
       },
       {"the file version 0x7 (build writes 0x103)", "mesh_type 3 (written as rigid)",
        "declared_lod_count 4 (build declares the 1 levels written)", "the INFO chunk of 3 bytes"}},
      {"a texture count past 24", [](Model& m) { m.materials[0].texture_count = 30; },
       {"material 0 texture_count 30 (24 written)"}, true},
      {"a model name of only a quote", [](Model& m) { m.name.assign(1, '"'); },
       {"the model name holds only '\"' and line breaks (written as MODEL)"}},
  };
}

// Takes each case through the bend, the file round trip where the writer can store it, and the
// scene writer. It then checks the drop lines, that build reports nothing, and for cases without
// drops the rebuilt model.
TEST(SceneRebuild, ValuesTheGrammarCannotTakeAreWrittenSoThatBuildAcceptsThem) {
  const Model base = build_from_text(kBaseScene);
  ASSERT_FALSE(base.lods.empty());
  for (const Case& c : cases()) {
    Model bent = base;
    c.bend(bent);
    if (!c.unwritable) bent = read_back(bent);
    SceneOutput out;
    const std::string text = scene_text(bent, &out);
    // The whole list is compared, so a missing, extra or reordered drop line fails the case;
    // c.name tells which one, as the loop goes on after a failure.
    EXPECT_EQ(out.dropped, c.drops) << c.name << "\n" << text;
    // Runs for the cases with drops too: what the writer puts in place of a refused value has to
    // be accepted by build.
    EXPECT_EQ(scene_diagnostics(text), std::vector<std::string>{}) << c.name << "\n" << text;
    // Where nothing is dropped, the rebuild is the same model.
    if (c.drops.empty()) {
      EXPECT_EQ(model_differences(bent, build_from_text(text)), std::vector<std::string>{}) << c.name << "\n" << text;
    }
  }
}

TEST(SceneRebuild, ChangedRecordsReadAsBuildTakesThem) {
  const Model base = build_from_text(kBaseScene);
  ASSERT_FALSE(base.lods.empty());
  // The line breaks at both ends of the search text below make it match the whole record and not
  // part of a longer one.
  const std::string text = scene_text(base);
  // The flags word 0xffffffff is the int32 -1.
  EXPECT_NE(text.find("\ncvolume 1 -1 -0.5 -0.5 -0.5 0.5 0.5 0.5\n"), std::string::npos) << text;

  // The two bends touch separate records, so one text serves both checks. This model goes to the
  // scene writer straight from memory, without read_back.
  Model bent = base;
  bent.lods[0].strips[1].material = 7;
  // The top byte, 0x05, holds the trans axis, and 5 is not one of the axes 1 to 3. The base
  // scene's axis 2 therefore disappears from the track line, and the panm line spells the flags
  // out.
  bent.lods[0].panm[1].flags = 0x05000200;
  const std::string bent_text = scene_text(bent);
  // The missing-material drop comes before the strip it concerns.
  EXPECT_NE(bent_text.find("# dropped: a strip names material id 7 the model lacks\nstrip 0 0\n"), std::string::npos)
      << bent_text;
  // The row keeps its flags outright; the trans track goes without an axis.
  EXPECT_NE(bent_text.find("panm 1 0 0x05000200\ntrack roty 113 TALK 0 0 16384\ntrack trans 16 - 64 0 256\n"),
            std::string::npos)
      << bent_text;
}

}  // namespace
}  // namespace t3di::test
