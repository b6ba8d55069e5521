// A uniform grid over points in space, for finding the items near a point
// without looking at every item. Cells are cubes of one size; a point's cell
// is floor(component / size) per axis. Looking around a point visits the 27
// cells around its own cell, x offset -1, 0, 1 outermost, then y, then z,
// and in each cell its items in the order they were given.
//
// With a cell twice as wide as a search radius, every point within that
// radius (per component) of a query point lies in one of the 27 cells.
#pragma once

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

struct CellSlot {
  CellCoord cell;
  size_t number = 0;  // the cell's number + 1; 0 for an empty slot
};

struct CellGrid {
  double cell_size = 1;
  // Open-addressing table from cell to its number, and a filter of 16 bits
  // per slot, one set for each cell's hash, so that looking for an empty
  // cell rarely touches the table.
  std::vector<CellSlot> slots;
  std::vector<uint64_t> filter;
  unsigned slot_bits = 0;
  // The items of cell c are items[cell_start[c] .. cell_start[c + 1]).
  std::vector<size_t> cell_start;
  std::vector<size_t> items;
};

// Puts item i at points[i], for every i in order.
void build_cell_grid(const std::vector<Vec3>& points, double cell_size, CellGrid* grid);

// The number of the cell, or SIZE_MAX when it holds no item.
size_t find_cell(const CellGrid& grid, const CellCoord& cell);

// Calls visit(item) for every item in the 27 cells around the point's cell.
template <typename Visit>
void for_each_item_near(const CellGrid& grid, const Vec3& point, Visit&& visit) {
  const CellCoord centre = cell_of(point, grid.cell_size);
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        const size_t cell = find_cell(grid, {centre.x + dx, centre.y + dy, centre.z + dz});
        if (cell == SIZE_MAX) continue;
        for (size_t k = grid.cell_start[cell]; k < grid.cell_start[cell + 1]; ++k) visit(grid.items[k]);
      }
}

}  // namespace t3di
