/*
 * Checks the text listing of a model against hand-written lines, and the winding percentage it
 * prints against small triangle sets. listed_model fills a Model directly, without a file, and
 * kListing holds the matching output with the modes in which each line appears; the two must be
 * changed together. expected_listing picks the lines for one mode and listing produces the real
 * text. Later tests compare vertex lines with printf and push counts far beyond their tables,
 * where the listing must stop at the last real entry.
 */
#include "model3di/info_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "model3di/model.h"

namespace t3di::test {
namespace {

// The normal points along +z, so a triangle that runs counter-clockwise in the xy plane agrees
// with it. Only the first bone slot varies.
RenderVertex vertex_at(float x, float y, float z, uint8_t slot) {
  RenderVertex v;
  v.position = {x, y, z};
  v.normal = {0, 0, 1};
  v.bone_slots = {slot, 0, 0, 0};
  return v;
}

// Two levels, two materials, registers, a matrix, a user point, a light,
// occlusion records whose counts run past their tables, and a collision
// block whose sections' counts do too.
Model listed_model() {
  Model m;
  m.has_header = 1;
  m.name = "tank";
  m.mesh_type = 2;
  // In 16.16 fixed point this is 98304 / 65536, printed as 1.500.
  m.max_radius = 0x00018000;
  m.lods.resize(2);

  ModelLod& hi = m.lods[0];
  hi.type = "HI";
  hi.threshold = -5;
  hi.vertex_flags = 0x40;
  hi.vertex_stride = 56;
  hi.vertices = {vertex_at(0, 0, 0, 1), vertex_at(1, 0, 0, 0), vertex_at(0, 1, 0, 3), vertex_at(0.5f, 0.25f, 2, 0)};
  // The first six indices belong to the triangle list: 0 1 2 runs counter-clockwise and 0 2 1
  // clockwise, hence 50.0% in the listing. The last three belong to the other strip, which the
  // percentage leaves out.
  hi.indices = {0, 1, 2, 0, 2, 1, 0, 1, 3};
  hi.strip_stride = 68;
  Strip list{};
  list.material = 0;
  list.index_count = 6;
  list.triangle_count = 2;
  list.vertex_count = 3;
  list.bones[0] = 5;
  list.bones[1] = 6;
  list.bone_count = 2;
  // Its primitive is 1, so it adds to the level's triangle total but not to the winding
  // percentage. It has no bone table, and both of its listed vertices print bone 1 although their
  // slots are 3 and 0.
  Strip strip{};
  strip.material = 1;
  strip.primitive = 1;
  strip.index_start = 6;
  strip.index_count = 3;
  strip.triangle_count = 1;
  strip.vertex_start = 2;
  strip.vertex_count = 4;  // runs past the pool of 4
  hi.strips = {list, strip};
  // The first three values are the opaque strip count, the alpha strip count and the parent. Parts
  // take strips in sequence, so part 0 owns strip 0 and part 1, with counts 0 and 1, owns strip 1.
  hi.parts = {MeshPart{1, 0, -1, {0.5f, 0, 0}, {1, 2, 3}, {0.25f, 0.5f, 0.75f}, 2},
              MeshPart{0, 1, 0, {0, -1, 0}, {1, 1, 3}, {0, 0, 0}, 0.125f}};
  PanmRow row;
  row.flags = 0x10;
  row.parent = 0;
  row.part = 1;
  row.matrix = 0;
  row.matrix_offset = 3;
  row.bind_matrix_index = -1;
  // The values are style, param, rate, start and end. Style 113 uses param as a register index, so
  // 2 is printed with the name DOOR_03. Style 12 below has no known name and prints as (?). The
  // scale tracks stay at their defaults and get no line.
  row.tracks[kTrackRotX] = {113, 2, 0, 0, 0};
  row.tracks[kTrackRotY] = {115, 5, 16, -16, 32};
  row.tracks[kTrackRotZ] = {12, 0, -1, 0, 0};
  row.tracks[kTrackTrans] = {16, 0, 256, -256, 512};
  hi.panm = {row};

  // In mode 0 this second level prints only its summary line; its parts and animation rows start
  // at mode 1, while those of the first level are listed from mode 0.
  ModelLod& lo = m.lods[1];
  lo.type = "LO";
  lo.threshold = 40;
  lo.vertex_stride = 40;
  lo.vertices = {vertex_at(0, 0, 0, 0), vertex_at(1, 0, 0, 0), vertex_at(0, 1, 0, 0)};
  lo.indices = {0, 1, 2};
  lo.strip_stride = 48;
  Strip only{};
  // Not a triangle list, so the level reports 0.0% although its one triangle runs
  // counter-clockwise.
  only.primitive = 2;
  only.index_count = 3;
  only.triangle_count = 1;
  only.vertex_count = 3;
  lo.strips = {only};
  lo.parts = {MeshPart{1, 0, -1, {}, {}, {}, 1}};
  // No track is set, so the row prints without track lines.
  PanmRow lo_row;
  lo_row.part = 0;
  lo_row.flags = 0xABCDEF01;
  lo.panm = {lo_row};

  Material body;
  body.shader = "VS_PHONGT";
  body.matflags = 5;
  body.alphatest = 128;
  body.glass = 1;
  body.emissive = 2;
  body.texture_count = 2;
  body.textures[0] = {"body", 0, 1, 2, 0};
  // The last value, 9, does not appear in the listing, which shows only name, slot, type and
  // flags.
  body.textures[1] = {"detail", 1, 0, 0, 9};
  body.rgbgen.style = 114;
  body.rgbgen.reg = 1;
  body.rgbgen.rate = 0.5f;
  body.alphagen.style = 50;
  body.alphagen.reg = -1;
  body.alphagen.rate = -1.5f;
  // The alpha generator's start and end are floats but are printed as whole numbers.
  body.alphagen.start = -12;
  body.alphagen.end = 300;
  body.vgen.style = 16;
  Material many;
  many.shader = "FF_ST_OP";
  // Claims more textures than the array holds. The listing must stop at the array's end, after
  // t23.
  many.texture_count = 30;
  for (size_t t = 0; t < kMaxMaterialTextures; ++t) many.textures[t].name = "t" + std::to_string(t);
  m.materials = {body, many};

  m.registers = {"LOD_FRAC", "HELO_ROTOR", "DOOR_03"};
  std::array<float, 16> matrix{};
  for (int i = 0; i < 16; ++i) matrix[i] = i * 0.25f;
  m.matrices = {matrix};
  // Positions and directions here are 16.16 fixed point: 65536, -32768 and 98304 print as 1.000,
  // -0.500 and 1.500, with the axes in their stored order.
  m.user_points = {UserPoint{{65536, -32768, 98304}, {0, 0, 65536}, 1, kUserPointG, "gun"}};

  Light light;
  // Light positions are floats in model axes. The listing prints them as z, -x, y, so 1 2 3
  // becomes 3 -1 2. A zero x comes out as -0.0000, which is why the expected text has negative
  // zeros.
  light.position = {1, 2, 3};
  light.atten_start = 0.5f;
  light.atten_end = 10;
  light.style = 115;
  light.phase = 2;
  light.rate = 256;
  // The listing prints the third byte first, so this colour appears as rgb 30 20 10.
  light.colour_a = {10, 20, 30, 0};
  light.colour_b = {1, 2, 3, 4};
  light.part = 1;
  light.flags = 0x21;
  light.unknown = 7;
  light.falloff = 30;
  light.direction = {0, 0, 1};
  light.cos_angle = 0.5f;
  for (int i = 0; i < 16; ++i) light.view_proj[i] = i / 4.0f;
  m.lights = {light};

  // Each record owns the next run of entries in the shared tables. The first takes 2 of the 3
  // vertices, which leaves one for the second, although it claims 3. Its face count of -1 is
  // printed as it is and lists nothing.
  m.occ_records = {OcclusionRecord{1, 2, 3, 0, {1, 2, 3}, 4.5f, 0.25f, 2, 1, 1},
                   OcclusionRecord{0, 3, 255, 0, {0, 0, -1}, 1, 100, 3, 0, -1}};
  m.occ_verts = {OccVertex{{1, 0, 0}}, OccVertex{{0, 1, 0}}, OccVertex{{0, 0, 1}}};
  m.occ_planes = {OccPlane{{1, 0, 0}, -2}};
  m.occ_faces = {OccFace{{0, 1, 2}, 31, 0x1234, 0xFFFFFFFF}};

  CollisionBlock c;
  c.bounds.bbox_min = {-1, -2, -3};
  c.bounds.bbox_max = {1, 2, 3.125f};
  c.verts.resize(3);
  CollisionSection first{};
  first.vertex_count = 3;
  // Sections take faces and volumes one after another. This one uses three of the four faces and
  // one of the two volumes; the second section claims two of each and finds one.
  first.face_count = 3;
  first.volume_count = 1;
  first.parent = -1;
  first.offset = {65536, 0, -32768};
  first.sphere_radius = 131072;
  CollisionSection second{};
  second.face_count = 2;
  second.volume_count = 2;
  second.parent = 0;
  // 6553 / 65536 is just under a tenth and prints as 0.100.
  second.sphere_center = {6553, 0, 0};
  c.sections = {first, second};
  // The last value is the plane count. The volumes claim 2 and 5 planes from a table of three, so
  // the second one gets only the last plane.
  c.volumes = {CollisionVolume{1, 0x3, {-65536, -65536, -65536, 65536, 65536, 98304}, 2},
               CollisionVolume{2, 0x10, {}, 5}};
  c.volume_planes = {VolumePlane{1, {1, 0, 0}, 1}, VolumePlane{-2, {0, -1, 0}, 0.5f},
                     VolumePlane{0, {0, 0, 1}, -3.25f}};
  c.bullet_faces.resize(4);
  // The first section sees types 9, 2 and 9. The listing groups them by type in rising order, one
  // face of type 2 and then two of type 9, and the fourth face goes to the second section.
  c.bullet_faces[0].poly_type = 9;
  c.bullet_faces[1].poly_type = 2;
  c.bullet_faces[2].poly_type = 9;
  c.bullet_faces[3].poly_type = 4;
  m.collision = c;
  return m;
}

// The listing of listed_model in every mode: each line with the lowest and
// highest mode that prints it.
struct ListedLine {
  // Both ends are included. Two rows with ranges that do not overlap can hold two forms of one
  // line, as the collision sections do: a short one for mode 0 and a longer one for modes 1 to 3.
  int first_mode;
  int last_mode;
  const char* text;
};

// The rows stand in the order in which they are printed, because the whole text is compared at
// once and not line by line.
const ListedLine kListing[] = {
    {0, 3, "model tank  mesh_type 2  lods 2  max_radius 1.500"},
    {0, 3, "lod 0  type HI  threshold -5  parts 2  strips 2  verts 4  tris 3  vflags 0x40  panm 1  ccw-vs-normal 50.0%"},
    {0, 3, "    part  0 parent -1  strips 1+0  abs(model) 1.00000 2.00000 3.00000  radius 2.000"},
    {0, 3, "    part  1 parent  0  strips 0+1  abs(model) 1.00000 1.00000 3.00000  radius 0.125"},
    // Bones: slot 1 and slot 0 pick from the strip's table, slot 3 is past
    // its two entries; the second strip has no table. Its window stops at
    // the pool's end.
    {3, 3, "vert lod 0 part 0 strip 0 bone 6  0.00000 -0.00000 0.00000"},
    {3, 3, "vert lod 0 part 0 strip 0 bone 5  0.00000 -1.00000 0.00000"},
    {3, 3, "vert lod 0 part 0 strip 0 bone 0  0.00000 -0.00000 1.00000"},
    {3, 3, "vert lod 0 part 1 strip 1 bone 1  0.00000 -0.00000 1.00000"},
    {3, 3, "vert lod 0 part 1 strip 1 bone 1  2.00000 -0.50000 0.25000"},
    {2, 3, "    strip 0 mat 0 strip 0 idx 0+6 verts 0+3 bones[2] 5 6"},
    {2, 3, "    strip 1 mat 1 strip 1 idx 6+3 verts 2+4 bones[0]"},
    {2, 3, "    robj 0 center 0.250 0.500 0.750 rel 0.500 0.000 0.000"},
    {2, 3, "    robj 1 center 0.000 0.000 0.000 rel 0.000 -1.000 0.000"},
    {0, 3, "    panm part 1 parent 0 flags 0x00000010  matrix 0 offset 3 bind -1"},
    {0, 3, "        rotx   style 113 (SET_CONTROL_REGISTER) param 2 reg DOOR_03 rate 0 start 0 end 0"},
    {0, 3, "        roty   style 115 (WAVE_TRIANGLE_RAW_115) param 5 rate 16 start -16 end 32"},
    {0, 3, "        rotz   style  12 (?) param 0 rate -1 start 0 end 0"},
    {0, 3, "        trans  style  16 (SLIDE) param 0 rate 256 start -256 end 512"},
    {0, 3, "lod 1  type LO  threshold 40  parts 1  strips 1  verts 3  tris 1  vflags 0x0  panm 1  ccw-vs-normal 0.0%"},
    {1, 3, "    part  0 parent -1  strips 1+0  abs(model) 0.00000 0.00000 0.00000  radius 1.000"},
    {3, 3, "vert lod 1 part 0 strip 0 bone 0  0.00000 -0.00000 0.00000"},
    {3, 3, "vert lod 1 part 0 strip 0 bone 0  0.00000 -1.00000 0.00000"},
    {3, 3, "vert lod 1 part 0 strip 0 bone 0  0.00000 -0.00000 1.00000"},
    {2, 3, "    strip 0 mat 0 strip 2 idx 0+3 verts 0+3 bones[0]"},
    {2, 3, "    robj 0 center 0.000 0.000 0.000 rel 0.000 0.000 0.000"},
    {1, 3, "    panm part 0 parent 0 flags 0xabcdef01  matrix 0 offset 0 bind 0"},
    {0, 3, "material 0  shader VS_PHONGT  flags 0x05  alpha_test 128  glass 1  emissive 2  [body slot 0 type 1 flags 2]  "
           "[detail slot 1 type 0 flags 0]"},
    {0, 3, "    rgbgen style 114 reg 1 rate 0.500"},
    {0, 3, "    alphagen style 50 reg -1 rate -1.500 start -12 end 300"},
    {0, 3, "    uvgen u 0 v 16"},
    {0, 3, "material 1  shader FF_ST_OP  flags 0x00  alpha_test 0  glass 0  emissive 0  [t0 slot 0 type 0 flags 0]  "
           "[t1 slot 0 type 0 flags 0]  [t2 slot 0 type 0 flags 0]  [t3 slot 0 type 0 flags 0]  "
           "[t4 slot 0 type 0 flags 0]  [t5 slot 0 type 0 flags 0]  [t6 slot 0 type 0 flags 0]  "
           "[t7 slot 0 type 0 flags 0]  [t8 slot 0 type 0 flags 0]  [t9 slot 0 type 0 flags 0]  "
           "[t10 slot 0 type 0 flags 0]  [t11 slot 0 type 0 flags 0]  [t12 slot 0 type 0 flags 0]  "
           "[t13 slot 0 type 0 flags 0]  [t14 slot 0 type 0 flags 0]  [t15 slot 0 type 0 flags 0]  "
           "[t16 slot 0 type 0 flags 0]  [t17 slot 0 type 0 flags 0]  [t18 slot 0 type 0 flags 0]  "
           "[t19 slot 0 type 0 flags 0]  [t20 slot 0 type 0 flags 0]  [t21 slot 0 type 0 flags 0]  "
           "[t22 slot 0 type 0 flags 0]  [t23 slot 0 type 0 flags 0]"},
    {0, 3, "register 0  LOD_FRAC"},
    {0, 3, "register 1  HELO_ROTOR"},
    {0, 3, "register 2  DOOR_03"},
    {0, 3, "mtrx 1  occl objects 2  lights 1"},
    {2, 3, "    mtrx 0  0.000 0.250 0.500 0.750 | 1.000 1.250 1.500 1.750 | 2.000 2.250 2.500 2.750 | "
           "3.000 3.250 3.500 3.750"},
    {0, 3, "userpoint gun              type 71  part 1  pos(mission) 1.000 -0.500 1.500  dir 0.000 0.000 1.000"},
    {0, 3, "light 0  style 115  part 1  atten 0.50..10.00  phase 2 rate 256  rgb 30 20 10 -> 3 2 1  flags 0x21  "
           "pos(mission) 3.000 -1.000 2.000"},
    {1, 3, "    dir(mission) 1.0000 -0.0000 0.0000  cos 0.5000  falloff 30  unknown 7  view_proj 0 0.25 0.5 0.75 | "
           "1 1.25 1.5 1.75 | 2 2.25 2.5 2.75 | 3 3.25 3.5 3.75"},
    {0, 3, "occl 0  type 1  sections 2 -> 3  verts 2 planes 1 faces 1  centre(mission) 3.000 -1.000 2.000  r 4.500  "
           "slot priority 0.25"},
    {2, 3, "    ov 0  0.0000 -1.0000 0.0000"},
    {2, 3, "    ov 1  0.0000 -0.0000 1.0000"},
    {2, 3, "    op 0  n 0.0000 -1.0000 0.0000  d -2.0000"},
    {2, 3, "    of 0  0 1 2  plane 31  edges 0x00001234 0xffffffff"},
    // The second record claims three vertices; one is left.
    {0, 3, "occl 1  type 0  sections 3 -> 255  verts 3 planes 0 faces -1  centre(mission) -1.000 -0.000 0.000  "
           "r 1.000  slot priority 100"},
    {2, 3, "    ov 0  1.0000 -0.0000 0.0000"},
    {0, 3, "collision  objects 2  verts 3  faces 4  volumes 2  bbox(mission) -1.00 -2.00 -3.00 .. 1.00 2.00 3.12"},
    {0, 0, "    cobj 0 parent -1  verts 3 faces 3 volumes 1"},
    {1, 3, "    cobj 0 parent -1  verts 3 faces 3 volumes 1  offset 1.000 0.000 -0.500  sphere 0.000 0.000 0.000 r 2.000"},
    {0, 0, "    cobj 1 parent 0  verts 0 faces 2 volumes 2"},
    {1, 3, "    cobj 1 parent 0  verts 0 faces 2 volumes 2  offset 0.000 0.000 0.000  sphere 0.100 0.000 0.000 r 0.000"},
    {1, 3, "    cobj 0 volume 0 type 1 flags 0x3 planes  2  box -1.00 -1.00 -1.00 .. 1.00 1.00 1.50"},
    {2, 3, "        plane flags 1  n 1.000 0.000 0.000  d 1.000"},
    {2, 3, "        plane flags -2  n 0.000 -1.000 0.000  d 0.500"},
    {1, 3, "    cobj 0 faces poly_type 2 x1"},
    {1, 3, "    cobj 0 faces poly_type 9 x2"},
    // The second section's second volume and second face are past the
    // tables' ends; its volume claims five planes and one is left.
    {1, 3, "    cobj 1 volume 1 type 2 flags 0x10 planes  5  box 0.00 0.00 0.00 .. 0.00 0.00 0.00"},
    {2, 3, "        plane flags 0  n 0.000 0.000 1.000  d -3.250"},
    {1, 3, "    cobj 1 faces poly_type 4 x1"},
};

std::string expected_listing(int mode) {
  std::string text;
  for (const ListedLine& line : kListing) {
    // Mode 0, for instance, keeps the short "cobj 0" row with range 0 to 0 and drops the long one
    // that starts at 1.
    if (mode < line.first_mode || mode > line.last_mode) continue;
    text += line.text;
    text += '\n';
  }
  return text;
}

std::string listing(const Model& model, int mode) {
  // append_model_info adds to the string it is given, so each listing starts from an empty one.
  std::string out;
  append_model_info(model, mode, &out);
  return out;
}

TEST(InfoListing, EachModeAgainstExpectedText) {
  const Model model = listed_model();
  for (int mode = 0; mode <= 3; ++mode) EXPECT_EQ(listing(model, mode), expected_listing(mode)) << "mode " << mode;
}

TEST(InfoListing, BareModelPrintsOnlyItsSummaryLines) {
  Model m;
  m.name = "bare";
  m.mesh_type = 1;
  m.max_radius = -98304;
  ModelLod& lod = m.lods.emplace_back();
  lod.type = "";
  lod.vertex_flags = 0x14;
  // Uses the fullest mode to show that empty tables add no lines of their own. The level has no
  // triangles, and its percentage must print as 0.0 and not as the result of dividing by zero.
  EXPECT_EQ(listing(m, 3),
            "model bare  mesh_type 1  lods 1  max_radius -1.500\n"
            "lod 0  type   threshold 0  parts 0  strips 0  verts 0  tris 0  vflags 0x14  panm 0  ccw-vs-normal 0.0%\n"
            "mtrx 0  occl objects 0  lights 0\n");
}

// A level with one triangle-list strip over a pool of corners.
ModelLod winding_lod(std::vector<RenderVertex> vertices, std::vector<uint16_t> indices, uint32_t vertex_start = 0) {
  ModelLod lod;
  lod.vertices = std::move(vertices);
  // Zeroed, so the primitive is 0, a triangle list. The triangle count stays 0 too, which shows
  // that the percentage is worked out from the index count.
  Strip s{};
  // The size has to be taken before the indices are moved into the level below.
  s.index_count = static_cast<uint16_t>(indices.size());
  s.vertex_start = vertex_start;
  lod.indices = std::move(indices);
  lod.strips = {s};
  return lod;
}

TEST(InfoListing, WindingPercentage) {
  // Taken as a, b, c these corners run counter-clockwise seen from +z, the side their normals
  // point to.
  const RenderVertex a = vertex_at(0, 0, 0, 0), b = vertex_at(1, 0, 0, 0), c = vertex_at(0, 1, 0, 0);
  RenderVertex nan = vertex_at(0, 0, 0, 0);
  nan.normal = {0, 0, std::numeric_limits<float>::quiet_NaN()};
  struct Case {
    const char* what;
    ModelLod lod;
    double percent;
  };
  // Only triangles that can be judged enter the total. In "three of four" the first three are
  // rotations of 0 1 2 and the last is reversed, so 75. A degenerate triangle or one with a corner
  // outside the pool is left out of both counts, while a NaN normal stays in the total but not
  // among the matches. Indices are relative to the strip's window: with a start of 2, index 0
  // means the third vertex, and with a start of 1, index 2 points past a pool of three.
  Case cases[] = {
      {"counter-clockwise", winding_lod({a, b, c}, {0, 1, 2}), 100.0},
      {"clockwise", winding_lod({a, b, c}, {0, 2, 1}), 0.0},
      {"three of four", winding_lod({a, b, c}, {0, 1, 2, 1, 2, 0, 2, 0, 1, 2, 1, 0}), 75.0},
      {"seventh index ignored", winding_lod({a, b, c}, {0, 1, 2, 0, 2, 1, 0}), 50.0},
      {"degenerate triangle skipped", winding_lod({a, b, c}, {0, 1, 2, 0, 0, 1, 0, 2, 1}), 50.0},
      {"NaN counted as clockwise", winding_lod({nan, b, c, a}, {0, 1, 2, 3, 1, 2}), 50.0},
      {"corner past the pool skipped", winding_lod({a, b, c}, {0, 1, 3, 0, 2, 1}), 0.0},
      {"window-relative indices", winding_lod({c, c, a, b, c}, {0, 1, 2}, 2), 100.0},
      {"window past the pool", winding_lod({a, b, c}, {0, 1, 2}, 1), 0.0},
      {"too few indices", winding_lod({a, b, c}, {0, 1}), 0.0},
  };
  for (Case& c : cases) EXPECT_DOUBLE_EQ(ccw_vs_normal_percent(c.lod), c.percent) << c.what;

  ModelLod strip = winding_lod({a, b, c}, {0, 1, 2});
  // The same indices gave 100 as a triangle list; any strip with this primitive is left out.
  strip.strips[0].primitive = 1;
  EXPECT_EQ(ccw_vs_normal_percent(strip), 0.0);
  // An index range that runs past the index list.
  ModelLod past = winding_lod({a, b, c}, {0, 1, 2, 0, 2, 1});
  // Six indices from position 3 would end at 9, but the list has six.
  past.strips[0].index_start = 3;
  EXPECT_EQ(ccw_vs_normal_percent(past), 0.0);
  // Now the range fits and holds only the clockwise triangle 0 2 1. Moved back to 0 below, it
  // holds 0 1 2 and the result becomes 100.
  past.strips[0].index_count = 3;
  EXPECT_EQ(ccw_vs_normal_percent(past), 0.0);
  past.strips[0].index_start = 0;
  EXPECT_EQ(ccw_vs_normal_percent(past), 100.0);
}

// Vertex lines are formatted without printf; they must match it byte for
// byte, whatever the value.
TEST(InfoListing, VertLinesMatchPrintf) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Covers signed zeros, NaN and infinities, the largest float, the smallest denormal, tiny values
  // that round to zero but may keep their minus sign, and values close to a rounding step at five
  // decimals.
  const float values[] = {0.0f,          -0.0f,     nan,       -nan,         inf,      -inf,
                          3.4028235e38f, -1e30f,    1e-7f,     -1e-7f,       5e-6f,    -5e-6f,
                          2.5e-6f,       0.125f,    -1.999995f, 123456.789f, 1e-45f,   0.000015f,
                          999999.999f,   -0.00001f, 7.0f / 3,  16777217.0f,  -2.5e-5f, 65535.99999f};
  Model m;
  ModelLod& lod = m.lods.emplace_back();
  for (size_t i = 0; i < std::size(values); ++i) {
    RenderVertex v;
    // The offsets 7 and 13, wrapped at the end of the table, put each value once into x, y and z.
    // This matters because x is printed negated and the other two are not. The first vertex gets
    // 0, -1e30 and 0.125.
    v.position = {values[i], values[(i + 7) % std::size(values)], values[(i + 13) % std::size(values)]};
    lod.vertices.push_back(v);
  }
  Strip s{};
  s.vertex_count = static_cast<uint32_t>(lod.vertices.size());
  s.bone_count = 1;
  // The vertices use slot 0, so this number appears in each line; 255 is the largest a bone byte
  // can hold.
  s.bones[0] = 255;
  lod.strips = {s};
  // One part that claims the strip, since each vertex line names the part and strip it comes from.
  lod.parts = {MeshPart{1, 0, -1, {}, {}, {}, 0}};
  std::string expected;
  for (const RenderVertex& v : lod.vertices) {
    // The largest float has 39 digits before the decimal point, so a line can be far longer than
    // usual.
    char line[512];
    // Uses the listing's axis order z, -x, y. The conversion to double is exact, so it cannot
    // change a digit.
    std::snprintf(line, sizeof line, "vert lod %zu part %zu strip %zu bone %d  %.5f %.5f %.5f\n", size_t{0}, size_t{0},
                  size_t{0}, 255, double{v.position[2]}, double{-v.position[0]}, double{v.position[1]});
    expected += line;
  }
  const std::string text = listing(m, 3);
  // The model and level summaries come first, so the comparison starts at the first vertex line
  // and covers the whole block.
  const size_t first = text.find("vert lod");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.substr(first, expected.size()), expected);
}

