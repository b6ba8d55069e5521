// The chunk container of a 3DI file.
//
// File layout, all integers little-endian:
//
//   offset 0   4 bytes   magic "3DI3"
//   offset 4   4 bytes   version word (any value; handed to the model)
//   offset 8   8 + n     the root chunk
//
// Bytes after the end of the root chunk are ignored.
//
// Chunk layout:
//
//   offset 0   4 bytes   tag, compared byte for byte (e.g. "RLOD")
//   offset 4   4 bytes   size word: bits 0-23 payload size n (at most
//                        16,777,215), bit 31 container flag, bits 24-30
//                        written as 0 and ignored when read
//   offset 8   n bytes   a leaf's data, or a container's children back to
//                        back, which must fill the payload exactly
//
// There is no padding or alignment anywhere.
//
// Results are integers: 0 success, 22 a missing argument, the system's error
// number when a file cannot be opened, -1 malformed data or exhausted memory.
// Nothing partial is handed out on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace t3di {

// Largest payload a chunk's 24-bit size field can state.
inline constexpr uint32_t kMaxChunkPayload = 0xFFFFFF;
// Bit 31 of the size word marks a container.
inline constexpr uint32_t kChunkContainerFlag = 0x80000000u;
// Containers nested deeper than this fail to parse. Each level costs only
// 8 bytes, so a hostile file could otherwise nest millions deep; real files
// nest four levels.
inline constexpr int kMaxChunkDepth = 256;

// A tag as the 32-bit value the reader compares: the four tag bytes in file
// order, read as a little-endian word. chunk_tag("RLOD") gives the value of
// the bytes 'R' 'L' 'O' 'D'.
constexpr uint32_t chunk_tag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// One node of a parsed chunk tree.
struct ChunkNode {
  uint32_t tag = 0;           // the four tag bytes (see chunk_tag)
  bool is_container = false;  // the container flag of the size word
  uint32_t size = 0;          // the 24-bit payload size
  size_t offset = 0;          // position of the chunk's header in the file
  // Leaf only: a view of the payload inside the owning ChunkFile's image.
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
  // Container only: the children in file order.
  std::vector<ChunkNode> children;
};

// A loaded file: the image owns every byte the leaf payloads point into, so
// a ChunkFile is moved, never copied.
struct ChunkFile {
  std::vector<uint8_t> image;
  uint32_t version = 0;
  ChunkNode root;

  ChunkFile() = default;
  ChunkFile(ChunkFile&&) = default;
  ChunkFile& operator=(ChunkFile&&) = default;
  ChunkFile(const ChunkFile&) = delete;
  ChunkFile& operator=(const ChunkFile&) = delete;
};

// Reads the whole file at `path` and parses it. A file whose size does not
// fit a signed 32-bit count is not loaded.
int load_chunk_file(const char* path, ChunkFile* out);

// Copies `length` bytes at `data` and parses the copy. Result 22 when `data`
// or `out` is missing or `length` is 0.
int load_chunk_bytes(const uint8_t* data, size_t length, ChunkFile* out);

// Parses `buffer`, taking ownership: on success it becomes out->image, on
// failure it is released and *out is left empty.
int parse_chunk_buffer(std::vector<uint8_t> buffer, ChunkFile* out);

// Frees the tree and the image; safe on an empty ChunkFile.
void release_chunk_file(ChunkFile* file);

// The first node tagged `tag` in pre-order (the node itself, then each
// child's subtree in file order), or nullptr.
const ChunkNode* find_chunk(const ChunkNode* node, uint32_t tag);

// The first direct child of `node` tagged `tag`, or nullptr.
const ChunkNode* find_child_chunk(const ChunkNode* node, uint32_t tag);

// Appends to *out every node tagged `tag` in pre-order, including matches
// nested inside other matches.
int collect_chunks(const ChunkNode* node, uint32_t tag, std::vector<const ChunkNode*>* out);

// A chunk built in memory for writing: owns its payload bytes.
struct ChunkDraft {
  uint32_t tag = 0;
  bool is_container = false;  // written with the container flag even when empty
  std::vector<uint8_t> payload;     // leaf data; ignored when there are children
  std::vector<ChunkDraft> children;
};

// Appends the bytes of `root` (header, then children or payload) to *out.
// Fails with -1 when any payload size, counted as the children's payloads
// plus 8 each, exceeds 16,777,215 bytes; *out is then left as it was.
int serialize_chunk(const ChunkDraft& root, std::vector<uint8_t>* out);

}  // namespace t3di
