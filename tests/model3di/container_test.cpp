#include "model3di/container.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "support/byte_builder.h"
#include "support/model_bytes.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

int parse(const Bytes& bytes, ChunkFile* file) {
  return load_chunk_bytes(bytes.data(), bytes.size(), file);
}

TEST(Container, RejectsShortFilesAndWrongMagic) {
  ChunkFile file;
  const Bytes good = model_file(leaf_chunk("LEAF", {}));
  EXPECT_EQ(parse(good, &file), 0);

  Bytes wrong_magic = good;
  wrong_magic[3] = '2';
  EXPECT_EQ(parse(wrong_magic, &file), -1);
  EXPECT_EQ(parse(Bytes(good.begin(), good.begin() + 7), &file), -1);
  // "3DI3" and a version leave no room for a root chunk header.
  EXPECT_EQ(parse(Bytes(good.begin(), good.begin() + 8), &file), -1);
  EXPECT_EQ(parse(Bytes(good.begin(), good.begin() + 15), &file), -1);
  EXPECT_TRUE(file.image.empty());
  EXPECT_TRUE(file.root.children.empty());
}

TEST(Container, MissingArgumentsGive22) {
  ChunkFile file;
  const Bytes good = model_file(leaf_chunk("LEAF", {}));
  EXPECT_EQ(load_chunk_bytes(nullptr, 4, &file), 22);
  EXPECT_EQ(load_chunk_bytes(good.data(), 0, &file), 22);
  EXPECT_EQ(load_chunk_bytes(good.data(), good.size(), nullptr), 22);
  EXPECT_EQ(load_chunk_file(nullptr, &file), 22);
  EXPECT_EQ(load_chunk_file("x", nullptr), 22);
}

TEST(Container, ReadsVersionTagSizeAndPayloadView) {
  const Bytes payload = {1, 2, 3, 4, 5};
  Bytes bytes = model_file(leaf_chunk("LEAF", payload), 0xDEADBEEF);
  bytes.push_back(0xAA);  // bytes after the root chunk are ignored
  ChunkFile file;
  ASSERT_EQ(parse(bytes, &file), 0);
  EXPECT_EQ(file.version, 0xDEADBEEFu);
  EXPECT_EQ(file.root.tag, chunk_tag("LEAF"));
  EXPECT_EQ(file.root.tag & 0xFF, static_cast<uint32_t>('L'));
  EXPECT_FALSE(file.root.is_container);
  EXPECT_EQ(file.root.size, 5u);
  EXPECT_EQ(file.root.offset, 8u);
  ASSERT_EQ(file.root.payload_size, 5u);
  EXPECT_EQ(file.root.payload, file.image.data() + 16);
  EXPECT_EQ(Bytes(file.root.payload, file.root.payload + 5), payload);
}

TEST(Container, SizeWordRules) {
  ChunkFile file;
  // Claims one byte more than the file holds.
  Bytes bytes = model_file(leaf_chunk("LEAF", {1, 2, 3}));
  bytes.pop_back();
  EXPECT_EQ(parse(bytes, &file), -1);

  // Bits 24..30 do not change the size; bit 31 marks a container.
  Bytes flagged = model_file(leaf_chunk("LEAF", {1, 2, 3}));
  flagged[15] = 0x7F;
  ASSERT_EQ(parse(flagged, &file), 0);
  EXPECT_EQ(file.root.size, 3u);
  EXPECT_FALSE(file.root.is_container);

  // An empty container parses with no children.
  ASSERT_EQ(parse(model_file(container_chunk("ROOT", {})), &file), 0);
  EXPECT_TRUE(file.root.is_container);
  EXPECT_TRUE(file.root.children.empty());
  EXPECT_EQ(file.root.payload, nullptr);
}

TEST(Container, ChildrenMustFillTheContainerExactly) {
  ChunkFile file;
  const Bytes a = leaf_chunk("AAAA", {1});
  const Bytes b = leaf_chunk("BBBB", {2, 3});
  ASSERT_EQ(parse(model_file(container_chunk("ROOT", {a, b})), &file), 0);
  ASSERT_EQ(file.root.children.size(), 2u);
  EXPECT_EQ(file.root.children[1].offset, 8u + 8 + a.size());
  EXPECT_EQ(file.root.children[1].payload[1], 3);

  // The container states one byte less than its children take: the last
  // child runs past the container's end but not past the file's end.
  Bytes short_parent = model_file(container_chunk("ROOT", {a, b}));
  short_parent.push_back(0);
  short_parent[12] -= 1;
  EXPECT_EQ(parse(short_parent, &file), -1);

  // Trailing bytes inside a container that cannot hold a chunk header.
  Bytes trailing = model_file(container_chunk("ROOT", {a, Bytes{0, 0, 0}}));
  EXPECT_EQ(parse(trailing, &file), -1);
}

// ROOT { OUTR { SKIN { SKIN } }, SKIN }: pre-order gives the nested ones first.
Bytes nested_tree() {
  const Bytes inner = leaf_chunk("SKIN", {1});
  const Bytes outer = container_chunk("OUTR", {container_chunk("SKIN", {inner})});
  return model_file(container_chunk("ROOT", {outer, leaf_chunk("SKIN", {2})}));
}

