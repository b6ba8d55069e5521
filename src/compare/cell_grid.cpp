#include "compare/cell_grid.h"

#include <cmath>

namespace t3di {
namespace {

int64_t cell_index(double component, double cell_size) {
  double q = component / cell_size;
  if (std::isnan(q)) return -(int64_t{1} << 62);
  if (q < -1e15) q = -1e15;
  if (q > 1e15) q = 1e15;
  return static_cast<int64_t>(std::floor(q));
}

bool same_cell(const CellCoord& a, const CellCoord& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

constexpr unsigned kFilterBitsPerSlot = 4;  // 2^4 filter bits per slot

// Fibonacci spreading of the cell hash over the table's slots.
uint64_t spread(const CellCoord& cell) { return cell_hash(cell) * 0x9E3779B97F4A7C15ull; }

size_t slot_of(const CellGrid& grid, uint64_t spread_hash) {
  return static_cast<size_t>(spread_hash >> (64 - grid.slot_bits));
}

size_t filter_bit(const CellGrid& grid, uint64_t spread_hash) {
  return static_cast<size_t>(spread_hash >> (64 - grid.slot_bits - kFilterBitsPerSlot));
}

}  // namespace

CellCoord cell_of(const Vec3& point, double cell_size) {
  return {cell_index(point[0], cell_size), cell_index(point[1], cell_size), cell_index(point[2], cell_size)};
}

uint64_t cell_hash(const CellCoord& cell) {
  return (static_cast<uint64_t>(cell.x) * 73856093u) ^ (static_cast<uint64_t>(cell.y) * 19349663u) ^
         (static_cast<uint64_t>(cell.z) * 83492791u);
}

size_t find_cell(const CellGrid& grid, const CellCoord& cell) {
  if (grid.slots.empty()) return SIZE_MAX;
  const uint64_t h = spread(cell);
  const size_t bit = filter_bit(grid, h);
  if ((grid.filter[bit / 64] >> (bit % 64) & 1) == 0) return SIZE_MAX;
  size_t slot = slot_of(grid, h);
  const size_t mask = grid.slots.size() - 1;
  for (;; slot = (slot + 1) & mask) {
    const CellSlot& s = grid.slots[slot];
    if (s.number == 0) return SIZE_MAX;
    if (same_cell(s.cell, cell)) return s.number - 1;
  }
}

void build_cell_grid(const std::vector<Vec3>& points, double cell_size, CellGrid* grid) {
  *grid = CellGrid{};
  grid->cell_size = cell_size;
  // At most half the slots are used, so probing stays short.
  grid->slot_bits = 1;
  while ((size_t{1} << grid->slot_bits) < 2 * points.size()) ++grid->slot_bits;
  const size_t slot_count = size_t{1} << grid->slot_bits;
  grid->slots.assign(slot_count, CellSlot{});
  grid->filter.assign(((slot_count << kFilterBitsPerSlot) + 63) / 64, 0);

  // Number the cells in order of first use and count their items.
  std::vector<size_t> item_cell(points.size());
  std::vector<size_t> cell_items;
  const size_t mask = slot_count - 1;
  for (size_t i = 0; i < points.size(); ++i) {
    const CellCoord cell = cell_of(points[i], cell_size);
    const uint64_t h = spread(cell);
    const size_t bit = filter_bit(*grid, h);
    grid->filter[bit / 64] |= uint64_t{1} << (bit % 64);
    size_t slot = slot_of(*grid, h);
    while (grid->slots[slot].number != 0 && !same_cell(grid->slots[slot].cell, cell)) slot = (slot + 1) & mask;
    if (grid->slots[slot].number == 0) {
      grid->slots[slot].cell = cell;
      cell_items.push_back(0);
      grid->slots[slot].number = cell_items.size();
    }
    item_cell[i] = grid->slots[slot].number - 1;
    ++cell_items[item_cell[i]];
  }

  // Lay the items out cell by cell, each cell's items in item order.
  grid->cell_start.assign(cell_items.size() + 1, 0);
  for (size_t c = 0; c < cell_items.size(); ++c) grid->cell_start[c + 1] = grid->cell_start[c] + cell_items[c];
  std::vector<size_t> fill(grid->cell_start.begin(), grid->cell_start.end() - 1);
  grid->items.resize(points.size());
  for (size_t i = 0; i < points.size(); ++i) grid->items[fill[item_cell[i]]++] = i;
}

}  // namespace t3di
