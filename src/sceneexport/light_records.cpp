// User points and lights. A light's cone half-angle is stored only as whole
// degrees (falloff) next to its cosine and projection matrix, so the angle
// written is searched for: the float that makes build derive the same
// cosine, and if possible the same matrix, bit for bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/catalog.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/geometry_derivation.h"
#include "sceneexport/scene_writer.h"
#include "text/name_field.h"
#include "text/number_format.h"

namespace t3di {
namespace {

constexpr int kConeSearchSteps = 16384;

// build reads user point names of at most this many bytes.
constexpr size_t kMaxUserPointName = 15;

// 180 / pi as the search's starting value uses it.
constexpr double kDegreesPerRadian = 57.29577951308232;

struct ConeSearch {
  const Light& light;
  bool strict = false;  // pass one: the projection matrix must match as well

  bool matches(float v) const {
    const float cosine = std::cos(v * degrees_to_radians_factor());
    if (std::bit_cast<uint32_t>(cosine) != std::bit_cast<uint32_t>(light.cos_angle)) return false;
    if (!strict) return true;
    Light rebuilt = light;
    light_projection(rebuilt, v);
    return std::memcmp(rebuilt.view_proj.data(), light.view_proj.data(), sizeof light.view_proj) == 0;
  }

  // A value the cone angle field can carry back: 0 up to 256 degrees whose
  // whole degrees are the falloff byte.
  bool has_falloff_degrees(float v) const {
    if (!(v >= 0.0f && v < 256.0f)) return false;
    return (static_cast<uint32_t>(v) & 0xFF) == light.falloff;
  }

  bool find(float base, float& angle) const {
    const float falloff = static_cast<float>(light.falloff);
    if (matches(falloff)) {
      angle = falloff;
      return true;
    }
    float up = base;
    float down = base;
    for (int step = 0; step < kConeSearchSteps; ++step) {
      for (float v : {up, down}) {
        if (has_falloff_degrees(v) && matches(v)) {
          angle = v;
          return true;
        }
      }
      up = std::nextafter(up, 1000.0f);
      down = std::nextafter(down, -1000.0f);
    }
    return false;
  }
};

std::string float_text(float value) {
  std::string text;
  t3di::append_float(text, value);
  return text;
}

bool is_plain_point_light(const Light& light) {
  const auto& d = light.direction;
  return d[0] == 0.0f && d[1] == -1.0f && d[2] == 0.0f && light.cos_angle == 1.0f && light.falloff == 0;
}

void append_colour(SceneOutput& out, const std::array<uint8_t, 4>& colour) {
  // Stored blue, green, red; written red, green, blue.
  for (size_t k : {2, 1, 0}) {
    append_text(out, " ");
    append_int(out, colour[k]);
  }
}

}  // namespace

float find_cone_angle(const Light& light) {
  double c = static_cast<double>(light.cos_angle);
  if (std::isnan(c) || c >= 1.0) c = 1.0;
  if (c <= -1.0) c = -1.0;
  const float base = static_cast<float>(std::acos(c) * kDegreesPerRadian);
  float angle = base;
  for (bool strict : {true, false}) {
    if (ConeSearch{light, strict}.find(base, angle)) return angle;
  }
  return base;
}

void write_user_points(const Model& model, SceneOutput& out) {
  size_t seats = 0;
  for (const UserPoint& point : model.user_points) {
    // The name as build reads it back: without quotes and line feeds, and
    // at most 15 bytes.
    const std::string cleaned = name_field(point.name).cleaned;
    const std::string written = cleaned.substr(0, kMaxUserPointName);
    if (is_sitex_seat(written) && ++seats > kMaxSitexSeats) {
      drop(out, "user point '" + written + "' is sitex seat " + std::to_string(seats) + " of at most " +
                    std::to_string(kMaxSitexSeats) + " (left out)");
      continue;
    }
    append_text(out, "userpoint ");
    append_text(out, name_field(written).field);
    if (cleaned.size() != point.name.size()) {
      out.line_drops.push_back("the name '" + cleaned + name_cleaned_message_tail);
    }
    if (written.size() < cleaned.size()) {
      out.line_drops.push_back("user point name '" + cleaned + "' (written as its first " +
                               std::to_string(kMaxUserPointName) + " bytes)");
    }
    for (const auto* values : {&point.position, &point.direction}) {
      for (int32_t value : *values) {
        append_text(out, " ");
        append_fixed(out, value);
      }
    }
    append_text(out, " ");
    append_int(out, point.part);
    append_text(out, " ");
    append_int(out, point.type);
    end_line(out);
  }
}

void write_lights(const Model& model, SceneOutput& out) {
  // build checks a light's part against the parts level 0 writes, and a
  // register style's phase against the registers.
  const size_t lod0_parts = model.lods.empty() ? 0 : std::min(model.lods[0].parts.size(), kMaxLodParts);
  for (size_t i = 0; i < model.lights.size(); ++i) {
    const Light& light = model.lights[i];
    const std::string label = "light " + std::to_string(i);
    const bool part_lacking = light.part != 0 && light.part >= lod0_parts;
    const bool register_lacking = is_register_style(light.style) && light.phase >= model.registers.size();
    const uint8_t style = register_lacking ? 0 : light.style;
    append_text(out, "light ");
    append_int(out, part_lacking ? 0 : light.part);
    append_text(out, " ");
    append_mission_vector(out, light.position);
    append_text(out, " ");
    append_float(out, light.atten_start);
    append_text(out, " ");
    append_float(out, light.atten_end);
    append_text(out, " ");
    append_int(out, style);
    append_text(out, " ");
    append_float(out, static_cast<float>(light.rate) / 256.0f);
    append_text(out, " ");
    if (is_register_style(style)) {
      append_int(out, light.phase);
    } else {
      append_float(out, static_cast<float>(light.phase) / 256.0f);
    }
    append_colour(out, light.colour_a);
    append_colour(out, light.colour_b);
    char flags[8];
    std::snprintf(flags, sizeof flags, " 0x%02x", light.flags);
    append_text(out, flags);
    bool cone_lost = false;
    float angle = 0;
    if (!is_plain_point_light(light)) {
      angle = find_cone_angle(light);
      const ConeSearch plain{light, false};
      cone_lost = !(plain.has_falloff_degrees(angle) && plain.matches(angle));
      append_text(out, " ");
      append_mission_vector(out, light.direction);
      append_text(out, " ");
      append_float(out, angle);
    }
    append_text(out, "\n");
    if (light.unknown != 0 || light.colour_a[3] != 0 || light.colour_b[3] != 0) {
      drop(out, label + " unknown/pad bytes");
    }
    if (cone_lost) {
      drop(out, label + " cone: no angle gives back cos_angle " + float_text(light.cos_angle) + " with falloff " +
                    std::to_string(light.falloff) + " (written as " + float_text(angle) + ")");
    }
    if (part_lacking) {
      drop(out, label + " names part " + std::to_string(light.part) + " that LOD 0 lacks (written as 0)");
    }
    if (register_lacking) {
      drop(out, label + " style " + std::to_string(light.style) + " names CTRL " + std::to_string(light.phase) +
                    " the model lacks (written with style 0)");
    }
  }
}

}  // namespace t3di
