#include "scenebuild/geometry_derivation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace t3di {
namespace {

using Vec3 = std::array<float, 3>;

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Divides by the float length when it is above 0; leaves the vector as it is
// otherwise.
Vec3 normalised(const Vec3& v) {
  const float length = std::sqrt(dot(v, v));
  if (!(length > 0.0f)) return v;
  return {v[0] / length, v[1] / length, v[2] / length};
}

// The tangent group of a vertex: the part its strip came from, its position
// and its normal, compared as floats (so -0 and +0 are one value). A key
// holding a NaN equals nothing, not even itself, so such a vertex is a group
// of its own.
struct TangentKey {
  std::array<uint32_t, 7> words{};
  bool has_nan = false;
};

uint32_t float_key_bits(float x) { return x == 0.0f ? 0u : std::bit_cast<uint32_t>(x); }

TangentKey tangent_key(uint32_t part, const RenderVertex& vertex) {
  TangentKey key;
  key.words[0] = part;
  for (int a = 0; a < 3; ++a) {
    key.words[1 + a] = float_key_bits(vertex.position[a]);
    key.words[4 + a] = float_key_bits(vertex.normal[a]);
    key.has_nan = key.has_nan || std::isnan(vertex.position[a]) || std::isnan(vertex.normal[a]);
  }
  return key;
}

uint64_t hash_key(const TangentKey& key) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint32_t w : key.words) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

// Assigns every vertex of the pool a group number; vertices outside every
// strip window keep kNoGroup. An open-addressing table keyed by the exact
// key words keeps this linear in the pool size; a group remembers its first
// vertex and part, and keys are compared against that vertex's, so no key
// is stored. A slot holds its group's number in the low 32 bits and the top
// 32 bits of its key's hash above them, so that a slot of another key is
// passed without looking at that key.
constexpr uint32_t kNoGroup = std::numeric_limits<uint32_t>::max();

// Table slots are looked up this many vertices ahead of their use: the
// table is larger than the caches, and a vertex's slot is as good as random.
constexpr size_t kPrefetchDistance = 16;

uint32_t assign_groups(const ModelLod& lod, const std::vector<uint32_t>& strip_parts, std::vector<uint32_t>& group) {
  const size_t pool = lod.vertices.size();
  group.assign(pool, kNoGroup);
  size_t capacity = 16;
  while (capacity < pool * 2) capacity *= 2;
  std::vector<uint64_t> slots(capacity, kNoGroup);
  struct GroupSource {
    uint64_t vertex;  // the group's first vertex
    uint32_t part;    // and the part its strip came from
  };
  std::vector<GroupSource> sources;  // per group
  sources.reserve(pool);
  uint32_t groups = 0;
  for (size_t k = 0; k < lod.strips.size(); ++k) {
    const Strip& strip = lod.strips[k];
    const uint32_t part = k < strip_parts.size() ? strip_parts[k] : 0;
    const uint64_t begin = strip.vertex_start;
    const uint64_t end = std::min<uint64_t>(uint64_t{strip.vertex_start} + strip.vertex_count, pool);
    // The hashes of the next vertices, whose first slots are fetched ahead.
    std::array<uint64_t, kPrefetchDistance> hashes{};
    const auto fetch_ahead = [&](uint64_t v) {
      const uint64_t hash = hash_key(tangent_key(part, lod.vertices[v]));
      hashes[v % kPrefetchDistance] = hash;
      __builtin_prefetch(&slots[hash & (capacity - 1)]);
    };
    for (uint64_t v = begin; v < end && v < begin + kPrefetchDistance; ++v) fetch_ahead(v);
    for (uint64_t v = begin; v < end; ++v) {
      const TangentKey key = tangent_key(part, lod.vertices[v]);
      const uint64_t hash = hashes[v % kPrefetchDistance];
      if (v + kPrefetchDistance < end) fetch_ahead(v + kPrefetchDistance);
      if (key.has_nan) {
        group[v] = groups++;
        sources.push_back({v, part});
        continue;
      }
      const uint64_t tag = hash & ~uint64_t{kNoGroup};
      size_t slot = hash & (capacity - 1);
      while (true) {
        const uint64_t held = slots[slot];
        if (held == kNoGroup) {
          slots[slot] = tag | groups;
          group[v] = groups++;
          sources.push_back({v, part});
          break;
        }
        // Only keys without a NaN enter the table, so the key of a group's
        // first vertex compares word for word.
        const uint32_t other = static_cast<uint32_t>(held);
        if ((held & ~uint64_t{kNoGroup}) == tag) {
          const GroupSource& source = sources[other];
          if (source.part == part && tangent_key(part, lod.vertices[source.vertex]).words == key.words) {
            group[v] = other;
            break;
          }
        }
        slot = (slot + 1) & (capacity - 1);
      }
    }
  }
  return groups;
}

