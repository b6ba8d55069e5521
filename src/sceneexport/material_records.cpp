// Material records: the shader tag, textures with their texfile lines, and
// every sub-record whose value is not zero.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "cli/catalog.h"
#include "sceneexport/scene_writer.h"
#include "text/name_field.h"

namespace t3di {
namespace {

// A colour component in 0..1 as the byte the text gives: times 255 in
// single precision, rounded with halves away from zero. Stored components
// are byte / 255 and give their byte back; anything outside is clamped.
int colour_byte(float component) {
  const float scaled = std::round(component * 255.0f);
  if (!(scaled >= 0.0f)) return 0;
  return scaled > 255.0f ? 255 : static_cast<int>(scaled);
}

bool any_not_zero(const std::array<float, 4>& values) {
  return std::any_of(values.begin(), values.end(), [](float v) { return !(v == 0.0f); });
}

// The register field of a generator: its register for a register style,
// else -1 (the parser reads the field and stores -1 itself).
int32_t generator_register(const Generator& g) { return is_register_style(g.style) ? g.reg : -1; }

// True when `index` names one of the model's registers, which build
// declares before every record that refers to one.
bool names_register(const Model& model, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(model.registers.size());
}

// A generator of a register style needs a register the model has; without
// one the generator is left out and dropped.
bool writable_generator(const Model& model, const Generator& g, const std::string& label, SceneOutput& out) {
  if (!is_register_style(g.style) || names_register(model, g.reg)) return true;
  drop(out, label + " names CTRL " + std::to_string(g.reg) + " the model lacks (left out)");
  return false;
}

void append_generator_head(SceneOutput& out, const char* keyword, const Generator& g) {
  append_text(out, keyword);
  append_text(out, " ");
  append_int(out, g.style);
  append_text(out, " ");
  append_int(out, generator_register(g));
  append_text(out, " ");
  append_float(out, g.rate);
}

void append_colour_bytes(SceneOutput& out, const std::array<float, 4>& colour, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    append_text(out, " ");
    append_int(out, colour_byte(colour[k]));
  }
}

// A file name as information: written as it is listed unless it holds a
// character that would break the line's split (a double quote or a line
// feed); then it goes through the name field.
void append_listed_file(SceneOutput& out, const std::string& file) {
  if (file.find_first_of("\"\n") == std::string::npos) {
    append_text(out, file);
  } else {
    const size_t pending = out.line_drops.size();
    append_name(out, file);
    out.line_drops.resize(pending);  // nothing of the model is lost
  }
}

void write_textures(const Material& material, const TextureFileIndex& textures,
                    std::unordered_set<std::string>& named_textures, SceneOutput& out) {
  const size_t count = std::min<size_t>(material.texture_count, kMaxMaterialTextures);
  for (size_t k = 0; k < count; ++k) {
    const TextureSlot& texture = material.textures[k];
    append_text(out, "texture ");
    append_name(out, texture.name);
    for (uint8_t value : {texture.slot, texture.type, texture.flags, texture.frame}) {
      append_text(out, " ");
      append_int(out, value);
    }
    end_line(out);
    if (!named_textures.insert(texture.name).second) continue;
    append_text(out, "texfile ");
    append_name(out, texture.name);
    append_text(out, " ");
    const std::string file = find_texture_file(textures, texture.name);
    if (file.empty()) {
      append_text(out, "-");
    } else {
      append_listed_file(out, file);
    }
    end_line(out);
  }
}

void write_material(const Model& model, const Material& material, size_t m, const TextureFileIndex& textures,
                    std::unordered_set<std::string>& named_textures, SceneOutput& out) {
  const std::string number = std::to_string(m);
  const std::string label = "material " + number;
  append_text(out, "material ");
  if (material.shader.empty()) {
    append_text(out, "FF_ST_OP  # " + number);
    end_line(out);
    drop(out, "material " + number + " has no shader tag");
  } else if (name_field(material.shader).cleaned.empty()) {
    // Nothing but quotes and line feeds: the field would read back empty.
    append_text(out, "FF_ST_OP  # " + number);
    end_line(out);
    drop(out, "material " + number + " shader tag holds only '\"' and line breaks (written as FF_ST_OP)");
  } else {
    append_name(out, material.shader);
    append_text(out, "  # " + number);
    end_line(out);
  }

  write_textures(material, textures, named_textures, out);
  if (material.texture_count > kMaxMaterialTextures) {
    drop(out, label + " texture_count " + std::to_string(material.texture_count) + " (" +
                  std::to_string(kMaxMaterialTextures) + " written)");
  }

  if (material.texanim_frames != 0 || material.texanim_type != 0 || material.texanim_time != 0) {
    // Type 1 takes its time field as a register index; build knows no
    // other type than 0 and 1.
    const bool unknown_type = material.texanim_type > 1;
    const bool register_lacking = material.texanim_type == 1 && !names_register(model, material.texanim_time);
    const int type = unknown_type || register_lacking ? 0 : material.texanim_type;
    append_text(out, "texanim ");
    append_int(out, material.texanim_frames);
    append_text(out, " ");
    append_int(out, type);
    append_text(out, " ");
    append_int(out, material.texanim_time);
    end_line(out);
    if (unknown_type) drop(out, label + " texanim type " + std::to_string(material.texanim_type) + " (written as 0)");
    if (register_lacking) {
      drop(out, label + " texanim names CTRL " + std::to_string(material.texanim_time) +
                    " the model lacks (written as type 0)");
    }
  }
  if (any_not_zero(material.reflect)) {
    append_text(out, "reflect");
    append_colour_bytes(out, material.reflect, 4);
    end_line(out);
  }
  const std::pair<const char*, uint8_t> bytes[] = {{"matflags ", material.matflags},
                                                   {"alphatest ", material.alphatest},
                                                   {"glass ", material.glass},
                                                   {"emissive ", material.emissive}};
  for (const auto& [keyword, value] : bytes) {
    if (value == 0) continue;
    append_text(out, keyword);
    append_int(out, value);
    end_line(out);
  }

  const Generator& rgb = material.rgbgen;
  if (rgb.style != 0 && writable_generator(model, rgb, label + " rgbgen", out)) {
    append_generator_head(out, "rgbgen", rgb);
    append_colour_bytes(out, rgb.colour_one, 3);
    append_colour_bytes(out, rgb.colour_two, 3);
    append_text(out, " ");
    append_float(out, rgb.phase);
    end_line(out);
    if (!(rgb.colour_one[3] == 0.0f) || !(rgb.colour_two[3] == 0.0f)) {
      drop(out, "material " + number + " rgbgen alpha bytes");
    }
  }
  const Generator& alpha = material.alphagen;
  if (alpha.style != 0 && writable_generator(model, alpha, label + " alphagen", out)) {
    // start and end hold whole values, which "%.9g" writes as integers.
    append_generator_head(out, "alphagen", alpha);
    for (float value : {alpha.start, alpha.end, alpha.phase}) {
      append_text(out, " ");
      append_float(out, value);
    }
    end_line(out);
  }
  for (const auto& [keyword, g] : {std::pair<const char*, const Generator&>{"ugen", material.ugen},
                                   std::pair<const char*, const Generator&>{"vgen", material.vgen}}) {
    if (g.style == 0 || !writable_generator(model, g, label + " " + keyword, out)) continue;
    append_generator_head(out, keyword, g);
    for (float value : {g.start, g.end, g.phase}) {
      append_text(out, " ");
      append_float(out, value);
    }
    end_line(out);
  }

  if (material.rgbgen2.style != 0 || material.emissive2 != 0 || material.glass2 != 0 ||
      any_not_zero(material.reflect2)) {
    drop(out, "material " + number + " second-channel fields (rgb_gen2, emissive2, glass2, reflect2)");
  }
}

}  // namespace

void write_materials(const Model& model, const TextureFileIndex& textures, SceneOutput& out) {
  std::unordered_set<std::string> named_textures;  // texture names that have their texfile line
  for (size_t m = 0; m < model.materials.size(); ++m) {
    write_material(model, model.materials[m], m, textures, named_textures, out);
  }
}

}  // namespace t3di
