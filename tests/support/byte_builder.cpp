/*
 * Appends values to one growing byte vector, least significant byte first whatever the host's byte
 * order, because wider values are split until u8 stores single bytes. Calls return the builder, so
 * a chain of calls spells out the layout in order.
 */
#include "support/byte_builder.h"

#include <cstring>

namespace t3di::test {

ByteBuilder& ByteBuilder::u8(uint32_t v) {
  bytes.push_back(static_cast<uint8_t>(v));
  return *this;
}

ByteBuilder& ByteBuilder::u16(uint32_t v) {
  // 0x0103 is stored as 03 01.
  return u8(v & 0xFF).u8((v >> 8) & 0xFF);
}

ByteBuilder& ByteBuilder::u32(uint32_t v) {
  return u16(v & 0xFFFF).u16(v >> 16);
}

ByteBuilder& ByteBuilder::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}

ByteBuilder& ByteBuilder::f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
}

ByteBuilder& ByteBuilder::text(const std::string& s) {
  bytes.insert(bytes.end(), s.begin(), s.end());
  return *this;
}

ByteBuilder& ByteBuilder::fixed_text(const std::string& s, size_t n) {
  // Text longer than n is cut, and text of exactly n bytes gets no terminator: "AB" with n = 4
  // gives 41 42 00 00.
  for (size_t i = 0; i < n; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  return *this;
}

ByteBuilder& ByteBuilder::zeros(size_t n) {
  bytes.insert(bytes.end(), n, 0);
  return *this;
}

ByteBuilder& ByteBuilder::append(const std::vector<uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return *this;
}

ByteBuilder& ByteBuilder::put_u32_at(size_t offset, uint32_t v) {
  // Overwrites without growing the vector; at() throws when a byte lies past the end.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
  return *this;
}

}  // namespace t3di::test
