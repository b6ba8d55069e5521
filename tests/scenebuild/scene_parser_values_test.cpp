// What the parser stores: axis conversion, stored precisions, defaults,
// register references, derived panm flags, block opening and closing, the
// shader scan and the notes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scene_parser_test_support.h"

namespace t3di::test {
namespace {

// Reads back what the parser stored from small scenes and compares it with values worked out by
// hand, by bits where the sign of a zero or a NaN matters. Render geometry and light vectors go
// from mission axes (x, y, z) to model axes (-y, z, x), while pivots, offsets and user points keep
// their order. Records fill whichever block is open, so the order of lines in a test scene is part
// of what it checks. Plain lines are also compared with commented ones, text input with stream
// input, and the last tests feed oversized and random input.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// Reserves the full length first, because the tests ask for as many as 100000 copies. n must not
// be negative: the cast would turn it into an enormous length.
std::string repeat(const std::string& line, int n) {
  std::string out;
  out.reserve(line.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

const std::string kStrip = "material m\nlod\npart -1 0 0 0\nstrip 0\n";

TEST(SceneParserValues, VertexAxesTriangleOrderAndSecondUv) {
  ParsedScene parsed = parse_body("uv1 1\n" + kStrip +
                                  "v 1 2 3 0 0 1 0.5 0.25 0.75 1\n"
                                  "v 0 0 0 0 0 1 0 0 0 0\n"
                                  "v 0 0 0 0 0 1 0 0 0 0\n"
                                  "t 0 1 2\n");
  // The text after << is evaluated only when the assertion fails, so the first message is not read
  // from an empty list on success.
  ASSERT_TRUE(parsed.ok) << parsed.messages()[0];
  const SceneStrip& strip = parsed.scene.lods[0].parts[0].strips.at(0);
  const RenderVertex& v = strip.vertices[0];
  // The position (1, 2, 3) becomes (-2, 3, 1).
  EXPECT_EQ(v.position, (std::array<float, 3>{-2, 3, 1}));
  // Mission (0, 0, 1) is model (-0, 1, 0): the negation keeps the sign of zero.
  EXPECT_EQ(bits(v.normal[0]), 0x80000000u);
  EXPECT_EQ(v.normal[1], 1.0f);
  EXPECT_EQ(bits(v.normal[2]), 0u);
  EXPECT_EQ(v.uv0, (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(v.uv1, (std::array<float, 2>{0.75f, 1}));
  // The axis change is a mirror (its determinant is -1), which turns a triangle's winding round.
  // Storing t 0 1 2 as 0 2 1 swaps it back.
  EXPECT_EQ(strip.indices, (std::vector<uint16_t>{0, 2, 1}));

  ParsedScene plain = parse_body(kStrip + "v 0 0 0 0 0 1 0.5 0.25\n");
  // Without uv1 the second pair repeats the first rather than staying zero.
  EXPECT_EQ(plain.scene.lods[0].parts[0].strips[0].vertices[0].uv1, (std::array<float, 2>{0.5f, 0.25f}));
}

// Each line with a comment after it: every line then takes the general way.
std::string with_comments(const std::string& lines) {
  std::string commented;
  std::istringstream in(lines);
  // One line in gives one line out, so both versions report their messages at the same lines.
  // getline takes off the newline but leaves a carriage return, which then stands before the
  // comment and has to pass as blank space.
  for (std::string line; std::getline(in, line);) commented += line + " # general\n";
  return commented;
}

// Works on bits because the inputs include NaN and -0: two equal NaNs would fail an ordinary
// comparison, and a lost minus sign on a zero would slip through it. The index is printed to name
// the vertex that differs.
void expect_same_vertex(const RenderVertex& a, const RenderVertex& b, size_t i) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(bits(a.position[k]), bits(b.position[k])) << i;
    EXPECT_EQ(bits(a.normal[k]), bits(b.normal[k])) << i;
    EXPECT_EQ(bits(a.weights[k]), bits(b.weights[k])) << i;
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(bits(a.uv0[k]), bits(b.uv0[k])) << i;
    EXPECT_EQ(bits(a.uv1[k]), bits(b.uv1[k])) << i;
  }
  EXPECT_EQ(a.bone_slots, b.bone_slots) << i;
}

// Plain v and t lines take a quicker way than the rest; each line with a
// comment after it takes the general way. Both must store the same strip and
// report the same diagnostics, in rigid and skinned models, with and without
// a second uv pair.
TEST(SceneParserValues, PlainStripLinesStoreWhatTheGeneralWayStores) {
  // Good and bad lines are mixed in each case, so the counts say how many were kept. In the first,
  // six of eight v lines are stored and two of the five t lines are refused, one for a repeated
  // corner and one for index 9. In the skinned case slots 256 and -1 are refused but 0x2 is read
  // as 2. In the last case the second uv pair stands between the first pair and the bone slots,
  // and one weight too many or too few rejects the line.
  const struct {
    const char* model;  // the records before the strip
    const char* lines;
    size_t vertices;    // stored
    // In stored order, with the last two corners swapped: t 4 3 1 appears as 4 1 3.
    std::vector<uint16_t> indices;
  } cases[] = {
      {"",
       "v 1 2 3 0 0 1 0.5 0.25\n"
       "\t v  -1.5e-3 .5 -0 0.6 0.8 0 1. 2\r\n"
       "v +1 2 3 0 0 1 0x1p-2 0\n"        // a plus sign and a hexadecimal real
       "v 1e30 -1e-30 7 1 0 0 0 0\n"
       "v 3.4028236e38 0 0 1 0 0 0 0\n"   // rounds to infinity as a float
       "v 0.1000000000000000055511151231257827 1e-320 123456789012345678901 0 0 1 0 0\n"
       "t 0 1 2\n"
       "t 00 0x2 3\n"                     // leading zeros and a hexadecimal index
       " t\t4 3 1 \n"
       "v 1 2 3 0 0 1 0.5\n"              // too few fields
       "v 1 2 3 0 0 1 0.5 0.25 1\n"       // one too many
       "t 0 0 1\n"
       "t 0 1 9\n",
       6,
       {0, 2, 1, 0, 3, 2, 4, 1, 3}},
      {"uv1 1\n",
       "v 1 2 3 0 0 1 0.5 0.25 0.125 -7e-1\n"
       "v 0 0 0 0 0 1 0 0 nan 1\n"
       "v 0 0 0 0 0 1 0 0 1\n"            // the second pair cut short
       "v 0 0 0 0 0 1 0 0 .5 1e2\n"
       "t 2 1 0\n",
       3,
       {2, 0, 1}},
      {"skinned 1\n",
       "bones 0 1\n"
       "v 0 0 0 0 0 1 0 0 1 2 3 0.5 0.25 0\n"    // slot 2 weighs 0.25: stray
       "v 0 0 0 0 0 1 0 0 0 7 9 1 nan 0\n"       // slot 7 weighs NaN: stray
       "v 0 0 0 0 0 1 0 0 000 1 255 1 0 -0\n"
       "v 0 0 0 0 0 1 0 0 0 1 256 1 0 0\n"       // a slot beyond a byte
       "v 0 0 0 0 0 1 0 0 0 1 -1 1 0 0\n"
       "v 0 0 0 0 0 1 0 0 0 1 0x2 1 0 0.5\n"
       "v 0 0 0 0 0 1 0 0 0 1 2 1 0\n"           // a weight missing
       "t 0 1 2\n",
       4,
       {0, 2, 1}},
      {"skinned 1\nuv1 1\n",
       "bones 3\n"
       "v 0 0 0 0 0 1 0 0 2 3 0 0 0 .75 .25 0\n"
       "v 0 0 0 0 0 1 0 0 2 3 0 0 0 .75 .25 0 0\n"
       "v 0 0 0 0 0 1 0 0 0 0 0 0 1 0 0\n",
       1,
       {}},
  };
  for (const auto& c : cases) {
    const std::string head = std::string(c.model) + kStrip;
    // The head is the same plain text in both scenes, so any difference comes from the strip lines
    // under test.
    const ParsedScene quick = parse_body(head + c.lines), general = parse_body(head + with_comments(c.lines));
    EXPECT_EQ(quick.messages(), general.messages()) << c.lines;
    EXPECT_EQ(quick.context.stray_weighted_slots, general.context.stray_weighted_slots) << c.lines;
    const SceneStrip& a = quick.scene.lods.at(0).parts.at(0).strips.at(0);
    const SceneStrip& b = general.scene.lods.at(0).parts.at(0).strips.at(0);
    // Checked against the hand count as well as against the other strip, since two parses that
    // went wrong in the same way would still agree. It is an assertion because the loop below
    // indexes both lists by this size.
    ASSERT_EQ(a.vertices.size(), c.vertices) << c.lines;
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i) expect_same_vertex(a.vertices[i], b.vertices[i], i);
    EXPECT_EQ(a.indices, c.indices) << c.lines;
    EXPECT_EQ(b.indices, c.indices) << c.lines;
  }
}

TEST(SceneParserValues, SkinnedVerticesAndStrayWeightedSlots) {
  ParsedScene parsed = parse_body("skinned 1\n" + kStrip +
                                  "bones 4 5\n"
                                  "v 0 0 0 0 0 1 0 0 1 2 3 0.5 0.25 0\n"    // slot 2 weighs 0.25: stray
                                  "v 0 0 0 0 0 1 0 0 0 7 9 1 nan 0\n"      // slot 7 weighs NaN: stray
                                  "v 0 0 0 0 0 1 0 0 0 1 9 1 0 -0\n");     // zero weights do not count
  ASSERT_TRUE(parsed.ok);
  const SceneStrip& strip = parsed.scene.lods[0].parts[0].strips[0];
  EXPECT_EQ(strip.bones, (std::vector<uint8_t>{4, 5}));
  // A v line gives three slots, and the fourth is stored as 0.
  EXPECT_EQ(strip.vertices[0].bone_slots, (std::array<uint8_t, 4>{1, 2, 3, 0}));
  EXPECT_EQ(strip.vertices[0].weights, (std::array<float, 3>{0.5f, 0.25f, 0}));
  // The strip has two bones, so slots 0 and 1 are in range. Slot 2 of the first vertex and slot 7
  // of the second count, the latter because NaN is not equal to zero. Slot 3 weighs 0 and slot 9
  // weighs 0 or -0, so they do not. Stray slots are counted without making the parse fail.
  EXPECT_EQ(parsed.context.stray_weighted_slots, 2);
}

TEST(SceneParserValues, VertexAndCollisionVertexLimits) {
  const std::string v = "v 0 0 0 0 0 1 0 0\n";
  // The full 65535 vertices are accepted, with 65534 as the highest index.
  ParsedScene full = parse_body(kStrip + repeat(v, 65535));
  EXPECT_TRUE(full.ok);
  EXPECT_EQ(full.scene.lods[0].parts[0].strips[0].vertices.size(), 65535u);
  ParsedScene over = parse_body(kStrip + repeat(v, 65536));
  EXPECT_EQ(over.messages(), std::vector<std::string>{"s.t3d:65541: strip exceeds 65535 vertices (u16 indices)"});

  ParsedScene cv = parse_body("cobj 0\n" + repeat("cv 1 2 3\n", 32769));
  EXPECT_EQ(cv.messages(), std::vector<std::string>{
                               "s.t3d:32771: a collision section exceeds 32768 vertices (signed int16 face indices)"});
  // The vertex over the limit is reported and not stored. The 32768 that remain have 32767 as
  // their highest index, the largest value of a signed int16.
  EXPECT_EQ(cv.scene.sections[0].vertices.size(), 32768u);
}

TEST(SceneParserValues, PanmRowsDerivedFlagsAndTransAxis) {
  ParsedScene parsed = parse_body(
      "lod\n"
      "panm 0 -1\n"
      "track rotx 0 - 0 0 0\n"  // style 0: flags stay 0
      "panm 1 0\n"
      "track rotx 16 - 10 0 0\n"
      "panm 2 0\n"
      "track rotx 16 - 10 0 0\n"
      "track trans 16 - 1 0 0 2\n"
      "track scaley 16 - 1 -2 3\n"
      "panm 3 255 0x7 4\n"
      "track trans 16 - 1 0 0\n");
  ASSERT_TRUE(parsed.ok) << parsed.messages()[0];
  const std::vector<PanmRow>& rows = parsed.scene.lods[0].panm_rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].flags, 0u);
  // The parent is kept in a byte, so -1 is stored as 255, the same value that row 3 gets by
  // writing 255 outright.
  EXPECT_EQ(rows[0].parent, 255);
  EXPECT_EQ(rows[1].flags, 512u);
  // The flags gather over the tracks of the row: 512 from rotx, 2 from scaley, and the trans axis
  // in the bits from 24 up. The trans track adds nothing below its axis, as the single-track scene
  // further down shows.
  EXPECT_EQ(rows[2].flags, 512u + 2u + (2u << 24));
  const PanmTrack& scale = rows[2].tracks[kTrackScaleY];
  EXPECT_EQ(scale.style, 16);
  EXPECT_EQ(scale.rate, 1);
  EXPECT_EQ(scale.start, -2);
  EXPECT_EQ(scale.end, 3);
  // Flags given in the panm record are kept, with its matrix index.
  EXPECT_EQ(rows[3].flags, 7u);
  EXPECT_EQ(rows[3].matrix, 4);
  EXPECT_EQ(rows[3].part, 3);
  EXPECT_EQ(rows[3].parent, 255);

