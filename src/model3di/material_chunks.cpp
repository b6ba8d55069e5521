// MTRL, LGHT and USRP.
#include "model3di/chunk_readers.h"
#include "model3di/payload_reader.h"

namespace t3di {

namespace {

// Sizes of the fields read from each record, and the smallest stride accepted when a table has
// records. For a material, 32 shader bytes, a 4-byte count and 24 texture entries of 20 bytes end
// at 516, where the alpha generator starts; the last field ends at 584.
constexpr uint32_t kMaterialBytes = 584;
constexpr uint32_t kTextureEntryBytes = 20;
constexpr uint32_t kLightBytes = 116;
constexpr uint32_t kUserPointBytes = 48;

// The first two bytes of every generator: the style, then a byte that is a
// phase (/256) for a plain style or a register index for a register style.
void load_generator_head(const uint8_t* p, Generator* g) {
  g->style = p[0];
  // Style 112 still counts as plain: with a second byte of 64 it gives phase 0.25 and reg -1.
  // Style 113 with the same byte gives phase 0 and reg 64. The -1 is needed because 0 can be a
  // stored register index.
  if (g->style <= kLastPlainStyle) {
    g->phase = static_cast<float>(p[1]) / 256.0f;
    g->reg = -1;
  } else {
    g->phase = 0;
    g->reg = p[1];
  }
  // The rate is signed in both cases, so stored 0xFF80 becomes -0.5.
  g->rate = from_8_8(load_i16(p + 2));
}

// A stored colour is blue, green, red, alpha bytes; memory holds red, green,
// blue, alpha in 0..1.
void load_colour(const uint8_t* p, std::array<float, 4>* rgba) {
  (*rgba)[0] = from_colour_byte(p[2]);
  (*rgba)[1] = from_colour_byte(p[1]);
  (*rgba)[2] = from_colour_byte(p[0]);
  (*rgba)[3] = from_colour_byte(p[3]);
}

// A colour generator: 4-byte head, then its two colours.
void load_colour_generator(const uint8_t* p, Generator* g) {
  load_generator_head(p, g);
  // With the head this takes 12 bytes, which is why rgbgen at 524 is followed by rgbgen2 at 536
  // and ugen at 548.
  load_colour(p + 4, &g->colour_one);
  load_colour(p + 8, &g->colour_two);
}

// A u or v generator: head, then start and end as 8.8.
void load_coordinate_generator(const uint8_t* p, Generator* g) {
  load_generator_head(p, g);
  g->start = from_8_8(load_i16(p + 4));
  g->end = from_8_8(load_i16(p + 6));
}

void load_material(const uint8_t* p, Material* m) {
  m->shader = load_text(p, 32);
  m->texture_count = load_u32(p + 32);
  // The stored count stays in texture_count even above 24, but the copy stops at the array's size.
  // A count of 30 fills 24 slots, so code walking `textures` must apply the same limit. Slots past
  // a smaller count keep their defaults.
  const size_t copied = m->texture_count < kMaxMaterialTextures ? m->texture_count : kMaxMaterialTextures;
  for (size_t t = 0; t < copied; ++t) {
    const uint8_t* entry = p + 36 + kTextureEntryBytes * t;
    TextureSlot& slot = m->textures[t];
    slot.name = load_text(entry, 16);
    slot.slot = entry[16];
    slot.type = entry[17];
    slot.flags = entry[18];
    slot.frame = entry[19];
  }
  // The alpha generator's start and end are whole values.
  load_generator_head(p + 516, &m->alphagen);
  // No 8.8 scaling here: a stored 255 becomes 255.0, not about 0.996.
  m->alphagen.start = load_i16(p + 520);
  m->alphagen.end = load_i16(p + 522);
  load_colour_generator(p + 524, &m->rgbgen);
  load_colour_generator(p + 536, &m->rgbgen2);
  load_coordinate_generator(p + 548, &m->ugen);
  load_coordinate_generator(p + 556, &m->vgen);
  load_colour(p + 564, &m->reflect);
  load_colour(p + 568, &m->reflect2);
  m->emissive = p[572];
  m->emissive2 = p[573];
  m->glass = p[574];
  m->glass2 = p[575];
  m->matflags = p[576];
  m->alphatest = p[577];
  m->extra_a = p[578];
  m->extra_b = p[579];
  m->texanim_frames = p[580];
  m->texanim_type = p[581];
  m->texanim_time = load_i16(p + 582);
}

void load_light(const uint8_t* p, Light* light) {
  for (size_t i = 0; i < 3; ++i) light->position[i] = load_f32(p + 4 * i);
  light->atten_start = load_f32(p + 12);
  light->atten_end = load_f32(p + 16);
  // Unlike load_generator_head, this keeps style, phase and rate raw: the second byte is not split
  // into phase or register, and the rate is unsigned.
  light->style = p[20];
  light->phase = p[21];
  light->rate = load_u16(p + 22);
  for (size_t i = 0; i < 4; ++i) {
    // Colour bytes keep their file order and 0..255 range; load_colour is not used.
    light->colour_a[i] = p[24 + i];
    light->colour_b[i] = p[28 + i];
  }
  light->part = p[32];
  light->flags = p[33];
  light->unknown = p[34];
  light->falloff = p[35];
  for (size_t i = 0; i < 3; ++i) light->direction[i] = load_f32(p + 36 + 4 * i);
  light->cos_angle = load_f32(p + 48);
  // Sixteen floats from offset 52 end at 116, the full kLightBytes.
  for (size_t i = 0; i < 16; ++i) light->view_proj[i] = load_f32(p + 52 + 4 * i);
}

void load_user_point(const uint8_t* p, UserPoint* point) {
  for (size_t i = 0; i < 3; ++i) {
    // Kept as 16.16 integers, so 65536 stands for 1.0.
    point->position[i] = load_i32(p + 4 * i);
    point->direction[i] = load_i32(p + 12 + 4 * i);
  }
  point->part = load_i32(p + 24);
  point->type = load_i32(p + 28);
  point->name = load_text(p + 32, 16);
}

}  // namespace

bool read_material_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  // Stride may exceed 584, and bytes may follow the last record; both extras are skipped. A zero
  // count passes with any stride and yields an empty list.
  if (!read_table_header(chunk, kMaterialBytes, TableSize::kAtLeast, &header)) return false;
  // The header check has already tied count times stride to the payload size, so the count cannot
  // ask for more records than the payload holds. Filling a local vector leaves the model's list
  // untouched until the move.
  std::vector<Material> materials(header.count);
  for (size_t k = 0; k < header.count; ++k) {
    materials[k].index = static_cast<int32_t>(k);
    load_material(table_record(chunk, header, k), &materials[k]);
  }
  model->materials = std::move(materials);
  model->material_stride = header.stride;
  return true;
}

bool read_light_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  // Follows the same steps as read_material_chunk, but the stride is used only to find records and
  // is not kept in the model.
  if (!read_table_header(chunk, kLightBytes, TableSize::kAtLeast, &header)) return false;
  std::vector<Light> lights(header.count);
  for (size_t k = 0; k < header.count; ++k) load_light(table_record(chunk, header, k), &lights[k]);
  model->lights = std::move(lights);
  return true;
}

bool read_user_point_chunk(const ChunkNode& chunk, Model* model) {
  TableHeader header;
  if (!read_table_header(chunk, kUserPointBytes, TableSize::kAtLeast, &header)) return false;
  std::vector<UserPoint> points(header.count);
  for (size_t k = 0; k < header.count; ++k) load_user_point(table_record(chunk, header, k), &points[k]);
  model->user_points = std::move(points);
  return true;
}

}  // namespace t3di
