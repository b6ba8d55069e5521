// Runs of shared tables. Occlusion records own consecutive runs of the
// occlusion vertex, plane and face tables; collision sections own runs of
// the collision vertices, faces and volumes, and volumes own runs of the
// volume planes. Each table is walked with one cursor that continues from
// owner to owner. A run is as long as its owner's count says but ends early
// at the end of the table, and a count of 0 or less gives an empty run, so
// whatever counts a model states every read stays inside its table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace t3di {

struct TableRun {
  size_t begin = 0;
  size_t end = 0;
  size_t size() const { return end - begin; }
};

// The next run of a table of `table_size` elements, `count` long; moves the
// cursor past it.
inline TableRun take_run(size_t& cursor, size_t table_size, int64_t count) {
  TableRun run{cursor, cursor};
  if (count > 0 && cursor < table_size) {
    run.end = static_cast<size_t>(std::min<uint64_t>(table_size, uint64_t{cursor} + static_cast<uint64_t>(count)));
  }
  cursor = run.end;
  return run;
}

}  // namespace t3di