  // A trans track without an axis has axis 3.
  ParsedScene z = parse_body("lod\npanm 0 -1\ntrack trans 16 - 1 0 0\n");
  EXPECT_EQ(z.scene.lods[0].panm_rows[0].flags, 3u << 24);
}

TEST(SceneParserValues, TrackRegisterField) {
  struct Case {
    const char* declared;  // register records before the row
    const char* track;
    uint8_t param;
  };
  // A name becomes the index of its declaration, counted from 0, so B is 1 and a redeclared A is
  // 2. '-' stores 0. In the last case a name lookup would give 0, since \"12\" is the first
  // register declared, so the expected 12 shows that digits are read as a number first.
  const std::vector<Case> cases = {
      {"", "track rotx 16 - 0 0 0", 0},
      {"", "track rotx 16 7 0 0 0", 7},            // a plain style takes a parameter
      {"", "track rotx 16 +255 0 0 0", 255},
      {"register A\nregister B\n", "track rotx 113 B 0 0 0", 1},
      {"register A\nregister B\nregister A\n", "track rotx 113 A 0 0 0", 2},  // the last declaration counts
      {"register A\nregister B\n", "track rotx 113 1 0 0 0", 1},
      {"register 12\n", "track rotx 16 12 0 0 0", 12},  // a number is never a name
  };
  for (const Case& c : cases) {
    ParsedScene parsed = parse_body(std::string(c.declared) + "lod\npanm 0 -1\n" + c.track + "\n");
    ASSERT_TRUE(parsed.ok) << c.track << ": " << parsed.messages()[0];
    EXPECT_EQ(parsed.scene.lods[0].panm_rows[0].tracks[kTrackRotX].param, c.param) << c.track;
  }
}

TEST(SceneParserValues, LightStorage) {
  ParsedScene parsed = parse_body(
      "light 0 0 0 0 1 10 16 1.5 0 255 255 255 0 0 0 0\n"
      "light 3 1 2 3 0.5 20 16 255.999 1.25 10 20 30 40 50 60 9 0 -0 1 45.9\n"
      "light 0 0 0 0 1 10 16 255.999999 0 1 2 3 4 5 6 0\n"
      "register A\nregister B\n"
      "light 0 0 0 0 1 10 113 0 1 1 2 3 4 5 6 0\n");
  ASSERT_TRUE(parsed.ok) << parsed.messages()[0];
  const std::vector<Light>& lights = parsed.scene.lights;
  ASSERT_EQ(lights.size(), 4u);
  // The rate is kept in steps of 1/256, so 1.5 becomes 384.
  EXPECT_EQ(lights[0].rate, 384);
  EXPECT_EQ(lights[0].phase, 0);
  EXPECT_EQ(lights[0].colour_a, (std::array<uint8_t, 4>{255, 255, 255, 0}));
  EXPECT_EQ(lights[0].colour_b, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  // The default direction (0, 0, -1) is model (0, -1, 0) with positive zeros.
  EXPECT_EQ(bits(lights[0].direction[0]), 0u);
  EXPECT_EQ(lights[0].direction[1], -1.0f);
  EXPECT_EQ(bits(lights[0].direction[2]), 0u);
  EXPECT_EQ(lights[0].falloff, 0);

  const Light& spot = lights[1];
  EXPECT_EQ(spot.part, 3);
  EXPECT_EQ(spot.position, (std::array<float, 3>{-2, 3, 1}));
  EXPECT_EQ(spot.atten_start, 0.5f);
  EXPECT_EQ(spot.atten_end, 20.0f);
  EXPECT_EQ(spot.rate, 65535);   // 255.999 * 256 truncated
  EXPECT_EQ(spot.phase, 64);     // 1.25 * 256 = 320, low 8 bits
  // Colours are stored blue first with a zero fourth byte, so 10 20 30 reads back as 30 20 10 0.
  EXPECT_EQ(spot.colour_a, (std::array<uint8_t, 4>{30, 20, 10, 0}));
  EXPECT_EQ(spot.colour_b, (std::array<uint8_t, 4>{60, 50, 40, 0}));
  EXPECT_EQ(spot.flags, 9);
  // Mission (0, -0, 1) is model (0, 1, 0): no negative zero survives.
  EXPECT_EQ(bits(spot.direction[0]), 0u);
  EXPECT_EQ(spot.direction[1], 1.0f);
  EXPECT_EQ(bits(spot.direction[2]), 0u);
  // The light itself keeps the cone angle as a byte, so 45.9 is cut to 45; the exact value
  // survives in light_falloffs.
  EXPECT_EQ(spot.falloff, 45);
  // One entry per light in the same order, with 0 for a light that is no spot. Skipping those
  // would shift the later entries off their lights.
  EXPECT_EQ(parsed.scene.light_falloffs, (std::vector<float>{0, 45.9f, 0, 0}));

  // 255.999999 is 256 as a float: the rate is held at 65535, not wrapped to 0.
  EXPECT_EQ(lights[2].rate, 65535);
  EXPECT_EQ(lights[3].style, 113);
  // Taken as it stands, not scaled like a phase: 1 times 256 with only the low 8 bits kept would
  // be 0.
  EXPECT_EQ(lights[3].phase, 1);  // the register index
}

TEST(SceneParserValues, MaterialFieldsAndGenerators) {
  ParsedScene parsed = parse_body(
      "register A\n"
      "material FF_ST_OP\n"
      "texture a.tga\n"
      "texture \"b c.tga\" 2 3 4 5\n"
      "texanim 8 1 0\n"
      "reflect 255 0 51 102\n"
      "matflags 1\nalphatest 2\nglass 3\nemissive 4\n"
      "rgbgen 50 9 1.0039 255 0 51 0 0 0 0.5\n"
      "alphagen 113 0 0.1 -32768 32767 0.7\n"
      "ugen 16 3 0.5 1.001953125 -2 0.00390625\n"
      "material FF_MT_OP\n");
  ASSERT_TRUE(parsed.ok) << parsed.messages()[0];
  ASSERT_EQ(parsed.scene.materials.size(), 2u);
  const Material& m = parsed.scene.materials[0];
  // Materials are numbered from 0 in the order they appear, which is the number a strip record
  // uses.
  EXPECT_EQ(m.index, 0);
  EXPECT_EQ(m.shader, "FF_ST_OP");
  EXPECT_EQ(m.texture_count, 2u);
  EXPECT_EQ(m.textures[0].name, "a.tga");
  // With nothing but a name given, the slot defaults to 1 and the type to 0.
  EXPECT_EQ(m.textures[0].slot, 1);
  EXPECT_EQ(m.textures[0].type, 0);
  EXPECT_EQ(m.textures[1].name, "b c.tga");
  EXPECT_EQ(m.textures[1].slot, 2);
  EXPECT_EQ(m.textures[1].frame, 5);
  EXPECT_EQ(m.texanim_frames, 8);
  EXPECT_EQ(m.texanim_type, 1);
  // Colour bytes are divided by 255, so 51 and 102 become 0.2 and 0.4.
  EXPECT_EQ(m.reflect, (std::array<float, 4>{1, 0, 0.2f, 0.4f}));
  EXPECT_EQ(m.matflags, 1);
  EXPECT_EQ(m.alphatest, 2);
  EXPECT_EQ(m.glass, 3);
  EXPECT_EQ(m.emissive, 4);

  EXPECT_EQ(m.rgbgen.style, 50);
  // Style 50 is a plain style, so the 9 in its register field is accepted without any such
  // register being declared, and is then dropped.
  EXPECT_EQ(m.rgbgen.reg, -1);                      // a plain style keeps no register
  // 1.0039 times 256 is about 256.998, which rounds to 257 steps.
  EXPECT_EQ(m.rgbgen.rate, 1.0f + 1.0f / 256);      // on the 1/256 grid
  EXPECT_EQ(m.rgbgen.phase, 0.5f);
  // The three bytes fill the first components and the fourth is 0.
  EXPECT_EQ(m.rgbgen.colour_one, (std::array<float, 4>{1, 0, 0.2f, 0}));
  EXPECT_EQ(m.alphagen.style, 113);
  EXPECT_EQ(m.alphagen.reg, 0);
  // The 0.7 at the end of the record is read and then discarded.
  EXPECT_EQ(m.alphagen.phase, 0.0f);                // a register style has no phase
  EXPECT_EQ(m.alphagen.rate, 26.0f / 256);          // round(25.6)
  EXPECT_EQ(m.alphagen.start, -32768.0f);
  EXPECT_EQ(m.alphagen.end, 32767.0f);
  EXPECT_EQ(m.ugen.reg, -1);
  EXPECT_EQ(m.ugen.start, 1.0f + 1.0f / 256);       // round(256.5) is 257: halves away from zero
  EXPECT_EQ(m.ugen.end, -2.0f);
  EXPECT_EQ(m.ugen.phase, 1.0f / 256);

  const Material& fresh = parsed.scene.materials[1];
  EXPECT_EQ(fresh.index, 1);
  // Generators that no record has set must hold -1, because 0 would name the first declared
  // register.
  for (const Generator* g : {&fresh.alphagen, &fresh.rgbgen, &fresh.rgbgen2, &fresh.ugen, &fresh.vgen}) {
    EXPECT_EQ(g->reg, -1);
  }
}

TEST(SceneParserValues, ModelLevelRecords) {
  ParsedScene parsed = parse_body(
      "model first\nmodel \"the prop\"\n"
      "tangents 1\n"
      "register TALK\nregister talk\nregister NOT_A_REG\n"
      "mtrx 1 2 3 4 5 6 7 8 9\n"
      "userpoint seat 1.5 -0.00001 2 0 0 1 3\n"
      "userpoint gun 0 0 0 0 0 1 0 83\n"
      "lod 100 hi\nlod\n");
  ASSERT_TRUE(parsed.ok);
  const Scene& s = parsed.scene;
  // A later model record replaces the name given by an earlier one.
  EXPECT_EQ(s.name, "the prop");
  EXPECT_TRUE(s.tangents);
  // Names are kept as written: TALK and talk are two entries, and the name that draws a note is
  // stored too, so the indices of later registers do not depend on the catalog.
  EXPECT_EQ(s.registers, (std::vector<std::string>{"TALK", "talk", "NOT_A_REG"}));
  // A note goes to standard error and not into the messages, so the parse still succeeds.
  EXPECT_EQ(parsed.notes,
            "s.t3d:7: note: CTRL register 'NOT_A_REG' is not in the catalog; the loader reads LOD_FRAC\n");
  // A.M.At: model row i, column j is sign(i) sign(j) M[p(i)][p(j)], p = (1, 2, 0), sign = (-, +, +).
  EXPECT_EQ(s.matrices.at(0), (SceneMatrix{5, -6, -4, 0, -8, 9, 7, 0, -2, 3, 1, 0, 0, 0, 0, 1}));
  ASSERT_EQ(s.user_points.size(), 2u);
  // User points are 16.16 fixed point and keep the mission axis order: 1.5 times 65536 is 98304 in
  // the first place and 2 becomes 131072 in the last.
  EXPECT_EQ(s.user_points[0].position, (std::array<int32_t, 3>{98304, 0, 131072}));  // -0.65536 truncates to 0
  EXPECT_EQ(s.user_points[0].direction, (std::array<int32_t, 3>{0, 0, 65536}));
  EXPECT_EQ(s.user_points[0].part, 3);
  // The record gives no type, so the default 71 is stored.
  EXPECT_EQ(s.user_points[0].type, 71);
  EXPECT_EQ(s.user_points[1].type, 83);
  ASSERT_EQ(s.lods.size(), 2u);
  EXPECT_EQ(s.lods[0].threshold, 100);
  EXPECT_EQ(s.lods[0].type, "hi");
  EXPECT_EQ(s.lods[1].threshold, 0);
  // A bare lod gets threshold 0 and type \"gnrc\".
  EXPECT_EQ(s.lods[1].type, "gnrc");
}

TEST(SceneParserValues, CxltAndSectionRecords) {
  ParsedScene parsed = parse_body(
      "cxlt\ncxlt 1 2.5 -3\n"
      "cobj 2 1 2 3\ncsphere 1 2 3 4\n"
      "cobj -1\ncsphere 0 0 0 1 -1 -2 -3 1 2 3\n");
  ASSERT_TRUE(parsed.ok);
  const Scene& s = parsed.scene;
  EXPECT_TRUE(s.has_cxlt);
  // The bare cxlt adds no entry, so the table holds just the one triple, in doubles and in the
  // order written.
  EXPECT_EQ(s.cxlt, (std::vector<std::array<double, 3>>{{1, 2.5, -3}}));
  ASSERT_EQ(s.sections.size(), 2u);
  EXPECT_EQ(s.sections[0].parent, 2);
  EXPECT_EQ(s.sections[0].offset, (std::array<double, 3>{1, 2, 3}));
  EXPECT_TRUE(s.sections[0].has_sphere);
  // A csphere without a box leaves has_bounds false, so its zeros cannot be taken for a real box.
  EXPECT_FALSE(s.sections[0].has_bounds);
  EXPECT_EQ(s.sections[0].radius, 4);
  EXPECT_TRUE(s.sections[1].has_bounds);
  EXPECT_EQ(s.sections[1].bounds, (std::array<double, 6>{-1, -2, -3, 1, 2, 3}));

  // has_cxlt is what separates a table that is present but empty from no table at all.
  ParsedScene bare = parse_body("cxlt\n");
  EXPECT_TRUE(bare.scene.has_cxlt);
  EXPECT_TRUE(bare.scene.cxlt.empty());
}

TEST(SceneParserValues, BlocksOpenAndClose) {
  const std::string v = "v 0 0 0 0 0 1 0 0\n";
  // A strip stays open across collision vertices, planes and faces ...
  ParsedScene across = parse_body("cobj 0\n" + kStrip + v + "cv 0 0 0\ncv 1 0 0\ncv 0 1 0\ncf 0 1 2\n" + v);
  ASSERT_EQ(across.messages(), std::vector<std::string>{});
  ASSERT_EQ(across.scene.lods[0].parts[0].strips.size(), 1u);
  EXPECT_EQ(across.scene.lods[0].parts[0].strips[0].vertices.size(), 2u);
  // ... but not across a csphere.
  ParsedScene closed = parse_body("cobj 0\n" + kStrip + v + "csphere 0 0 0 1\n" + v);
  EXPECT_EQ(closed.messages(), std::vector<std::string>{"s.t3d:9: 'v' outside a strip"});

  // Strips join the part that was open when they began; an empty strip counts.
  ParsedScene parts = parse_body("material m\nlod\npart -1 0 0 0\nstrip 0\nstrip 0 1\n" + v +
                                 "part 0 1 2 3 4 5 6\nstrip 0\n" + v + v);
  ASSERT_TRUE(parts.ok);
  const SceneLod& lod = parts.scene.lods[0];
  ASSERT_EQ(lod.parts.size(), 2u);
  ASSERT_EQ(lod.parts[0].strips.size(), 2u);
  // The second strip record closed this one before it had a vertex, and it is still kept, so strip
  // positions follow the records.
  EXPECT_TRUE(lod.parts[0].strips[0].vertices.empty());
  EXPECT_TRUE(lod.parts[0].strips[1].alpha);
  EXPECT_EQ(lod.parts[1].parent, 0);
  EXPECT_EQ(lod.parts[1].pivot, (std::array<double, 3>{1, 2, 3}));
  EXPECT_TRUE(lod.parts[1].has_centre);
  EXPECT_EQ(lod.parts[1].centre, (std::array<double, 3>{4, 5, 6}));
  EXPECT_EQ(lod.parts[1].strips[0].vertices.size(), 2u);

  // A cvolume takes cp records across cv, and loses them at a cf.
  ParsedScene cvolume = parse_body(
      "cobj 0\ncvolume 1 0 -1 -1 -1 1 1 1\ncp 1 0 0 -1\ncv 0 0 0\ncv 1 0 0\ncv 0 1 0\ncp 0 1 0 -1 3\n"
      "cf 0 1 2\ncp 0 0 1 -1\n");
  EXPECT_EQ(cvolume.messages(),
            std::vector<std::string>{"s.t3d:10: cp needs an open cvolume and nx ny nz d [flags]"});
  const SceneSection& section = cvolume.scene.sections[0];
  ASSERT_EQ(section.volumes.size(), 1u);
  // The planes are stored in the section and the volume keeps their count. Both cp records on
  // either side of the cv lines belong to this volume, and the one refused after the cf is not
  // counted.
  EXPECT_EQ(section.volumes[0].plane_count, 2);
  ASSERT_EQ(section.planes.size(), 2u);
  EXPECT_EQ(section.planes[1].flags, 3);
}

TEST(SceneParserValues, ShaderScanAndNotes) {
  ParsedScene parsed = parse_body("material vs_dot3diff\nmaterial NO_SUCH\nmaterial ff_st_op#uv\ntangents 0\n");
  EXPECT_TRUE(parsed.ok);
  // The scene ends with tangents 0 and is overruled all the same, so the shader has the last word
  // over the record.
  EXPECT_TRUE(parsed.scene.tangents);  // VS_DOT3DIFF needs tangent frames
  // The note names no line, and an unknown shader does not fail the parse. vs_dot3diff and
  // ff_st_op#uv draw no note although they are written in lower case.
  EXPECT_EQ(parsed.notes, "s.t3d: note: shader 'NO_SUCH' is not in the engine's shader table\n");

  ParsedScene plain = parse_body("material FF_ST_OP\n");
  EXPECT_FALSE(plain.scene.tangents);
  // A known shader that needs no tangent frames leaves both the flag and the notes untouched.
  EXPECT_EQ(plain.notes, "");
}

TEST(SceneParserValues, StreamInputMatchesTextInput) {
  // The text ends without a newline, so the last record also shows that an unfinished final line
  // is read and reported.
  const std::string text = "t3d 1\nmodel m\n" + kStrip + "v 1 2 3 0 0 1 0 0\nbogus";
  ParsedScene from_text = parse_t3d(text);
  // Repeats the set-up of parse_t3d by hand, because that helper takes text and not a stream. The
  // file name must match for the messages to compare equal.
  BuildContext context;
  context.diagnostics.file_name = "s.t3d";
  Scene scene;
  std::istringstream stream(text);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(parse_scene(context, stream, scene));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), from_text.notes);
  EXPECT_EQ(context.diagnostics.messages, from_text.messages());
  EXPECT_EQ(context.diagnostics.messages, std::vector<std::string>{"s.t3d:8: unknown record 'bogus'"});
  // The parse failed, yet the vertex read before the bad line is in both scenes: an error does not
  // empty what was already stored.
  EXPECT_EQ(scene.lods[0].parts[0].strips[0].vertices[0].position,
            from_text.scene.lods[0].parts[0].strips[0].vertices[0].position);
}

