// Builds little-endian binary fixtures in test code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace t3di::test {

struct ByteBuilder {
  std::vector<uint8_t> bytes;

  ByteBuilder& u8(uint32_t v);
  ByteBuilder& u16(uint32_t v);
  ByteBuilder& u32(uint32_t v);
  ByteBuilder& i16(int32_t v) { return u16(static_cast<uint16_t>(v)); }
  ByteBuilder& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  ByteBuilder& f32(float v);
  ByteBuilder& f64(double v);
  ByteBuilder& text(const std::string& s);                 // the bytes, no terminator
  ByteBuilder& fixed_text(const std::string& s, size_t n);  // zero-filled field of n bytes
  ByteBuilder& zeros(size_t n);
  ByteBuilder& append(const std::vector<uint8_t>& more);
  ByteBuilder& put_u32_at(size_t offset, uint32_t v);  // patches a word already written
  size_t size() const { return bytes.size(); }
};

}  // namespace t3di::test
