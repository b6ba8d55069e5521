// A uniform grid over points in space, for finding the items near a point
// without looking at every item. Cells are cubes of one size; a point's cell
// is floor(component / size) per axis. Looking around a point visits the 27
// cells around its own cell, x offset -1, 0, 1 outermost, then y, then z,
// and in each cell its items in the order they were given.
//
// With a cell twice as wide as a search radius, every point within that
// radius (per component) of a query point lies in one of the 27 cells.
//
// The occupied cells are kept column by column: a hash table keyed by a
// cell's x and y finds the column, whose cells lie in ascending z, so the
// three cells of one column are found with one lookup.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compare/compare_report.h"

namespace t3di {

struct CellCoord {
  int64_t x = 0;
  int64_t y = 0;
  int64_t z = 0;
};

// The cell of a point: per axis floor(component / cell_size) with the
// quotient clamped to [-1e15, 1e15]; a NaN quotient gives -2^62.
CellCoord cell_of(const Vec3& point, double cell_size);

// x * 73856093 XOR y * 19349663 XOR z * 83492791, in wrapping 64-bit arithmetic.
uint64_t cell_hash(const CellCoord& cell);

struct GridCell {
  int64_t z = 0;
  size_t item_begin = 0;  // the cell's items are items[item_begin .. item_end)
  size_t item_end = 0;
};

struct GridColumn {
  int64_t x = 0;
  int64_t y = 0;
  size_t cell_begin = 0;  // the column's cells, ascending z; empty slot when equal to cell_end
  size_t cell_end = 0;
};

struct CellGrid {
  double cell_size = 1;
  std::vector<size_t> items;
  std::vector<GridCell> cells;
  // Open-addressing table of columns, and a filter of 16 bits per slot, one
  // set for each column's hash, so that looking for an empty column rarely
  // touches the table.
  std::vector<GridColumn> slots;
  std::vector<uint64_t> filter;
  unsigned slot_bits = 0;
};

// Puts item i at points[i], for every i in order.
void build_cell_grid(const std::vector<Vec3>& points, double cell_size, CellGrid* grid);

// The column of cells at (x, y), or nullptr when no item lies in it.
const GridColumn* find_column(const CellGrid& grid, int64_t x, int64_t y);

// Calls visit(item) for every item in the 27 cells around the point's cell.
template <typename Visit>
void for_each_item_near(const CellGrid& grid, const Vec3& point, Visit&& visit) {
  const CellCoord centre = cell_of(point, grid.cell_size);
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy) {
      const GridColumn* column = find_column(grid, centre.x + dx, centre.y + dy);
      if (column == nullptr) continue;
      const auto first = grid.cells.begin() + static_cast<std::ptrdiff_t>(column->cell_begin);
      const auto last = grid.cells.begin() + static_cast<std::ptrdiff_t>(column->cell_end);
      auto cell = std::lower_bound(first, last, centre.z - 1,
                                   [](const GridCell& c, int64_t z) { return c.z < z; });
      for (; cell != last && cell->z <= centre.z + 1; ++cell)
        for (size_t k = cell->item_begin; k < cell->item_end; ++k) visit(grid.items[k]);
    }
}

}  // namespace t3di