// Sums as doubles, per group: tangent x y z, bitangent x y z.
using FrameSum = std::array<double, 6>;

void add_triangle(const ModelLod& lod, const std::vector<uint32_t>& group, const std::array<uint64_t, 3>& corner,
                  std::vector<FrameSum>& sums) {
  const RenderVertex& v0 = lod.vertices[corner[0]];
  const RenderVertex& v1 = lod.vertices[corner[1]];
  const RenderVertex& v2 = lod.vertices[corner[2]];
  const float du1 = v1.uv0[0] - v0.uv0[0];
  const float dv1 = v1.uv0[1] - v0.uv0[1];
  const float du2 = v2.uv0[0] - v0.uv0[0];
  const float dv2 = v2.uv0[1] - v0.uv0[1];
  const float det = static_cast<float>(static_cast<double>(dv2) * du1 - static_cast<double>(du2) * dv1);
  if (std::fabs(det) <= 1e-9f) return;

  FrameSum frame{};
  for (int a = 0; a < 3; ++a) {
    const float e1 = v1.position[a] - v0.position[a];
    const float e2 = v2.position[a] - v0.position[a];
    const float t = static_cast<float>(static_cast<double>(e2) * dv1 - static_cast<double>(e1) * dv2);
    const float b = static_cast<float>(static_cast<double>(e1) * du2 - static_cast<double>(e2) * du1);
    frame[a] = static_cast<float>(-(static_cast<double>(t) / det));
    frame[3 + a] = static_cast<float>(-(static_cast<double>(b) / det));
  }
  for (uint64_t c : corner) {
    FrameSum& sum = sums[group[c]];
    for (int i = 0; i < 6; ++i) sum[i] += frame[i];
  }
}

// A summed vector rounded to floats and scaled to length 1 (zero stays zero).
Vec3 unit_frame_vector(double x, double y, double z) {
  const Vec3 v = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  const double vx = v[0], vy = v[1], vz = v[2];
  const float length = static_cast<float>(std::sqrt(vx * vx + vy * vy + vz * vz));
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  const float factor = static_cast<float>(1.0 / static_cast<double>(length));
  return {static_cast<float>(static_cast<double>(factor) * vx), static_cast<float>(static_cast<double>(factor) * vy),
          static_cast<float>(static_cast<double>(factor) * vz)};
}

}  // namespace

float degrees_to_radians_factor() { return std::bit_cast<float>(uint32_t{0x3C8EFA33}); }

void light_projection(Light& light, float falloff) {
  const float factor = degrees_to_radians_factor();
  light.cos_angle = std::cos(falloff * factor);

  const Vec3 d = normalised(light.direction);
  Vec3 r = {d[2], 0.0f, -d[0]};
  const float h = std::sqrt(d[2] * d[2] + d[0] * d[0]);
  if (h > 0.0f) r = {r[0] / h, r[1] / h, r[2] / h};
  const Vec3 u = normalised(cross(d, r));
  const Vec3& p = light.position;

  const float view[4][4] = {
      {r[0], u[0], d[0], 0.0f},
      {r[1], u[1], d[1], 0.0f},
      {r[2], u[2], d[2], 0.0f},
      {-dot(p, r), -dot(p, u), -dot(p, d), 1.0f},
  };

  const float t = std::tan(((falloff + falloff) * factor) * 0.5f);
  const float s = 1.0f / t;
  const float far = light.atten_end;
  const float q = far / (far - 0.1f);
  const float near_term = 0.1f * q;
  for (int i = 0; i < 4; ++i) {
    float* row = &light.view_proj[static_cast<size_t>(i) * 4];
    row[0] = s * view[i][0];
    row[1] = s * view[i][1];
    row[2] = q * view[i][2] - near_term * view[i][3];
    row[3] = view[i][2];
  }
}

