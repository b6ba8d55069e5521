/*
 * Assembles files from the inside out: a chunk's size precedes its contents, so children are
 * finished byte vectors before their parent is built. Each function returns a complete block that
 * can be passed to the next one up.
 */
#include "support/model_bytes.h"

#include "support/byte_builder.h"

namespace t3di::test {

Bytes leaf_chunk(const std::string& tag, const Bytes& payload) {
  ByteBuilder b;
  b.fixed_text(tag, 4).u32(static_cast<uint32_t>(payload.size())).append(payload);
  return b.bytes;
}

Bytes container_chunk(const std::string& tag, const std::vector<Bytes>& children) {
  ByteBuilder body;
  for (const Bytes& child : children) body.append(child);
  ByteBuilder b;
  // The size counts the children with their own 8-byte headers, and the top bit marks a container:
  // two empty leaves make a 16-byte body, stored as 0x80000010.
  b.fixed_text(tag, 4).u32(static_cast<uint32_t>(body.size()) | 0x80000000u).append(body.bytes);
  return b.bytes;
}

Bytes model_file(const Bytes& root, uint32_t version) {
  ByteBuilder b;
  b.text("3DI3").u32(version).append(root);
  return b.bytes;
}

Bytes table_payload(uint32_t count, uint32_t stride, const Bytes& records) {
  ByteBuilder b;
  b.u32(count).u32(stride).append(records);
  return b.bytes;
}

Bytes minimal_lod(const std::vector<Bytes>& extra) {
  std::vector<Bytes> children = {
      leaf_chunk("VERT", ByteBuilder().u32(0).u32(40).u32(0).bytes),
      leaf_chunk("INDX", table_payload(0, 2, {})),
  };
  // Extras are appended, not merged, so passing another VERT leaves two in the level.
  children.insert(children.end(), extra.begin(), extra.end());
  return container_chunk("RLOD", children);
}

Bytes model_with(const std::vector<Bytes>& chunks) {
  std::vector<Bytes> children = {minimal_lod()};
  children.insert(children.end(), chunks.begin(), chunks.end());
  return model_file(container_chunk("ROOT", children));
}

}  // namespace t3di::test
