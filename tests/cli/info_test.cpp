/*
 * Runs the info command on small model files and compares its exit code, standard output and
 * standard error with whole expected strings. crate_file builds one model in memory and returns
 * its file bytes; the listing test stores them as they are, and the failure test patches copies of
 * them. kVerts spells out the fullest listing, and the texts for --planes and --verbose are
 * derived from it by removing lines, so a change in the print format has to be made in kVerts and
 * kModeZero. Each bad file must give the same one-line message and print no listing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model3di/container.h"
#include "model3di/model.h"
#include "model3di/writer.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

// Two levels: the first with one counter-clockwise triangle, the second
// with one part and nothing else; one matrix.
std::vector<uint8_t> crate_file() {
  Model m;
  m.has_header = 1;
  m.name = "crate";
  m.mesh_type = 1;
  m.declared_lod_count = 2;
  m.max_radius = 2 * 65536;
  m.lods.resize(2);
  ModelLod& hi = m.lods[0];
  hi.type = "HI";
  hi.vertex_stride = 40;
  hi.strip_stride = 48;
  // The corners run counter-clockwise seen from +z: the edges' cross product, (1, 0, 0) x (0, 1,
  // 0) = (0, 0, 1), equals the normal set below. That is why the listing says ccw-vs-normal
  // 100.0%.
  for (const auto& p : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) {
    RenderVertex v;
    v.position = p;
    v.normal = {0, 0, 1};
    hi.vertices.push_back(v);
  }
  hi.indices = {0, 1, 2};
  Strip s{};
  s.index_count = 3;
  s.triangle_count = 1;
  s.vertex_count = 3;
  hi.strips = {s};
  hi.parts = {MeshPart{1, 0, -1, {}, {}, {0.5f, 0, 0}, 1}};
  ModelLod& lo = m.lods[1];
  lo.type = "LO";
  lo.threshold = 50;
  lo.vertex_stride = 40;
  lo.strip_stride = 48;
  lo.parts = {MeshPart{0, 0, -1, {}, {}, {}, 0.5f}};
  std::array<float, 16> identity{};
  identity[0] = identity[5] = identity[10] = identity[15] = 1;
  m.matrices = {identity};
  std::vector<uint8_t> bytes;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
  // compile in a function that returns bytes.
  EXPECT_EQ(write_model(m, &bytes), 0);
  return bytes;
}

const char kModeZero[] =
    "model crate  mesh_type 1  lods 2  max_radius 2.000\n"
    "lod 0  type HI  threshold 0  parts 1  strips 1  verts 3  tris 1  vflags 0x0  panm 0  ccw-vs-normal 100.0%\n"
    "    part  0 parent -1  strips 1+0  abs(model) 0.00000 0.00000 0.00000  radius 1.000\n"
    "lod 1  type LO  threshold 50  parts 1  strips 0  verts 0  tris 0  vflags 0x0  panm 0  ccw-vs-normal 0.0%\n"
    "mtrx 1  occl objects 0  lights 0\n"
    "collision  objects 0  verts 0  faces 0  volumes 0  bbox(mission) 0.00 0.00 0.00 .. 0.00 0.00 0.00\n";

// A vert line shows the model point (x, y, z) as (z, -x, y): (1, 0, 0) prints as 0 -1 0 and (0, 1,
// 0) as 0 -0 1. The -0.00000 comes from negating a zero x and is part of the expected text.
const char kVerts[] =
    "model crate  mesh_type 1  lods 2  max_radius 2.000\n"
    "lod 0  type HI  threshold 0  parts 1  strips 1  verts 3  tris 1  vflags 0x0  panm 0  ccw-vs-normal 100.0%\n"
    "    part  0 parent -1  strips 1+0  abs(model) 0.00000 0.00000 0.00000  radius 1.000\n"
    "vert lod 0 part 0 strip 0 bone 0  0.00000 -0.00000 0.00000\n"
    "vert lod 0 part 0 strip 0 bone 0  0.00000 -1.00000 0.00000\n"
    "vert lod 0 part 0 strip 0 bone 0  0.00000 -0.00000 1.00000\n"
    "    strip 0 mat 0 strip 0 idx 0+3 verts 0+3 bones[0]\n"
    "    robj 0 center 0.500 0.000 0.000 rel 0.000 0.000 0.000\n"
    "lod 1  type LO  threshold 50  parts 1  strips 0  verts 0  tris 0  vflags 0x0  panm 0  ccw-vs-normal 0.0%\n"
    "    part  0 parent -1  strips 0+0  abs(model) 0.00000 0.00000 0.00000  radius 0.500\n"
    "    robj 0 center 0.000 0.000 0.000 rel 0.000 0.000 0.000\n"
    "mtrx 1  occl objects 0  lights 0\n"
    "    mtrx 0  1.000 0.000 0.000 0.000 | 0.000 1.000 0.000 0.000 | 0.000 0.000 1.000 0.000 | "
    "0.000 0.000 0.000 1.000\n"
    "collision  objects 0  verts 0  faces 0  volumes 0  bbox(mission) 0.00 0.00 0.00 .. 0.00 0.00 0.00\n";

// Lines of kVerts that a mode leaves out.
std::string without(std::string text, const std::vector<std::string>& prefixes) {
  std::string kept;
  size_t at = 0;
  while (at < text.size()) {
    // The text must end with a newline, as kVerts does, since each step moves to just past the
    // next one.
    const size_t end = text.find('\n', at) + 1;
    const std::string line = text.substr(at, end - at);
    bool drop = false;
    // rfind from position 0 tests the start of the line alone. The four spaces in a prefix matter:
    // with them the matrix rows go and the summary line "mtrx 1" stays.
    for (const std::string& p : prefixes) drop = drop || line.rfind(p, 0) == 0;
    if (!drop) kept += line;
    at = end;
  }
  return kept;
}

TEST(InfoCommand, PrintsTheListingInEachMode) {
  ScratchDir dir;
  write_bytes(dir.file("crate.3di"), crate_file());
  const std::string planes = without(kVerts, {"vert "});
  // What is left differs from kModeZero by one line, the part of lod 1.
  const std::string verbose = without(planes, {"    strip ", "    robj ", "    mtrx "});
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"info", "crate.3di"}, kModeZero},
      {{"info", "crate.3di", "--verbose"}, verbose},
      {{"info", "crate.3di", "--planes"}, planes},
      {{"info", "crate.3di", "--verts"}, kVerts},
  };
  for (const auto& c : cases) {
    const ToolResult r = run_tool(c.args, dir.path);
    EXPECT_EQ(r.exit_code, 0) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
  }
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"crate.3di"});
}

TEST(InfoCommand, UnreadableFilesFailWithTheirPath) {
  ScratchDir dir;
  const ToolResult missing = run_tool({"info", "no such.3di", "--verts"}, dir.path);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "tessarin-3di: cannot read no such.3di\n");

  // Files that break one reading rule each, made from a good file.
  const std::vector<uint8_t> good = crate_file();
  ChunkFile parsed;
  ASSERT_EQ(load_chunk_bytes(good.data(), good.size(), &parsed), 0);
  // A node's offset is that of its tag, and its payload starts 8 bytes on. The tag must exist in
  // the file, as the found pointer is used at once.
  auto payload_at = [&](const char(&tag)[5]) { return find_chunk(&parsed.root, chunk_tag(tag))->offset + 8; };
  // Takes the bytes by value, so good stays intact for the next case, and stores the word lowest
  // byte first.
  auto patch = [](std::vector<uint8_t> bytes, size_t at, uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(word >> (8 * i));
    return bytes;
  };
  std::vector<const ChunkNode*> levels;
  ASSERT_EQ(collect_chunks(&parsed.root, chunk_tag("RLOD"), &levels), 0);
  // levels[0] and levels[1] are read below, so any other count has to stop the test here.
  ASSERT_EQ(levels.size(), 2u);
  // Both RLOD tags are overwritten, one call inside the other, so no level is left while all other
  // bytes keep their values.
  const std::vector<uint8_t> no_level =
      patch(patch(good, levels[0]->offset, chunk_tag("XLOD")), levels[1]->offset, chunk_tag("XLOD"));
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"magic", patch(good, 0, chunk_tag("3DI4"))},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"no level", no_level},
      {"vertex stride", patch(good, payload_at("VERT") + 4, 56)},
      {"panm stride", patch(good, payload_at("PANM") + 4, 64)},
      {"register table size", patch(good, payload_at("CTRL"), 1)},
      {"bullet face table size", patch(good, payload_at("CFAC"), 1)},
      {"collision vertex table size", patch(good, payload_at("CVRT"), 1)},
  };
  for (const auto& c : cases) {
    write_bytes(dir.file("bad.3di"), c.bytes);
    const ToolResult r = run_tool({"info", "bad.3di"}, dir.path);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "tessarin-3di: cannot read bad.3di\n") << c.what;
  }
}

}  // namespace
}  // namespace t3di::test