void part_sphere(const ModelLod& lod, const std::vector<uint32_t>& strips, const ScenePart& scene_part,
                 MeshPart& part) {
  double lo[3] = {1e9, 1e9, 1e9};
  double hi[3] = {-1e9, -1e9, -1e9};
  bool any = false;
  for (uint32_t k : strips) {
    const Strip& strip = lod.strips[k];
    for (uint32_t i = 0; i < strip.vertex_count; ++i) {
      const Vec3& pos = lod.vertices[strip.vertex_start + i].position;
      for (int a = 0; a < 3; ++a) {
        if (pos[a] < lo[a]) lo[a] = pos[a];
        if (pos[a] > hi[a]) hi[a] = pos[a];
      }
      any = true;
    }
  }
  if (!any) {
    if (scene_part.has_centre) {
      const auto& c = scene_part.centre;
      part.sphere_center = {static_cast<float>(-c[1]), static_cast<float>(c[2]), static_cast<float>(c[0])};
    } else {
      part.sphere_center = {0.0f, 0.0f, 0.0f};
    }
    part.sphere_radius = 0.0f;
    return;
  }
  for (int a = 0; a < 3; ++a) part.sphere_center[a] = static_cast<float>((hi[a] + lo[a]) * 0.5);

  double largest = 0.0;
  for (uint32_t k : strips) {
    const Strip& strip = lod.strips[k];
    for (uint32_t i = 0; i < strip.vertex_count; ++i) {
      const Vec3& pos = lod.vertices[strip.vertex_start + i].position;
      double squared = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double delta = static_cast<double>(pos[a]) - part.sphere_center[a];
        squared += delta * delta;
      }
      if (squared > largest) largest = squared;
    }
  }
  part.sphere_radius = static_cast<float>(std::sqrt(largest));
}

float model_radius(const std::vector<ModelLod>& lods) {
  float largest = 0.0f;
  for (const ModelLod& lod : lods) {
    for (const RenderVertex& vertex : lod.vertices) {
      const double x = vertex.position[0], y = vertex.position[1], z = vertex.position[2];
      const float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
      if (length > largest) largest = length;
    }
  }
  return largest;
}

void derive_tangents(ModelLod& lod, const std::vector<uint32_t>& strip_parts) {
  std::vector<uint32_t> group;
  const uint32_t groups = assign_groups(lod, strip_parts, group);
  std::vector<FrameSum> sums(groups, FrameSum{});
  const uint64_t pool = lod.vertices.size();

  for (const Strip& strip : lod.strips) {
    if (strip.index_count <= 2) continue;
    const uint64_t first = strip.index_start;
    for (uint64_t i = 0; i + 2 < strip.index_count; i += 3) {
      if (first + i + 2 >= lod.indices.size()) break;
      std::array<uint64_t, 3> corner{};
      bool inside = true;
      for (int c = 0; c < 3; ++c) {
        corner[c] = uint64_t{strip.vertex_start} + lod.indices[first + i + c];
        inside = inside && corner[c] < pool && group[corner[c]] != kNoGroup;
      }
      if (inside) add_triangle(lod, group, corner, sums);
    }
  }

  for (uint64_t v = 0; v < pool; ++v) {
    RenderVertex& vertex = lod.vertices[v];
    if (group[v] == kNoGroup) continue;
    const FrameSum& sum = sums[group[v]];
    vertex.tangent = unit_frame_vector(sum[0], sum[1], sum[2]);
    vertex.bitangent = unit_frame_vector(sum[3], sum[4], sum[5]);
  }
}

}  // namespace t3di
