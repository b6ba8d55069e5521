// The .bad reader, the anim info report of what it read in each mode, and
// the writer: a clip it lays out must read back and lay out the same again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim/anim_info.h"
#include "anim/clip.h"
#include "anim/clip_set.h"
#include "fuzz_support.h"

using namespace t3di;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadedClip loaded;
  loaded.name = "fuzz";
  loaded.path = "fuzz.bad";
  if (parse_clip(data, size, loaded.clip) != 0) return 0;
  for (int mode = 0; mode <= 2; ++mode) print_clip(loaded, mode);

  std::vector<uint8_t> bytes;
  if (serialize_clip(loaded.clip, bytes) == 0) {
    Clip again;
    fuzz::require(parse_clip(bytes.data(), bytes.size(), again) == 0, "a written clip reads back");
    std::vector<uint8_t> second;
    fuzz::require(serialize_clip(again, second) == 0 && second == bytes, "a clip read back writes the same bytes");
    free_clip(again);
  }
  free_clip(loaded.clip);
  return 0;
}