TEST(InfoListing, OutOfRangeCountsNeverLeaveTheTables) {
  Model m = listed_model();
  m.lods[0].strips[0].vertex_start = 0xFFFFFFF0u;
  m.lods[0].strips[0].vertex_count = 0xFFFFFFFFu;
  m.lods[0].strips[0].bone_count = 200;
  // In 32 bits, 0xFFFFFFFE + 6 wraps round to 4, which would look like a valid end in a list of
  // nine indices. The range check must not be fooled by this.
  m.lods[0].strips[0].index_start = 0xFFFFFFFEu;
  m.lods[0].parts[0].opaque_strip_count = 0xFFFFFFFFu;
  m.lods[0].parts[1].alpha_strip_count = 0xFFFFFFFFu;
  m.occ_records[0].vert_count = 0x7FFFFFFF;
  m.occ_records[1].plane_count = 0x7FFFFFFF;
  // Takes both volumes for the first section, so the second has none left to list.
  m.collision->sections[0].volume_count = 0x7FFFFFFF;
  m.collision->sections[0].face_count = -5;
  m.collision->volumes[0].plane_count = -1;
  // A NaN prints as 0 and a value too large for an int prints as the largest int; both are checked
  // below.
  m.materials[0].alphagen.start = std::numeric_limits<float>::quiet_NaN();
  m.materials[0].alphagen.end = 1e30f;
  const std::string text = listing(m, 3);
  // The huge starts and counts are printed as signed numbers, so 0xFFFFFFF0 shows as -16. The bone
  // count prints as the claimed 200, but only the 16 entries of the table follow.
  EXPECT_NE(text.find("    strip 0 mat 0 strip 0 idx -2+6 verts -16+-1 bones[200] 5 6 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"),
            std::string::npos);
  EXPECT_NE(text.find("start 0 end 2147483647\n"), std::string::npos);
  EXPECT_EQ(text.find("vert lod 0 part 1"), std::string::npos);  // the first part took every strip
  // A negative plane count is printed unchanged, and the volume's own line still appears.
  EXPECT_NE(text.find("    cobj 0 volume 0 type 1 flags 0x3 planes -1"), std::string::npos);
  EXPECT_NE(text.find("    cobj 0 volume 1 type 2"), std::string::npos);
  EXPECT_EQ(text.find("    cobj 1 volume"), std::string::npos);
}

}  // namespace
}  // namespace t3di::test
