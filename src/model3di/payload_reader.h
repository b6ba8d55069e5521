// Little-endian field reads from chunk payloads, and the size rules of table
// chunks. Callers check a payload's size before reading from it, so the
// loads below take a pointer already known to have the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "model3di/container.h"

namespace t3di {

inline uint8_t load_u8(const uint8_t* p) { return p[0]; }
inline uint16_t load_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline int16_t load_i16(const uint8_t* p) { return static_cast<int16_t>(load_u16(p)); }
inline uint32_t load_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t load_i32(const uint8_t* p) { return static_cast<int32_t>(load_u32(p)); }
// Floats are copied bit for bit.
inline float load_f32(const uint8_t* p) {
  const uint32_t bits = load_u32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Fixed-point forms of the file.
inline float from_16_16(int32_t v) { return static_cast<float>(v) / 65536.0f; }
inline float from_8_8(int16_t v) { return static_cast<float>(v) / 256.0f; }
inline float from_2_14(int16_t v) { return static_cast<float>(v) / 16384.0f; }
inline float from_colour_byte(uint8_t v) { return static_cast<float>(v) / 255.0f; }

// A zero-filled text field of `width` bytes: the bytes up to the first zero.
inline std::string load_text(const uint8_t* p, size_t width) {
  const char* text = reinterpret_cast<const char*>(p);
  size_t length = 0;
  while (length < width && text[length] != '\0') ++length;
  return std::string(text, length);
}

// A table chunk's 8-byte header: record k starts at 8 + k * stride.
struct TableHeader {
  uint32_t count = 0;
  uint32_t stride = 0;
};

// How a table's payload size must relate to its records.
enum class TableSize {
  kAtLeast,  // 8 + count * stride bytes or more
  kExact,    // exactly 8 + count * stride bytes
};

// Reads the header of a table chunk whose records are read `record_bytes`
// at a time, at the stride the chunk states. Fails when the payload cannot
// hold the header and the records it claims, or when the stride is smaller
// than a record (with at least one record).
inline bool read_table_header(const ChunkNode& chunk, uint32_t record_bytes, TableSize rule,
                              TableHeader* header) {
  if (chunk.payload_size < 8) return false;
  header->count = load_u32(chunk.payload);
  header->stride = load_u32(chunk.payload + 4);
  if (header->count > 0 && header->stride < record_bytes) return false;
  const uint64_t needed = 8 + uint64_t{header->count} * header->stride;
  return rule == TableSize::kExact ? chunk.payload_size == needed : chunk.payload_size >= needed;
}

// The same for a table whose records lie at a fixed stride whatever the
// stride word says.
inline bool read_fixed_table_header(const ChunkNode& chunk, uint32_t stride, TableSize rule,
                                    TableHeader* header) {
  if (chunk.payload_size < 8) return false;
  header->count = load_u32(chunk.payload);
  header->stride = stride;
  const uint64_t needed = 8 + uint64_t{header->count} * stride;
  return rule == TableSize::kExact ? chunk.payload_size == needed : chunk.payload_size >= needed;
}

// Start of record k of a table whose header has been checked.
inline const uint8_t* table_record(const ChunkNode& chunk, const TableHeader& header, size_t k) {
  return chunk.payload + 8 + k * static_cast<size_t>(header.stride);
}

}  // namespace t3di
