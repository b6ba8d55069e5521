/*
 * Converts between the bytes of a chunk file and a tree of chunks, and searches that tree. The
 * loading functions all end in parse_chunk_buffer, which moves the bytes into the image and then
 * lets parse_chunk build nodes whose leaf payloads point into it. Nodes and payload pointers
 * therefore last only as long as the ChunkFile's content. Writing takes two passes:
 * draft_payload_size checks every size and the depth, then append_draft emits the bytes without
 * checks of its own.
 */
#include "model3di/container.h"
#include "model3di/payload_reader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace t3di {

namespace {

void store_u32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 24));
}

// Parses the chunk at `pos` into *node; on success *consumed is its n + 8.
// Recursion is bounded by kMaxChunkDepth.
bool parse_chunk(const std::vector<uint8_t>& image, size_t pos, int depth, ChunkNode* node,
                 uint64_t* consumed) {
  const uint64_t length = image.size();
  if (depth > kMaxChunkDepth) return false;
  // Sums are taken in 64 bits so that a position near the top of size_t cannot wrap and pass the
  // test.
  if (uint64_t{pos} + 8 > length) return false;
  const uint8_t* header = image.data() + pos;
  const uint32_t size_word = load_u32(header + 4);
  const uint32_t n = size_word & kMaxChunkPayload;
  if (uint64_t{pos} + 8 + n > length) return false;

  node->tag = load_u32(header);
  node->is_container = (size_word & kChunkContainerFlag) != 0;
  node->size = n;
  node->offset = pos;
  if (!node->is_container) {
    node->payload = header + 8;
    node->payload_size = n;
  } else {
    uint64_t sum = 0;
    // Each child consumes at least its 8 header bytes, so the loop always advances. A child is
    // checked against the image, not against its parent, so an overrun shows up only in the sum:
    // with n = 20, two children of 12 bytes reach 24 and the container is rejected.
    while (sum < n) {
      if (node->children.size() == node->children.capacity())
        node->children.reserve(node->children.empty() ? 4 : node->children.size() * 2);
      node->children.emplace_back();
      uint64_t child_size = 0;
      // The recursion adds only to the child's own list, so the reference to back() stays valid
      // throughout.
      if (!parse_chunk(image, pos + 8 + static_cast<size_t>(sum), depth + 1,
                       &node->children.back(), &child_size))
        return false;
      sum += child_size;
    }
    if (sum != n) return false;
  }
  *consumed = uint64_t{n} + 8;
  return true;
}

void collect_into(const ChunkNode* node, uint32_t tag, std::vector<const ChunkNode*>* out) {
  if (node->tag == tag) {
    if (out->size() == out->capacity()) out->reserve(out->empty() ? 4 : out->size() * 2);
    out->push_back(node);
  }
  for (const ChunkNode& child : node->children) collect_into(&child, tag, out);
}

// The payload size of a draft: its children's payloads plus 8 each, or its
// own payload. -1 when any size exceeds the 24-bit limit or the tree nests
// deeper than a parsed tree may.
int64_t draft_payload_size(const ChunkDraft& node, int depth) {
  if (depth > kMaxChunkDepth) return -1;
  if (node.children.empty())
    return node.payload.size() > kMaxChunkPayload ? -1 : static_cast<int64_t>(node.payload.size());
  // Two leaves of 4 and 6 bytes give (4 + 8) + (6 + 8) = 26. Testing the limit after each child
  // keeps the sum far from overflow.
  int64_t sum = 0;
  for (const ChunkDraft& child : node.children) {
    const int64_t child_size = draft_payload_size(child, depth + 1);
    if (child_size < 0) return -1;
    sum += child_size + 8;
    if (sum > kMaxChunkPayload) return -1;
  }
  return sum;
}

