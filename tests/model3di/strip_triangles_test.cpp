/*
 * Checks how strip_triangles turns one strip of a level into triangles whose corners count from
 * the start of the strip's vertex window. Primitive 0 takes indices in threes and primitive 5
 * slides along them one at a time. The helpers build a level and a strip from bare numbers, and
 * the tests compare the triangles that come out. A strip that reaches outside its level gives -1
 * and an empty result.
 */
#include <gtest/gtest.h>

#include "model3di/model.h"

namespace t3di::test {
namespace {

// Only the number of vertices matters to these tests, so their contents stay at the defaults.
ModelLod lod_with(size_t vertex_count, std::vector<uint16_t> indices) {
  ModelLod lod;
  lod.vertices.resize(vertex_count);
  lod.indices = std::move(indices);
  return lod;
}

Strip strip(uint32_t primitive, uint32_t index_start, uint16_t index_count, uint32_t vertex_start,
            uint32_t vertex_count) {
  Strip s;
  s.primitive = primitive;
  s.index_start = index_start;
  s.index_count = index_count;
  s.vertex_start = vertex_start;
  s.vertex_count = vertex_count;
  return s;
}

using Triangles = std::vector<StripTriangle>;

TEST(StripTriangles, ListTakesWholeTriplesAndSkipsDegenerates) {
  const ModelLod lod = lod_with(8, {9, 0, 1, 2, 3, 3, 4, 5, 6, 7});
  Triangles out;
  // Seven indices from position 1: two triangles, the seventh index ignored.
  ASSERT_EQ(strip_triangles(lod, strip(0, 1, 7, 0, 8), &out), 0);
  EXPECT_EQ(out, (Triangles{{0, 1, 2}}));  // (3, 3, 4) is degenerate
  ASSERT_EQ(strip_triangles(lod, strip(0, 4, 6, 0, 8), &out), 0);
  EXPECT_EQ(out, (Triangles{{5, 6, 7}}));
}

TEST(StripTriangles, StripSwapsOddTriangles) {
  const ModelLod lod = lod_with(5, {0, 1, 2, 3, 4});
  Triangles out;
  ASSERT_EQ(strip_triangles(lod, strip(5, 0, 5, 0, 5), &out), 0);
  // Sliding over 0..4 gives (0, 1, 2), (1, 2, 3) and (2, 3, 4); the middle one swaps its last two
  // corners so that all three keep the same winding.
  EXPECT_EQ(out, (Triangles{{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}));
}

TEST(StripTriangles, AbsoluteOrRelativeIndices) {
  std::vector<uint16_t> absolute, relative, mixed;
  for (uint16_t i = 0; i < 10; ++i) {
    absolute.push_back(10 + i);
    relative.push_back(i);
    mixed.push_back(5 + i);
  }
  Triangles out;
  // Window 10..19 of a pool of 20.
  ASSERT_EQ(strip_triangles(lod_with(20, absolute), strip(0, 0, 9, 10, 10), &out), 0);
  // Absolute indices lose the window start, 10 becoming 0, so both forms give the same triangles.
  EXPECT_EQ(out, (Triangles{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
  ASSERT_EQ(strip_triangles(lod_with(20, relative), strip(0, 0, 9, 10, 10), &out), 0);
  EXPECT_EQ(out, (Triangles{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
  // 5..14: lo is below the window, so relative, and 14 escapes the window.
  EXPECT_EQ(strip_triangles(lod_with(20, mixed), strip(0, 0, 10, 10, 10), &out), -1);
  EXPECT_TRUE(out.empty());
}

TEST(StripTriangles, RangesOutsideTheLevelFail) {
  const ModelLod lod = lod_with(4, {0, 1, 2, 1, 2, 3});
  Triangles out;
  // This strip is valid, so the failures below come from the one or two values each case changes.
  ASSERT_EQ(strip_triangles(lod, strip(0, 0, 6, 0, 4), &out), 0);
  EXPECT_EQ(out.size(), 2u);
  const Strip failing[] = {
      strip(0, 0, 0, 0, 4),           // no indices
      strip(0, 0, 6, 0, 0),           // empty window
      strip(0, 0, 6, 0, 0x80000000),  // negative window size
      strip(0, 0x80000000, 3, 0, 4),  // negative index start
      strip(0, 0, 3, 0xFFFFFFFF, 4),  // negative vertex start
      strip(0, 4, 3, 0, 4),           // indices past the list
      strip(0, 0, 6, 1, 4),           // window past the pool
  };
  for (const Strip& s : failing) {
    // A leftover triangle shows that a failed call clears the output and does not merely leave it
    // alone.
    out = {{9, 9, 9}};
    EXPECT_EQ(strip_triangles(lod, s, &out), -1);
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(strip_triangles(lod_with(0, {0, 1, 2}), strip(0, 0, 3, 0, 1), &out), -1);
  EXPECT_EQ(strip_triangles(lod_with(3, {}), strip(0, 0, 3, 0, 3), &out), -1);
}

}  // namespace
}  // namespace t3di::test
