/*
 * Builds and searches the column hash table of the grid. Building sorts the items so that each
 * cell and each column is one contiguous run, then enters every column by linear probing and sets
 * its filter bit. find_column repeats the same hash and probe sequence, so both sides must keep
 * using spread, slot_of and filter_bit alike.
 */
#include "compare/cell_grid.h"

#include <cmath>
#include <numeric>
#include <tuple>

namespace t3di {
namespace {

constexpr unsigned kFilterBitsPerSlot = 4;  // 2^4 filter bits per slot

int64_t cell_index(double component, double cell_size) {
  double q = component / cell_size;
  // NaN passes both clamps below and cannot be converted to an integer. Its substitute lies far
  // outside the clamped range, so such a point is never next to a finite one.
  if (std::isnan(q)) return -(int64_t{1} << 62);
  if (q < -1e15) q = -1e15;
  if (q > 1e15) q = 1e15;
  // Rounding down, not toward zero, keeps cells equally wide: -0.5 goes to cell -1 and 0.5 to cell
  // 0.
  return static_cast<int64_t>(std::floor(q));
}

// Fibonacci spreading of a column's hash (its cell hash at z = 0).
uint64_t spread(int64_t x, int64_t y) { return cell_hash({x, y, 0}) * 0x9E3779B97F4A7C15ull; }

// Takes the top slot_bits bits, which needs slot_bits to be at least 1, as a shift by 64 is
// undefined.
size_t slot_of(const CellGrid& grid, uint64_t spread_hash) {
  return static_cast<size_t>(spread_hash >> (64 - grid.slot_bits));
}

// Takes four bits more than slot_of, so slot 5 owns filter bits 80 to 95.
size_t filter_bit(const CellGrid& grid, uint64_t spread_hash) {
  return static_cast<size_t>(spread_hash >> (64 - grid.slot_bits - kFilterBitsPerSlot));
}

bool is_empty(const GridColumn& slot) { return slot.cell_begin == slot.cell_end; }

}  // namespace

CellCoord cell_of(const Vec3& point, double cell_size) {
  return {cell_index(point[0], cell_size), cell_index(point[1], cell_size), cell_index(point[2], cell_size)};
}

uint64_t cell_hash(const CellCoord& cell) {
  return (static_cast<uint64_t>(cell.x) * 73856093u) ^ (static_cast<uint64_t>(cell.y) * 19349663u) ^
         (static_cast<uint64_t>(cell.z) * 83492791u);
}

const GridColumn* find_column(const CellGrid& grid, int64_t x, int64_t y) {
  // A grid that was never built has no filter words to read.
  if (grid.slots.empty()) return nullptr;
  const uint64_t h = spread(x, y);
  const size_t bit = filter_bit(grid, h);
  // A clear bit proves the column absent; a set bit may belong to another column, so the table
  // decides.
  if ((grid.filter[bit / 64] >> (bit % 64) & 1) == 0) return nullptr;
  const size_t mask = grid.slots.size() - 1;
  // Ends because the table always keeps an empty slot.
  for (size_t slot = slot_of(grid, h);; slot = (slot + 1) & mask) {
    const GridColumn& column = grid.slots[slot];
    if (is_empty(column)) return nullptr;
    if (column.x == x && column.y == y) return &column;
  }
}

void build_cell_grid(const std::vector<Vec3>& points, double cell_size, CellGrid* grid) {
  *grid = CellGrid{};
  grid->cell_size = cell_size;
  std::vector<CellCoord> coords(points.size());
  for (size_t i = 0; i < points.size(); ++i) coords[i] = cell_of(points[i], cell_size);

  // Items by column, then z, then the order they were given.
  grid->items.resize(points.size());
  std::iota(grid->items.begin(), grid->items.end(), size_t{0});
  // The index as last key keeps the given order within a cell.
  std::sort(grid->items.begin(), grid->items.end(), [&coords](size_t a, size_t b) {
    return std::tie(coords[a].x, coords[a].y, coords[a].z, a) < std::tie(coords[b].x, coords[b].y, coords[b].z, b);
  });

  // At least two slots per point: 5 points give 16 slots and 4 filter words.
  grid->slot_bits = 1;
  while ((size_t{1} << grid->slot_bits) < 2 * points.size()) ++grid->slot_bits;
  const size_t slot_count = size_t{1} << grid->slot_bits;
  grid->slots.assign(slot_count, GridColumn{});
  grid->filter.assign(((slot_count << kFilterBitsPerSlot) + 63) / 64, 0);
  const size_t mask = slot_count - 1;

  for (size_t k = 0; k < grid->items.size();) {
    const CellCoord& first = coords[grid->items[k]];
    GridColumn column{first.x, first.y, grid->cells.size(), 0};
    while (k < grid->items.size() && coords[grid->items[k]].x == first.x && coords[grid->items[k]].y == first.y) {
      // Starts empty at k and grows over the items that share its z.
      GridCell cell{coords[grid->items[k]].z, k, k};
      while (cell.item_end < grid->items.size() && coords[grid->items[cell.item_end]].x == first.x &&
             coords[grid->items[cell.item_end]].y == first.y && coords[grid->items[cell.item_end]].z == cell.z)
        ++cell.item_end;
      k = cell.item_end;
      grid->cells.push_back(cell);
    }
    column.cell_end = grid->cells.size();
    const uint64_t h = spread(column.x, column.y);
    const size_t bit = filter_bit(*grid, h);
    grid->filter[bit / 64] |= uint64_t{1} << (bit % 64);
    size_t slot = slot_of(*grid, h);
    while (!is_empty(grid->slots[slot])) slot = (slot + 1) & mask;
    grid->slots[slot] = column;
  }
}

}  // namespace t3di