TEST(SceneParserValues, ThousandsOfErrorsAreAllReported) {
  const int count = 20000;
  std::string body;
  for (int i = 0; i < count; ++i) body += (i % 2 == 0) ? "bogus\n" : "v 1 2 3\n";
  ParsedScene parsed = parse_body(body);
  ASSERT_EQ(parsed.messages().size(), static_cast<size_t>(count));
  EXPECT_EQ(parsed.messages().front(), "s.t3d:2: unknown record 'bogus'");
  EXPECT_EQ(parsed.messages()[1], "s.t3d:3: 'v' outside a strip");
  EXPECT_EQ(parsed.messages().back(), "s.t3d:" + std::to_string(count + 1) + ": 'v' outside a strip");
}

// Lines of every shape, each after every record that opens a block, must
// parse without crashing (the sanitizer build checks memory) and report
// something sensible for each bad line.
TEST(SceneParserValues, StrangeLinesNeverCrash) {
  // A single field of 200000 digits tests number reading at a length no fixed buffer would be
  // sized for, and the string after it tests a line with 100000 separate fields.
  std::string huge_number(200000, '9');
  std::string many_fields = repeat("1 ", 100000);
  // The first entry passes its length of 7 explicitly, because a conversion from the plain literal
  // would stop at the zero byte and leave just \"v \". The others aim at conversions: integers
  // beyond 64 bits, reals beyond a float, infinities and NaN sent towards integer or byte fields,
  // and bytes that are not text.
  const std::vector<std::string> strange = {
      std::string("v \0 1 2", 7),
      "t 99999999999999999999999 0 1",
      "cf -9223372036854775808 0 1",
      "v " + huge_number + " 0 0 0 0 1 0 0",
      "v " + many_fields,
      "bones " + many_fields,
      "cv 1e308 -1e308 nan",
      "cv 127.999999999 -127.9999999 0x1p-1074",
      "light 0 1e39 -1e39 inf inf -inf 16 255.99999999 -1e300 1 2 3 4 5 6 7 inf -inf nan 255.9999999999",
      "light 0 0 0 0 1 10 120 0 1e300 1 2 3 4 5 6 7",
      "userpoint a 1e300 -1e300 nan inf -inf 0 0",
      "cvol 1 0 nan inf -inf 1e300 -1e300 0",
      "cp inf nan -inf 1e300",
      "cf 0 1 2 1 0 inf nan 1e300",
      "vv nan inf 1e300\nvv 0 0 0\nvv 1 0 0\nvv 0 1 0\nvf 0 1 2\nvf 0 0 0\nvf 1 2 3",
      "ov nan inf -inf\nov 0 0 0\nov 1e300 0 0\nof 0 1 2\nof 2 2 2",
      "track trans 255 " + huge_number + " 0 0 0 3",
      "\"\" \"\" \"\"",
      std::string(300000, ' ') + "#",
      "\xEF\xBB\xBF\xFF\xFE\x80 \x01\x02",
      "alphagen 1 0 inf 1e300 -1e300 nan",
      "rgbgen 1 -9223372036854775808 inf 1 2 3 4 5 6 inf",
      "mtrx nan inf -inf 1e300 0 0 0 0 0",
  };
  // Each opener leaves a different block open, so a strange line can get past the check for an
  // open block and reach the code that reads its fields.
  const std::vector<std::string> openers = {
      "",
      "skinned 1\nuv1 1\nmaterial m\nlod\npart -1 0 0 0\nstrip 0\nbones 0 1\n",
      "material m\nlod\npart -1 0 0 0\nstrip 0\nv 0 0 0 0 0 1 0 0\n",
      "cobj 0\ncv 0 0 0\ncv 1 0 0\ncv 0 1 0\ncvolume 1 0 0 0 0 1 1 1\n",
      "cobj 0\ncvmesh 4 0 label\n",
      "occ 1 2 3\n",
      "lod\npanm 0 -1\n",
  };
  for (const std::string& opener : openers) {
    for (const std::string& line : strange) {
      // The line is given twice so that the second copy meets whatever state the first one left
      // behind.
      ParsedScene parsed = parse_body(opener + line + "\n" + line + "\n");
      // rfind with a start of 0 can match only at the beginning, so this tests for the prefix. The
      // wording is left open because it depends on the opener.
      for (const std::string& message : parsed.messages()) EXPECT_EQ(message.rfind("s.t3d:", 0), 0u);
    }
  }
}