TEST(Container, FindFirstAndCollectAllArePreOrder) {
  ChunkFile file;
  ASSERT_EQ(parse(nested_tree(), &file), 0);
  const ChunkNode* first = find_chunk(&file.root, chunk_tag("SKIN"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->offset, 24u);  // inside OUTR, not the top-level one
  EXPECT_TRUE(first->is_container);
  EXPECT_EQ(find_chunk(&file.root, chunk_tag("ROOT")), &file.root);
  EXPECT_EQ(find_chunk(&file.root, chunk_tag("NONE")), nullptr);
  EXPECT_EQ(find_child_chunk(&file.root, chunk_tag("SKIN")), &file.root.children[1]);

  std::vector<const ChunkNode*> all;
  ASSERT_EQ(collect_chunks(&file.root, chunk_tag("SKIN"), &all), 0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], first);
  EXPECT_EQ(all[1], &first->children[0]);
  EXPECT_EQ(all[2], &file.root.children[1]);
}

TEST(Container, DeepNestingFailsWithoutExhaustingTheStack) {
  // A chain of containers far deeper than any real file, each 8 bytes more.
  auto chain = [](size_t depth) {
    ByteBuilder b;
    b.text("3DI3").u32(0);
    for (size_t i = 0; i < depth; ++i) b.text("NEST").u32(static_cast<uint32_t>(8 * (depth - 1 - i)) | 0x80000000u);
    return b.bytes;
  };
  ChunkFile file;
  EXPECT_EQ(parse(chain(200000), &file), -1);
  ASSERT_EQ(parse(chain(100), &file), 0);
  EXPECT_EQ(file.root.children.size(), 1u);
}

TEST(Container, ReleaseEmptiesAndIsSafeTwice) {
  ChunkFile file;
  release_chunk_file(&file);
  ASSERT_EQ(parse(nested_tree(), &file), 0);
  release_chunk_file(&file);
  release_chunk_file(&file);
  EXPECT_TRUE(file.image.empty());
  EXPECT_TRUE(file.root.children.empty());
  EXPECT_EQ(file.version, 0u);
}

TEST(Container, LoadsFromAPath) {
  ScratchDir dir;
  const Bytes bytes = nested_tree();
  write_bytes(dir.file("m.3di"), bytes);
  ChunkFile file;
  ASSERT_EQ(load_chunk_file(dir.file("m.3di").c_str(), &file), 0);
  EXPECT_EQ(file.image, bytes);
  EXPECT_EQ(file.root.children.size(), 2u);
  // A missing file gives the system's error number.
  EXPECT_EQ(load_chunk_file(dir.file("none.3di").c_str(), &file), ENOENT);
  write_bytes(dir.file("short.3di"), Bytes{'3', 'D', 'I'});
  EXPECT_EQ(load_chunk_file(dir.file("short.3di").c_str(), &file), -1);
}

TEST(Container, SerializeWritesHeadersAndSizes) {
  ChunkDraft root{chunk_tag("ROOT"), true, {}, {}};
  root.children.push_back({chunk_tag("LEAF"), false, {7, 8, 9}, {}});
  root.children.push_back({chunk_tag("EMPT"), true, {}, {}});
  Bytes out = {0xEE};  // appends after what is there
  ASSERT_EQ(serialize_chunk(root, &out), 0);
  ByteBuilder expected;
  expected.u8(0xEE).text("ROOT").u32(19 | 0x80000000u);
  expected.text("LEAF").u32(3).u8(7).u8(8).u8(9);
  expected.text("EMPT").u32(0x80000000u);
  EXPECT_EQ(out, expected.bytes);

  // A container with children gets the flag even when not marked.
  ChunkDraft unmarked{chunk_tag("ROOT"), false, {}, {{chunk_tag("LEAF"), false, {}, {}}}};
  out.clear();
  ASSERT_EQ(serialize_chunk(unmarked, &out), 0);
  EXPECT_EQ(out[7], 0x80);
}

TEST(Container, SerializeRefusesPayloadsAboveTheSizeField) {
  std::vector<uint8_t> out;
  ChunkDraft leaf{chunk_tag("BIGL"), false, Bytes(0xFFFFFF, 0), {}};
  ASSERT_EQ(serialize_chunk(leaf, &out), 0);
  EXPECT_EQ(out.size(), 0xFFFFFFu + 8);
  out.clear();
  leaf.payload.push_back(0);
  EXPECT_EQ(serialize_chunk(leaf, &out), -1);
  EXPECT_TRUE(out.empty());
  // Children that fit alone overflow their parent with their headers.
  leaf.payload.resize(0xFFFFFF - 8);
  ChunkDraft parent{chunk_tag("ROOT"), true, {}, {}};
  parent.children.push_back(std::move(leaf));
  EXPECT_EQ(serialize_chunk(parent, &out), 0);
  out.clear();
  parent.children.push_back({chunk_tag("EMPT"), false, {}, {}});
  EXPECT_EQ(serialize_chunk(parent, &out), -1);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace t3di::test
