// Builds 3DI files in test code: chunks, table payloads and small models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace t3di::test {

using Bytes = std::vector<uint8_t>;

// A leaf chunk: the four tag bytes, the payload size, the payload.
Bytes leaf_chunk(const std::string& tag, const Bytes& payload);
// A container chunk: the children back to back, with the container flag.
Bytes container_chunk(const std::string& tag, const std::vector<Bytes>& children);
// A whole file: "3DI3", the version word, the root chunk.
Bytes model_file(const Bytes& root, uint32_t version = 0x103);
// A table payload: count, stride, then the record bytes.
Bytes table_payload(uint32_t count, uint32_t stride, const Bytes& records);
// An RLOD holding an empty rigid vertex pool (stride 40) and an empty index
// list, followed by `extra` children.
Bytes minimal_lod(const std::vector<Bytes>& extra = {});
// A file whose ROOT container holds one minimal level, then `chunks`.
Bytes model_with(const std::vector<Bytes>& chunks);

}  // namespace t3di::test