// Writes the header with a zero size, then the content, then patches the
// size in; draft_payload_size has already checked every size.
void append_draft(const ChunkDraft& node, std::vector<uint8_t>* out) {
  const bool container = node.is_container || !node.children.empty();
  // Kept as an index because a pointer would dangle if the vector reallocated while the content is
  // appended.
  const size_t header = out->size();
  store_u32(out, node.tag);
  store_u32(out, 0);
  if (node.children.empty()) {
    out->insert(out->end(), node.payload.begin(), node.payload.end());
  } else {
    for (const ChunkDraft& child : node.children) append_draft(child, out);
  }
  const uint32_t size = static_cast<uint32_t>(out->size() - header - 8);
  const uint32_t word = size | (container ? kChunkContainerFlag : 0);
  for (int i = 0; i < 4; ++i) (*out)[header + 4 + i] = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace

int parse_chunk_buffer(std::vector<uint8_t> buffer, ChunkFile* out) {
  if (out == nullptr) return 22;
  // Emptying the target first means every later failure leaves it empty.
  release_chunk_file(out);
  if (buffer.size() < 8 || std::memcmp(buffer.data(), "3DI3", 4) != 0) return -1;
  try {
    ChunkFile file;
    file.version = load_u32(buffer.data() + 4);
    // The buffer must be in its final vector before parsing, as payload pointers are taken from
    // it. Moving the ChunkFile afterwards hands over the same storage, so they stay valid.
    file.image = std::move(buffer);
    uint64_t consumed = 0;
    if (!parse_chunk(file.image, 8, 0, &file.root, &consumed)) return -1;
    *out = std::move(file);
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int load_chunk_bytes(const uint8_t* data, size_t length, ChunkFile* out) {
  if (data == nullptr || length == 0 || out == nullptr) return 22;
  try {
    return parse_chunk_buffer(std::vector<uint8_t>(data, data + length), out);
  } catch (const std::bad_alloc&) {
    release_chunk_file(out);
    return -1;
  }
}

int load_chunk_file(const char* path, ChunkFile* out) {
  if (path == nullptr || out == nullptr) return 22;
  release_chunk_file(out);
  // Cleared so that an old error number is not reported if fopen fails without setting one.
  errno = 0;
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) return errno != 0 ? errno : -1;

  std::vector<uint8_t> buffer;
  bool ok = false;
  if (std::fseek(stream, 0, SEEK_END) == 0) {
    const long size = std::ftell(stream);
    // ftell returns -1 on failure. An empty file passes here and is then refused by
    // parse_chunk_buffer for having fewer than 8 bytes.
    if (size >= 0 && size <= INT_MAX && std::fseek(stream, 0, SEEK_SET) == 0) {
      try {
        buffer.resize(static_cast<size_t>(size));
        ok = std::fread(buffer.data(), 1, buffer.size(), stream) == buffer.size();
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
  }
  std::fclose(stream);
  if (!ok) return -1;
  return parse_chunk_buffer(std::move(buffer), out);
}

void release_chunk_file(ChunkFile* file) {
  if (file == nullptr) return;
  file->root = ChunkNode{};
  // Swapping with an empty vector gives up the storage, whereas clear() would keep its capacity.
  std::vector<uint8_t>().swap(file->image);
  file->version = 0;
}

const ChunkNode* find_chunk(const ChunkNode* node, uint32_t tag) {
  if (node == nullptr) return nullptr;
  if (node->tag == tag) return node;
  for (const ChunkNode& child : node->children) {
    if (const ChunkNode* found = find_chunk(&child, tag)) return found;
  }
  return nullptr;
}

const ChunkNode* find_child_chunk(const ChunkNode* node, uint32_t tag) {
  if (node == nullptr) return nullptr;
  for (const ChunkNode& child : node->children) {
    if (child.tag == tag) return &child;
  }
  return nullptr;
}

// Matches are appended after whatever *out already holds. If memory runs out, it is cut back to
// its original length, so no partial result remains.
int collect_chunks(const ChunkNode* node, uint32_t tag, std::vector<const ChunkNode*>* out) {
  if (node == nullptr || out == nullptr) return 22;
  const size_t original = out->size();
  try {
    collect_into(node, tag, out);
  } catch (const std::bad_alloc&) {
    out->resize(original);
    return -1;
  }
  return 0;
}

int serialize_chunk(const ChunkDraft& root, std::vector<uint8_t>* out) {
  if (out == nullptr) return 22;
  const int64_t size = draft_payload_size(root, 0);
  if (size < 0) return -1;
  const size_t original = out->size();
  try {
    // The extra 8 bytes are the root's own header, which draft_payload_size leaves out. With all
    // the space reserved here, append_draft never has to reallocate.
    out->reserve(original + static_cast<size_t>(size) + 8);
    append_draft(root, out);
  } catch (const std::bad_alloc&) {
    out->resize(original);
    return -1;
  }
  return 0;
}

}  // namespace t3di
