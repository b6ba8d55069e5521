// User points and lights. A light's cone half-angle is stored only as whole
// degrees (falloff) next to its cosine and projection matrix, so the angle
// written is searched for: the float that makes build derive the same
// cosine, and if possible the same matrix, bit for bit.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/catalog.h"
#include "scenebuild/geometry_derivation.h"
#include "sceneexport/scene_writer.h"

namespace t3di {
namespace {

constexpr int kConeSearchSteps = 16384;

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
  for (const UserPoint& point : model.user_points) {
    append_text(out, "userpoint ");
    append_name(out, point.name);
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
  for (size_t i = 0; i < model.lights.size(); ++i) {
    const Light& light = model.lights[i];
    append_text(out, "light ");
    append_int(out, light.part);
    append_text(out, " ");
    append_mission_vector(out, light.position);
    append_text(out, " ");
    append_float(out, light.atten_start);
    append_text(out, " ");
    append_float(out, light.atten_end);
    append_text(out, " ");
    append_int(out, light.style);
    append_text(out, " ");
    append_float(out, static_cast<float>(light.rate) / 256.0f);
    append_text(out, " ");
    if (is_register_style(light.style)) {
      append_int(out, light.phase);
    } else {
      append_float(out, static_cast<float>(light.phase) / 256.0f);
    }
    append_colour(out, light.colour_a);
    append_colour(out, light.colour_b);
    char flags[8];
    std::snprintf(flags, sizeof flags, " 0x%02x", light.flags);
    append_text(out, flags);
    if (!is_plain_point_light(light)) {
      append_text(out, " ");
      append_mission_vector(out, light.direction);
      append_text(out, " ");
      append_float(out, find_cone_angle(light));
    }
    append_text(out, "\n");
    if (light.unknown != 0 || light.colour_a[3] != 0 || light.colour_b[3] != 0) {
      drop(out, "light " + std::to_string(i) + " unknown/pad bytes");
    }
  }
}

}  // namespace t3di
