// The t3a parser with what anim build does after it: the set checks, then,
// for a set that passed them, every clip encoded against the table's rig
// (and alone, as a .bad output would be) and the table text. An encoded clip
// must read back.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "anim/anim_build.h"
#include "anim/clip.h"
#include "anim/clip_set_text.h"
#include "anim/table.h"
#include "fuzz_support.h"

using namespace t3di;

namespace {

void encode_and_read_back(const SourceClip& source, const SourceClip* rig) {
  std::vector<uint8_t> bytes;
  std::string message;
  if (!encode_clip(source, rig, bytes, message)) return;
  Clip clip;
  fuzz::require(parse_clip(bytes.data(), bytes.size(), clip) == 0, "an encoded clip reads back");
  free_clip(clip);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Diagnostics diagnostics;
  diagnostics.file_name = "fuzz.t3a";
  const SourceSet set = parse_clip_set_text(in, diagnostics);
  if (!diagnostics.messages.empty()) return 0;
  check_clip_set(set, diagnostics);
  if (!diagnostics.messages.empty()) return 0;

  const SourceClip* rig = find_rig_clip(set);
  for (const SourceClip& clip : set.clips) {
    encode_and_read_back(clip, rig);
    if (rig != nullptr) encode_and_read_back(clip, nullptr);
  }
  std::string table;
  std::string message;
  encode_table(set.rows, table, message);
  return 0;
}
