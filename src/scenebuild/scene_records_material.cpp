// Material records: `material` opens a material; its sub-records change the
// last one.
#include <cmath>

#include "scenebuild/fixed_point.h"
#include "scenebuild/scene_records.h"

namespace t3di {
namespace {

// Fills the scene's material list from the material record and the records after it.
// handle_material appends a material and makes it the open one; the other handlers fetch that one
// through open_material, which gives null before the first material, and then refuse the line.
// Fields are read into locals and checked before they are stored, so a rejected line leaves the
// material as it was. The pointer holds only while the list does not grow, so it is fetched anew
// for each record.
Material* open_material(SceneParser& p) {
  if (p.open_material < 0) return nullptr;
  return &p.scene.materials[static_cast<size_t>(p.open_material)];
}

// The register field of a generator as the model keeps it: the index for a
// register style, else -1.
int32_t generator_register(int64_t style, int64_t reg) {
  // The reg field must be on the line for every style, but only a register style keeps it.
  return style >= kFirstRegisterStyle ? static_cast<int32_t>(reg) : -1;
}

// An alphagen start or end: a whole number within int16 (and well below a
// million in magnitude).
bool is_whole_int16(double x) {
  // NaN already fails the first comparison. 32767 passes while 32768 and 1.5 fail, so the int16
  // cast in handle_wave_generator loses nothing.
  return std::trunc(x) == x && std::fabs(x) < 1000000 && x >= -32768 && x <= 32767;
}

}  // namespace

bool handle_material(SceneParser& p) {
  if (!read_text(p.line, p.text) || p.text.size() > 32) {
    return p.fail("material needs a shader tag of at most 32 characters");
  }
  if (!p.at_end()) return false;
  Material material;
  material.index = static_cast<int32_t>(p.scene.materials.size());
  material.shader = p.text;
  // Generators that no record touches must also carry the no-register mark of generator_register,
  // since a 0 would look like register 0.
  for (Generator* g : {&material.alphagen, &material.rgbgen, &material.rgbgen2, &material.ugen, &material.vgen}) {
    g->reg = -1;
  }
  // Taken before the push, so the size is the new material's index.
  p.open_material = static_cast<int64_t>(p.scene.materials.size());
  p.scene.materials.push_back(std::move(material));
  return true;
}

bool handle_texture(SceneParser& p) {
  Material* material = open_material(p);
  if (material == nullptr || !read_text(p.line, p.text)) {
    return p.fail("texture needs an open material and a file name");
  }
  if (p.text.size() > 16) return p.fail("texture name '" + p.text + "' exceeds 16 characters");
  // slot, type, flags, frame; slot defaults to 1.
  int64_t values[4] = {1, 0, 0, 0};
  // The fields are positional, so a later one needs those before it. With 2 5 after the name, slot
  // is 2 and type is 5, while flags and frame keep their 0.
  for (int64_t& value : values) {
    if (!has_more(p.line)) break;
    if (!read_int_in(p.line, 0, 255, value)) return p.fail("texture's slot, type, flags and frame are bytes");
  }
  if (!p.at_end()) return false;
  if (material->texture_count >= kMaxMaterialTextures) return p.fail("material has more than 24 textures");
  // The limit is tested before the count goes up, so a 25th texture fails and changes nothing.
  TextureSlot& slot = material->textures[material->texture_count++];
  slot.name = p.text;
  slot.slot = static_cast<uint8_t>(values[0]);
  slot.type = static_cast<uint8_t>(values[1]);
  slot.flags = static_cast<uint8_t>(values[2]);
  slot.frame = static_cast<uint8_t>(values[3]);
  return true;
}

bool handle_texanim(SceneParser& p) {
  Material* material = open_material(p);
  int64_t frames = 0, type = 0, time = 0;
  if (material == nullptr || !read_int(p.line, frames) || !read_int(p.line, type) || !read_int(p.line, time)) {
    return p.fail("texanim needs an open material and frames type time");
  }
  if (frames < 0 || frames > 255 || type < 0 || type > 1 || time < -32768 || time > 32767) {
    return p.fail("texanim frames is a byte, type is 0 or 1, and time/register is int16");
  }
  // With type 1 the time field holds a register index, so it is checked as if a register style had
  // named it. With type 0 it is a plain time and skips the check.
  if (type == 1 && !p.register_reference_ok(kFirstRegisterStyle, time)) return false;
  if (!p.at_end()) return false;
  material->texanim_frames = static_cast<uint8_t>(frames);
  material->texanim_type = static_cast<uint8_t>(type);
  material->texanim_time = static_cast<int16_t>(time);
  return true;
}

bool handle_reflect(SceneParser& p) {
  Material* material = open_material(p);
  int64_t rgba[4] = {};
  for (int64_t& value : rgba) {
    // The null test sits in the loop so that both failures share one message; it already stops the
    // first pass.
    if (material == nullptr || !read_int_in(p.line, 0, 255, value)) {
      return p.fail("reflect needs an open material and r g b a (0..255)");
    }
  }
  if (!p.at_end()) return false;
  for (size_t k = 0; k < 4; ++k) material->reflect[k] = byte_fraction(rgba[k]);
  return true;
}

bool handle_material_byte(SceneParser& p) {
  Material* material = open_material(p);
  int64_t value = 0;
  if (material == nullptr || !read_int_in(p.line, 0, 255, value)) {
    return p.fail(p.keyword() + " needs an open material and a byte (0..255)");
  }
  if (!p.at_end()) return false;
  const uint8_t byte = static_cast<uint8_t>(value);
  const std::string& k = p.keyword();
  if (k == "matflags") {
    material->matflags = byte;
  } else if (k == "alphatest") {
    material->alphatest = byte;
  } else if (k == "glass") {
    material->glass = byte;
  } else {
    // Any keyword other than the three above lands here, so a new byte record needs a branch of
    // its own.
    material->emissive = byte;
  }
  return true;
}

bool handle_rgbgen(SceneParser& p) {
  Material* material = open_material(p);
  int64_t style = 0, reg = 0;
  double rate = 0;
  if (material == nullptr || !read_int_in(p.line, 0, 255, style) || !read_int(p.line, reg) || !p.real(rate)) {
    return p.fail("rgbgen needs style (a byte) reg rate r g b r g b [phase]");
  }
  int64_t colours[6] = {};
  for (int64_t& value : colours) {
    if (!read_int_in(p.line, 0, 255, value)) return p.fail("rgbgen's colours are bytes (0..255)");
  }
  double phase = 0;
  if (has_more(p.line) && !p.real(phase)) return p.fail("rgbgen's phase is a number");
  if (!p.register_reference_ok(style, reg)) return false;
  if (!p.at_end()) return false;
  Generator& g = material->rgbgen;
  g.style = static_cast<uint8_t>(style);
  g.reg = generator_register(style, reg);
  g.rate = on_grid(rate, 256.0);
  g.colour_one = {byte_fraction(colours[0]), byte_fraction(colours[1]), byte_fraction(colours[2]), 0};
  g.colour_two = {byte_fraction(colours[3]), byte_fraction(colours[4]), byte_fraction(colours[5]), 0};
  // The phase of a register style is still parsed, so a malformed one fails the line, but its
  // value is dropped.
  g.phase = style >= kFirstRegisterStyle ? 0.0f : on_grid(phase, 256.0);
  return true;
}

bool handle_wave_generator(SceneParser& p) {
  Material* material = open_material(p);
  const std::string& k = p.keyword();
  int64_t style = 0, reg = 0;
  double rate = 0, start = 0, end = 0;
  if (material == nullptr || !read_int_in(p.line, 0, 255, style) || !read_int(p.line, reg) || !p.real(rate) ||
      !p.real(start) || !p.real(end)) {
    return p.fail(k + " needs style (a byte) reg rate start end [phase]");
  }
  double phase = 0;
  if (has_more(p.line) && !p.real(phase)) return p.fail(k + "'s phase is a number");
  const bool alpha = k == "alphagen";
  // A start of 0.5 is fine for ugen and vgen, which keep fractions, but fails here for alphagen.
  if (alpha && !(is_whole_int16(start) && is_whole_int16(end))) {
    return p.fail("alphagen's start and end are whole int16 values");
  }
  if (!p.register_reference_ok(style, reg)) return false;
  if (!p.at_end()) return false;
  Generator& g = alpha ? material->alphagen : (k == "ugen" ? material->ugen : material->vgen);
  g.style = static_cast<uint8_t>(style);
  g.reg = generator_register(style, reg);
  g.rate = on_grid(rate, 256.0);
  // A register style has no phase: the model keeps 0 there.
  g.phase = style >= kFirstRegisterStyle ? 0.0f : on_grid(phase, 256.0);
  if (alpha) {
    // Going through int16 also turns a -0 from the line into +0. A float holds every int16
    // exactly, so the second cast changes nothing.
    g.start = static_cast<float>(static_cast<int16_t>(start));
    g.end = static_cast<float>(static_cast<int16_t>(end));
  } else {
    g.start = on_grid(start, 256.0);
    g.end = on_grid(end, 256.0);
  }
  return true;
}

}  // namespace t3di
