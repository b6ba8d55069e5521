// The uniform grid behind candidate search.
#include <gtest/gtest.h>

#include <cmath>

#include "compare/cell_grid.h"

namespace t3di::test {
namespace {

TEST(CellGrid, CellsOfPoints) {
  // Coordinates round down, not towards zero, so -0.5 falls in cell -1; 1e20 is clamped to 1e15.
  const CellCoord c = cell_of({-0.5, 2.5, 1e20}, 1.0);
  EXPECT_EQ(c.x, -1);
  EXPECT_EQ(c.y, 2);
  EXPECT_EQ(c.z, 1000000000000000);
  // NaN gets -2^62, beyond the clamp at 1e15 either way, so it shares no cell with clamped points.
  EXPECT_EQ(cell_of({NAN, 0, -INFINITY}, 1.0).x, -(int64_t{1} << 62));
  EXPECT_EQ(cell_of({NAN, 0, -INFINITY}, 1.0).z, -1000000000000000);
  // Each coordinate is multiplied by its own constant and the products are XORed; negative ones
  // wrap modulo 2^64.
  EXPECT_EQ(cell_hash({1, 1, 1}), uint64_t{73856093} ^ 19349663 ^ 83492791);
  EXPECT_EQ(cell_hash({-1, 0, 0}), uint64_t{0} - 73856093);
}

TEST(CellGrid, VisitsTheTwentySevenCellsInOffsetOrder) {
  // Item numbers name their cells; the last three lie two cells away.
  const std::vector<Vec3> points = {
      {0.5, 0.5, 1.5},   // 0: cell (0 0 1)
      {1.5, 0.5, 0.5},   // 1: (1 0 0)
      {0.5, 0.5, -0.5},  // 2: (0 0 -1)
      {-0.5, 1.5, 0.5},  // 3: (-1 1 0)
      {0.5, 0.5, 0.5},   // 4: (0 0 0)
      {0.5, 0.5, 1.2},   // 5: (0 0 1), after 0 in its cell
      {0.5, 0.5, 2.5},   // 6: (0 0 2)
      {2.5, 0.5, 0.5},   // 7: (2 0 0)
      {0.5, -1.5, 0.5},  // 8: (0 -2 0)
  };
  CellGrid grid;
  build_cell_grid(points, 1.0, &grid);
  std::vector<size_t> seen;
  // From cell (0 0 0), x offsets vary slowest and z fastest: (-1 1 0) gives 3, (0 0 -1) gives 2,
  // then 4, then 0 and 5, then 1.
  for_each_item_near(grid, {0.25, 0.75, 0.5}, [&seen](size_t item) { seen.push_back(item); });
  EXPECT_EQ(seen, (std::vector<size_t>{3, 2, 4, 0, 5, 1}));
  seen.clear();
  for_each_item_near(grid, {50, 50, 50}, [&seen](size_t item) { seen.push_back(item); });
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace t3di::test
