/*
 * Holds constant name tables, answers lookups in them by position, code, bit or name, and prints
 * them for the catalog command. Registers and animation slots are found by array position, so the
 * order of their initializers is their numbering. Styles, shaders and triggers carry their own key
 * and are found by a linear scan that stops at the first match. A failed lookup gives nullptr, or
 * -1 where a register number is asked for. Returned pointers refer to static data, so callers do
 * not free them.
 */
#include "cli/catalog.h"

#include <cstdio>

#include "cli/console.h"

namespace t3di {

// A name's position is its register number, so inserting or reordering names renumbers every later
// register. DOOR_00 sits at 16 and DOOR_15 at 31, for instance, and TEX_CAMO3 is the last at 95.
// The array size is fixed by register_count: with too few names the tail would be null pointers,
// which the lookups dereference.
const char* const RegisterTable[register_count] = {
    "LOD_FRAC", "LOD_FADE_IN", "LOD_FADE_OUT", "FLICKER", "SWING", "TALK", "DEATH", "NVG_FLIP",
    "TEAMSWING", "HUD_HEALTH", "HUD_MANA", "HUD_COMPASS", "WPN_TRIGGER", "WPN_HAMMER", "PARA",
    "PARA_O", "DOOR_00", "DOOR_01", "DOOR_02", "DOOR_03", "DOOR_04", "DOOR_05", "DOOR_06",
    "DOOR_07", "DOOR_08", "DOOR_09", "DOOR_10", "DOOR_11", "DOOR_12", "DOOR_13", "DOOR_14",
    "DOOR_15", "UPL_INTENSITY", "LIGHTSWITCH0", "LIGHTSWITCH1", "LIGHTSWITCH2", "LIGHTSWITCH3",
    "PARTICLE_ALPHA", "PARTICLE_RGB", "HELO_REAR_GEAR", "HELO_GEARDOORS", "HELO_GEAR", "HELO_GEARB",
    "HELO_BAYDOORS", "HELO_PCANOPY", "HELO_CPCANOPY", "HELO_ROTOR", "HELO_TAILROTOR",
    "HELO_PILOTYAW", "HELO_PILOTPITCH", "HELO_CPILOTYAW", "HELO_CPILOTPITCH", "HELO_GUNYAW",
    "HELO_GUNPITCH", "HEAT_GLOW", "EWEAP_GUNYAW", "EWEAP_GUNPITCH", "WEAP_SPIN", "TRACER_SCALE",
    "TRACER_WIDTH", "VEHICLE_WHEELS", "VEHICLE_STEERING", "VEHICLE_SPEED", "VEHICLE_GUNYAW",
    "VEHICLE_GUNPITCH", "OBJECT_DESTROY", "OBJECT_DESTROY01", "OBJECT_DESTROY02",
    "OBJECT_DESTROY03", "OBJECT_DESTROY04", "OBJECT_DESTROY05", "VEHICLE_SPECIAL1",
    "VEHICLE_SPECIAL2", "VEHICLE_TIRE00", "VEHICLE_TIRE01", "VEHICLE_TIRE02", "VEHICLE_TIRE03",
    "VEHICLE_TIRE04", "VEHICLE_TIRE05", "VEHICLE_TIRE06", "VEHICLE_TIRE07", "VEHICLE_TIRE08",
    "VEHICLE_TIRE09", "VEHICLE_TIRE10", "VEHICLE_TIRE11", "VEHICLE_TIRE12", "VEHICLE_TIRE13",
    "VEHICLE_WHEELS00", "VEHICLE_WHEELS01", "VEHICLE_WHEELS02", "VEHICLE_WHEELS03",
    "LFP_CAMPPERCENT", "TEX_TEAM", "TEX_CAMO1", "TEX_CAMO2", "TEX_CAMO3",
};

// The family and wave arithmetic gives 3 * 16 + 1 = 49 for SET_WAVE_SQUARE and 4 * 16 + 2 = 66 for
// ADD_WAVE_SINE. The numbering has gaps, such as 59 to 62, so a code must be searched for and
// cannot be used as an index.
const StyleEntry StyleTable[style_count] = {
    {0, "NONE"}, {16, "SLIDE"}, {17, "SLIDE_INVERSE"}, {24, "SET"}, {32, "ROTATE_CW"},
    {33, "ROTATE_CCW"}, {49, "SET_WAVE_SQUARE"}, {50, "SET_WAVE_SINE"}, {51, "SET_WAVE_TRIANGLE"},
    {52, "SET_WAVE_SAW"}, {53, "SET_WAVE_INVERSE_SAW"}, {54, "SET_WAVE_RANDOM"},
    {55, "SET_WAVE_SMOOTH_RANDOM"}, {56, "SET_WAVE_HALF_SINE"}, {57, "SET_WAVE_PULSE"},
    {58, "SET_WAVE_VIBRATE"}, {63, "SET_WAVE_HEARTBEAT"}, {65, "ADD_WAVE_SQUARE"},
    {66, "ADD_WAVE_SINE"}, {67, "ADD_WAVE_TRIANGLE"}, {68, "ADD_WAVE_SAW"},
    {69, "ADD_WAVE_INVERSE_SAW"}, {70, "ADD_WAVE_RANDOM"}, {71, "ADD_WAVE_SMOOTH_RANDOM"},
    {72, "ADD_WAVE_HALF_SINE"}, {73, "ADD_WAVE_PULSE"}, {74, "ADD_WAVE_VIBRATE"},
    {79, "ADD_WAVE_HEARTBEAT"}, {81, "SKEW_WAVE_SQUARE"}, {82, "SKEW_WAVE_SINE"},
    {83, "SKEW_WAVE_TRIANGLE"}, {84, "SKEW_WAVE_SAW"}, {85, "SKEW_WAVE_INVERSE_SAW"},
    {86, "SKEW_WAVE_RANDOM"}, {87, "SKEW_WAVE_SMOOTH_RANDOM"}, {88, "SKEW_WAVE_HALF_SINE"},
    {89, "SKEW_WAVE_PULSE"}, {90, "SKEW_WAVE_VIBRATE"}, {95, "SKEW_WAVE_HEARTBEAT"},
    {97, "MULT_WAVE_SQUARE"}, {98, "MULT_WAVE_SINE"}, {99, "MULT_WAVE_TRIANGLE"},
    {100, "MULT_WAVE_SAW"}, {101, "MULT_WAVE_INVERSE_SAW"}, {102, "MULT_WAVE_RANDOM"},
    {103, "MULT_WAVE_SMOOTH_RANDOM"}, {104, "MULT_WAVE_HALF_SINE"}, {105, "MULT_WAVE_PULSE"},
    {106, "MULT_WAVE_VIBRATE"}, {111, "MULT_WAVE_HEARTBEAT"}, {113, "SET_CONTROL_REGISTER"},
    {114, "ADD_CONTROL_REGISTER"}, {115, "SKEW_CONTROL_REGISTER"}, {116, "MULT_CONTROL_REGISTER"},
    {117, "ROTATE_CONTROL_REGISTER"},
};

// Each row tagged #UV repeats its plain row with 0x10000 added to the property word and 0x10 added
// to the third word: VS_PHONGT has 0x8014 and 0x2, VS_PHONGT#UV has 0x18014 and 0x12. The tangent
// bit is set in 0x8014 but not in 0x4014, so VS_PHONGT needs tangent frames and VS_SKBUMPDIFFOBJ
// does not.
const ShaderEntry ShaderTable[shader_count] = {
    {"FF_ST_OP", 0x4, 0x1, 0x0},
    {"FF_ST_OP#UV", 0x10004, 0x1, 0x10},
    {"FF_ST_AB", 0x1006, 0x101, 0x0},
    {"FF_ST_AB#UV", 0x11006, 0x101, 0x10},
    {"FF_ST_AD", 0x1004, 0x201, 0x0},
    {"FF_ST_AD#UV", 0x11004, 0x201, 0x10},
    {"FF_ST_OP_LUM", 0x10000005, 0x1, 0x0},
    {"FF_ST_OP_LUM#UV", 0x10010005, 0x1, 0x10},
    {"FF_ST_AB_LUM", 0x10001007, 0x101, 0x0},
    {"FF_ST_AB_LUM#UV", 0x10011007, 0x101, 0x10},
    {"FF_ST_AD_LUM", 0x10001005, 0x201, 0x0},
    {"FF_ST_AD_LUM#UV", 0x10011005, 0x201, 0x10},
    {"FF_MT_OP", 0xc, 0x1, 0x0},
    {"FF_MT_OP#UV", 0x1000c, 0x1, 0x10},
    {"FF_MT_AB", 0x100e, 0x101, 0x0},
    {"FF_MT_AB#UV", 0x1100e, 0x101, 0x10},
    {"FF_MT_AD", 0x100c, 0x201, 0x0},
    {"FF_MT_AD#UV", 0x1100c, 0x201, 0x10},
    {"FF_MT_OP_LUM", 0x1000000d, 0x1, 0x0},
    {"FF_MT_OP_LUM#UV", 0x1001000d, 0x1, 0x10},
    {"FF_MT_AB_LUM", 0x1000100f, 0x101, 0x0},
    {"FF_MT_AB_LUM#UV", 0x1001100f, 0x101, 0x10},
    {"FF_MT_AD_LUM", 0x1000100d, 0x201, 0x0},
    {"FF_MT_AD_LUM#UV", 0x1001100d, 0x201, 0x10},
    {"FFP_GLASS", 0x10003000, 0x206, 0x4},
    {"VS_DOT3DIFFOBJ", 0x14, 0x20002, 0x0},
    {"VS_PHONGO", 0x14, 0x20002, 0x2},
    {"VS_DOT3DIFF", 0x8014, 0x10002, 0x0},
    {"VS_DOT3DIFF#UV", 0x18014, 0x10002, 0x10},
    {"VS_PHONGT", 0x8014, 0x10002, 0x2},
    {"VS_PHONGT#UV", 0x18014, 0x10002, 0x12},
    {"VS_DOT3DIFF2", 0x801c, 0x10004, 0x0},
    {"VS_BMTXMIRRT", 0xa014, 0x10005, 0x44},
    {"VS_BUMPMIRRT", 0xa014, 0x10005, 0x4},
    {"VS_ENVPHONGT", 0xa014, 0x10005, 0x6},
    {"VS_SKBASIC", 0x4004, 0x1, 0x1},
    {"VS_SKBASIC#UV", 0x14004, 0x1, 0x11},
    {"VS_SKGLASS", 0x7000, 0x206, 0x5},
    {"VS_SKBUMPDIFFOBJ", 0x4014, 0x20002, 0x1},
    {"VS_SKBUMPPHONGOBJ", 0x4014, 0x20002, 0x3},
    {"VS_SKBUMPDIFFOBJ2", 0x401c, 0x20004, 0x1},
    {"VS_SKBUMPDIFFT", 0xc014, 0x10002, 0x1},
    {"VS_SKBUMPPHONGT", 0xc014, 0x10002, 0x3},
    {"VS_SKBUMPDIFFT2", 0xc01c, 0x10004, 0x1},
    {"VS_FLAG", 0x4, 0x3, 0x8},
    {"VS_TRACER", 0x4, 0x201, 0x20},
};

const char* const AnimSlotTable[anim_slot_count] = {
    "anim_reset", "anim_idle", "anim_walk_forward", "anim_jog_forward",
    "anim_run_forward", "anim_attack", "anim_reload", "anim_guard",
};

// Each entry holds exactly one bit, from 0x1 up to 0x400, so entries can be combined in one mask
// without overlapping.
const TriggerEntry TriggerTable[trigger_count] = {
    {0x1, "FOOT_LEFT", "a left footstep at foot level, the slot picked by surface"},
    {0x2, "FOOT_RIGHT", "a right footstep"},
    {0x4, "FIRE_PRIMARY",
     "fire the first ammo byte (closeattack) from the first launch point"},
    {0x8, "FIRE_SECONDARY",
     "fire the second ammo byte (easyrocket), then the third (advancedrocket) when it differs, from the second launch point, in the same pass"},
    {0x10, "FIRE_MARKER3",
     "fire the fourth ammo byte (marker3) from the third launch point"},
    {0x20, "FOLEY_1", "sound profile slot SSAudio1"},
    {0x40, "FOLEY_2", "sound profile slot SSAudio2"},
    {0x80, "FOLEY_3", "sound profile slot SSAudio3"},
    {0x100, "FOLEY_4", "sound profile slot SSAudio4"},
    {0x200, "FOLEY_5", "sound profile slot SSAudio5"},
    {0x400, "FOLEY_6", "sound profile slot SSAudio6"},
};

namespace {

// Works on the byte value alone and so does not depend on the locale: 'G' becomes 'g', while
// digits, '_', '#' and bytes above 127 come back unchanged.
char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_ascii_folded(std::string_view a, std::string_view b) {
  // Checking the sizes first lets the loop index both views with one counter, and keeps a mere
  // prefix such as PARA from matching PARA_O.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  }
  return true;
}

// The range check comes before the indexing, so 96 and above give nullptr instead of a read past
// the table.
const char* register_name(uint32_t number) { return number < register_count ? RegisterTable[number] : nullptr; }

// The result is -1 on failure, not 0, because 0 is a real register; a caller that wants the
// fallback to LOD_FRAC has to apply it itself.
int register_number(std::string_view name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < register_count; ++i) {
    if (equals_ascii_folded(name, RegisterTable[i])) return static_cast<int>(i);
  }
  return -1;
}

const StyleEntry* style_entry(uint32_t code) {
  // Higher bits are ignored, so 0x172 is looked up as 0x72 = 114, and 0x100 as 0, which finds
  // NONE.
  const uint32_t low = code & 0xFFu;
  for (const StyleEntry& entry : StyleTable) {
    if (entry.code == low) return &entry;
  }
  return nullptr;
}

// These four codes are caught before the table is asked, because the table knows them as the ADD,
// SKEW, MULT and ROTATE control register styles. Code 113 is not among them and keeps its table
// name, SET_CONTROL_REGISTER.
const char* style_label(uint32_t code) {
  switch (code & 0xFFu) {
    case 114: return "WAVE_SINE_RAW_114";
    case 115: return "WAVE_TRIANGLE_RAW_115";
    case 116: return "WAVE_SAW_RAW_116";
    case 117: return "WAVE_INVERSE_SAW_RAW_117";
    default: break;
  }
  const StyleEntry* entry = style_entry(code);
  return entry != nullptr ? entry->name : nullptr;
}

// This tests the range only and does not ask the table: 113 is the first code that passes, and 200
// passes too although style_entry finds nothing for it.
bool is_register_style(uint32_t code) { return (code & 0xFFu) > 112; }

const ShaderEntry* shader_entry(std::string_view tag) {
  for (const ShaderEntry& entry : ShaderTable) {
    if (equals_ascii_folded(tag, entry.tag)) return &entry;
  }
  return nullptr;
}

const char* anim_slot_name(uint32_t slot) { return slot < anim_slot_count ? AnimSlotTable[slot] : nullptr; }

// The comparison is for equality, not for a shared bit, so a combined mask such as 0x3 finds
// nothing; a caller must split a mask and ask for one bit at a time.
const TriggerEntry* trigger_entry(uint32_t bit) {
  for (const TriggerEntry& entry : TriggerTable) {
    if (entry.bit == bit) return &entry;
  }
  return nullptr;
}

int run_catalog() {
  for (uint32_t number = 0; number < register_count; ++number) {
    // The number is not printed, so the order of these lines is what conveys it.
    if (RegisterTable[number][0] != '\0') print_to(stdout, "register %s\n", RegisterTable[number]);
  }
  // Trying all 256 low-byte values prints the styles in ascending code order whatever the order of
  // the table. The name comes from style_entry, not style_label, so 114 is listed here as
  // ADD_CONTROL_REGISTER.
  for (uint32_t value = 0; value < 256; ++value) {
    if (const StyleEntry* entry = style_entry(value)) print_to(stdout, "style %d %s\n", static_cast<int>(value), entry->name);
  }
  for (const ShaderEntry& entry : ShaderTable) {
    // Of the three words only the property word is printed; the cast gives %x the unsigned int it
    // requires.
    print_to(stdout, "shader %s 0x%x\n", entry.tag, static_cast<unsigned>(entry.property_word));
  }
  for (const char* slot : AnimSlotTable) print_to(stdout, "animslot %s\n", slot);
  for (const TriggerEntry& entry : TriggerTable) {
    print_to(stdout, "trigger 0x%x %s\n", static_cast<unsigned>(entry.bit), entry.name);
  }
  return 0;
}

}  // namespace t3di