// Scenes stitched from random keywords and fields: every record in every
// state, with every kind of value. The parse must end normally with each
// message naming the file (the sanitizer build checks memory).
TEST(SceneParserValues, RandomScenesNeverCrash) {
  const std::vector<std::string> keywords = {
      "model", "skinned", "uv1", "tangents", "register", "mtrx", "material", "texture", "texanim", "reflect",
      "matflags", "rgbgen", "alphagen", "ugen", "lod", "part", "strip", "bones", "v", "t", "panm", "track",
      "userpoint", "light", "cobj", "csphere", "cv", "cf", "cvol", "cvolume", "cp", "cvmesh", "vv", "vf",
      "cxlt", "occ", "ov", "op", "of", "texfile", "t3d", "#", "\"", "x"};
  // Mixes values on both sides of the limits tested elsewhere, such as 255 and 256 or 32768, with
  // words and quotes, so that a field can be of the wrong kind as well as out of range.
  const std::vector<std::string> values = {"0", "1", "2", "-1", "3", "7", "16", "113", "255", "256", "0.5", "-0",
                                           "1e300", "nan", "-nan", "inf", "0x10", "rotx", "trans", "TALK", "-",
                                           "\"a b\"", "\"\"", "#c", "a\"b", "\xff\x00", "65535", "32768"};
  // The fixed seed makes a failing scene come back on the next run. The generator's sequence is
  // set by the standard but that of the distributions is not, so another library may build other
  // scenes.
  std::mt19937 random(3);
  // The list must not be empty, since size() - 1 would wrap round to the largest size_t. The
  // generator is captured by reference so that successive picks move on through one sequence.
  auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  for (int scene = 0; scene < 300; ++scene) {
    // Every tenth scene starts without a header, so the check of the first line gets random input
    // too.
    std::string text = scene % 10 == 0 ? "" : "t3d 1\n";
    for (int line = 0; line < 80; ++line) {
      text += pick(keywords);
      // Up to 12 fields, which is too few for some records and too many for others, so both kinds
      // of complaint come up.
      const int fields = std::uniform_int_distribution<int>(0, 12)(random);
      for (int f = 0; f < fields; ++f) {
        text += ' ';
        text += pick(values);
      }
      // Both kinds of line ending occur within one scene.
      text += line % 7 == 0 ? "\r\n" : "\n";
    }
    ParsedScene parsed = parse_t3d(text);
    // Stops at the first bad message and prints the whole scene, which exists nowhere else.
    for (const std::string& message : parsed.messages()) ASSERT_EQ(message.rfind("s.t3d:", 0), 0u) << text;
  }
}

}  // namespace
}  // namespace t3di::test
