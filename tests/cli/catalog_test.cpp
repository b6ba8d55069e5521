/*
 * Checks catalog lookups against fixed table values, then checks the text that the catalog command
 * prints from the same tables. The lookup tests call the functions directly and probe table edges,
 * misses, letter case and numbers above one byte. The command test runs the tool in an empty
 * scratch folder and splits its output by the first word of each line. For some styles the two
 * views differ on purpose: a lookup label and the printed table name are not the same text.
 */
#include "cli/catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "support/tool_runner.h"

namespace t3di::test {
namespace {

TEST(Catalog, RegisterLookupsFoldOnlyAsciiLetters) {
  struct Case {
    std::string name;
    int number;
  };
  // 0x7f is '_' (0x5f) with bit 0x20 set, so a fold that sets that bit on every byte would wrongly
  // match it. The nine-byte string keeps its trailing NUL, so comparing as C strings would wrongly
  // find register 0.
  const Case cases[] = {
      {"LOD_FRAC", 0},       {"lod_frac", 0},           {"Lod_Frac", 0},  {"LOD_FRAC ", -1},
      {"", -1},              {"TEX_CAMO3", 95},         {"door_15", 31},  {"DOOR_1", -1},
      {"HELO_GEARB", 42},    {"LOD\x7f" "FRAC", -1},   {std::string("LOD_FRAC\0", 9), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(register_number(c.name), c.number) << c.name;
  EXPECT_STREQ(register_name(0), "LOD_FRAC");
  EXPECT_STREQ(register_name(95), "TEX_CAMO3");
  // 96 is one past the last register. 0xFFFFFFFF is -1 as a 32-bit unsigned value, so a failed
  // register_number result also finds no name.
  EXPECT_EQ(register_name(96), nullptr);
  EXPECT_EQ(register_name(0xFFFFFFFFu), nullptr);
}

TEST(Catalog, StyleLookupsUseTheLowEightBits) {
  ASSERT_NE(style_entry(256 + 16), nullptr);
  EXPECT_STREQ(style_entry(256 + 16)->name, "SLIDE");
  EXPECT_EQ(style_entry(59), nullptr);  // waves 11 to 14 have no entry
  EXPECT_EQ(style_entry(118), nullptr);
  // Labels for 114 to 117 carry a wave name and the number, while the table calls 115
  // SKEW_CONTROL_REGISTER, as the command test shows.
  EXPECT_STREQ(style_label(115), "WAVE_TRIANGLE_RAW_115");
  EXPECT_STREQ(style_label(114), "WAVE_SINE_RAW_114");
  EXPECT_STREQ(style_label(116), "WAVE_SAW_RAW_116");
  EXPECT_STREQ(style_label(117), "WAVE_INVERSE_SAW_RAW_117");
  EXPECT_STREQ(style_label(113), "SET_CONTROL_REGISTER");
  EXPECT_STREQ(style_label(256 + 115), "WAVE_TRIANGLE_RAW_115");
  EXPECT_STREQ(style_label(0), "NONE");
  EXPECT_EQ(style_label(12), nullptr);
  EXPECT_TRUE(is_register_style(113));
  EXPECT_TRUE(is_register_style(255));
  EXPECT_FALSE(is_register_style(112));
  // 257 is above 113 as a whole, but its low byte is 1, so it is no register style.
  EXPECT_FALSE(is_register_style(256 + 1));
  EXPECT_TRUE(is_register_style(0x100 + 117));
}

TEST(Catalog, ShaderLookupFoldsCaseOfTheWholeTag) {
  const ShaderEntry* phong = shader_entry("vs_phongt");
  ASSERT_NE(phong, nullptr);
  EXPECT_STREQ(phong->tag, "VS_PHONGT");
  EXPECT_NE(phong->property_word & shader_needs_tangents, 0u);
  const ShaderEntry* uv = shader_entry("FF_ST_OP#uv");
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->property_word, 0x10004u);
  EXPECT_EQ(uv->third_word, 0x10u);
  EXPECT_EQ(shader_entry("VS_PHONGO")->property_word & shader_needs_tangents, 0u);
  // A prefix of VS_PHONGT and VS_PHONGO must not match either.
  EXPECT_EQ(shader_entry("VS_PHONG"), nullptr);
  EXPECT_EQ(shader_entry(""), nullptr);
  for (const ShaderEntry& entry : ShaderTable) EXPECT_LE(std::strlen(entry.tag), 23u) << entry.tag;
}

TEST(Catalog, SlotAndTriggerLookups) {
  EXPECT_STREQ(anim_slot_name(0), "anim_reset");
  EXPECT_STREQ(anim_slot_name(7), "anim_guard");
  EXPECT_EQ(anim_slot_name(8), nullptr);
  ASSERT_NE(trigger_entry(0x400), nullptr);
  EXPECT_STREQ(trigger_entry(0x400)->name, "FOLEY_6");
  EXPECT_STREQ(trigger_entry(0x2)->description, "a right footstep");
  // 0x3 joins the bits of two entries, 0x1 and 0x2; the lookup wants one exact value.
  EXPECT_EQ(trigger_entry(0x3), nullptr);
}

TEST(CatalogCommand, PrintsTheTablesInOrder) {
  ScratchDir dir;
  ToolResult r = run_tool({"catalog"}, dir.path);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{});

  std::istringstream lines(r.out);
  std::string line;
  std::vector<std::string> all;
  std::vector<std::string> kinds;
  std::map<std::string, int> counts;
  while (std::getline(lines, line)) {
    all.push_back(line);
    std::string kind = line.substr(0, line.find(' '));
    // A kind is added only when it changes, so a table split in two would list its kind twice,
    // which the counts alone would miss.
    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
    ++counts[kind];
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"register", "style", "shader", "animslot", "trigger"}));
  EXPECT_EQ(counts, (std::map<std::string, int>{
                        {"register", 96}, {"style", 55}, {"shader", 46}, {"animslot", 8}, {"trigger", 11}}));
  // 96 + 55 + 46 + 8 + 11 = 216. The fixed indices below need this size, so a mismatch stops the
  // test here.
  ASSERT_EQ(all.size(), 216u);
  // getline accepts a last line without a newline, so the ending is checked on the raw output.
  ASSERT_EQ(r.out.back(), '\n');
  // Spot checks of each line form, at the table edges.
  EXPECT_EQ(all[0], "register LOD_FRAC");
  EXPECT_EQ(all[95], "register TEX_CAMO3");
  EXPECT_EQ(all[96], "style 0 NONE");
  // Gaps in the style numbers put 115 in row 52 of the table.
  EXPECT_EQ(all[96 + 52], "style 115 SKEW_CONTROL_REGISTER");
  EXPECT_EQ(all[96 + 54], "style 117 ROTATE_CONTROL_REGISTER");
  EXPECT_EQ(all[151], "shader FF_ST_OP 0x4");
  EXPECT_EQ(all[151 + 6], "shader FF_ST_OP_LUM 0x10000005");
  EXPECT_EQ(all[151 + 45], "shader VS_TRACER 0x4");
  EXPECT_EQ(all[197], "animslot anim_reset");
  EXPECT_EQ(all[204], "animslot anim_guard");
  EXPECT_EQ(all[205], "trigger 0x1 FOOT_LEFT");
  EXPECT_EQ(all[215], "trigger 0x400 FOLEY_6");
}

}  // namespace
}  // namespace t3di::test
