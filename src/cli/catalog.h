// The engine catalog: constant tables of what the game engine knows by name
// (control registers, animation styles, shader tags, animation slots and the
// event trigger bits of clips), their lookups, and the catalog command.
// The tables are compiled in; nothing reads or changes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace t3di {

// Control registers, indexed by register number. A model stores register
// names; the game resolves them against this table, and a name it does not
// find resolves to register 0, LOD_FRAC.
inline constexpr size_t register_count = 96;
extern const char* const RegisterTable[register_count];

// Animation styles of part-animation tracks and material generators, in
// ascending code order. Codes below 113 are family * 16 + wave (families
// 3 SET_WAVE, 4 ADD_WAVE, 5 SKEW_WAVE, 6 MULT_WAVE). Codes above 112 are
// register styles: their parameter byte indexes the model's register list.
struct StyleEntry {
  uint32_t code;
  const char* name;
};
inline constexpr size_t style_count = 55;
extern const StyleEntry StyleTable[style_count];

// Shader tags (at most 23 characters, stored in a 24-byte field) with three
// words. Only the property word is interpreted here: bit 0x8000 means the
// shader needs per-vertex tangent frames. The other two words are the
// engine's own and are carried unchanged.
struct ShaderEntry {
  const char* tag;
  uint32_t property_word;
  uint32_t second_word;
  uint32_t third_word;
};
inline constexpr size_t shader_count = 46;
inline constexpr uint32_t shader_needs_tangents = 0x8000;
extern const ShaderEntry ShaderTable[shader_count];

// Animation slot names, slot 0 to 7. Slot 0 is the reset slot that every
// animation table must bind.
inline constexpr size_t anim_slot_count = 8;
extern const char* const AnimSlotTable[anim_slot_count];

// The event trigger bits that clip events carry, with what the game does.
struct TriggerEntry {
  uint32_t bit;
  const char* name;
  const char* description;
};
inline constexpr size_t trigger_count = 11;
extern const TriggerEntry TriggerTable[trigger_count];

// The register name of a number 0..95, or nullptr.
const char* register_name(uint32_t number);

// The number of the first register whose name equals `name` with the ASCII
// letters A-Z folded to lower case on both sides (nothing else is folded);
// -1 for an empty or unknown name.
int register_number(std::string_view name);

// The style entry whose code equals the low 8 bits of `code`, or nullptr.
const StyleEntry* style_entry(uint32_t code);

// The label that info prints for a style code: 114 to 117 are labelled
// WAVE_SINE_RAW_114, WAVE_TRIANGLE_RAW_115, WAVE_SAW_RAW_116 and
// WAVE_INVERSE_SAW_RAW_117; any other code its table name. nullptr when the
// code has no entry (callers print "?").
const char* style_label(uint32_t code);

// True when the low 8 bits of `code` exceed 112.
bool is_register_style(uint32_t code);

// The first shader entry whose tag equals `tag`, ASCII letters folded as for
// register names; nullptr when there is none.
const ShaderEntry* shader_entry(std::string_view tag);

// The slot name of a slot number 0..7, or nullptr.
const char* anim_slot_name(uint32_t slot);

// The trigger entry whose bit equals `bit`, or nullptr.
const TriggerEntry* trigger_entry(uint32_t bit);

// True when a and b have the same length and are equal with the ASCII
// letters A-Z folded to lower case.
bool equals_ascii_folded(std::string_view a, std::string_view b);

// Prints every table to standard output; always returns 0.
int run_catalog();

}  // namespace t3di
