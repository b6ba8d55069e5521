// Times `anim build` of a t3a set of 100 clips of 60 bones x 200 frames with
// translations and events, then `anim scene` of the table it wrote, then
// `anim build` of that text again. Prints the timings to standard error.
//
//   anim_text_bench [work folder]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "stopwatch.h"
#include "anim/anim_commands.h"

namespace {

using t3di::bench::Stopwatch;
using t3di::bench::seconds_since;

// The formatted text must stay under 160 characters: snprintf returns the full length even when it
// truncates, and append relies on that length. The caller supplies any line break.
template <typename... Values>
void append_line(std::string& text, const char* format, Values... values) {
  char buffer[160];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  text.append(buffer, static_cast<size_t>(length));
}

// Writes all table rows first, then each clip as its bones, every bone directly followed by its
// keys and translations, with the clip's events last.
std::string generated_set(int clips, int bones, int frames) {
  std::string text = "t3a 1\nadm bench.adm\nrow anim_reset clip0\n";
  for (int c = 1; c < clips; ++c) text += "row slot_" + std::to_string(c) + " clip" + std::to_string(c) + "\n";
  for (int c = 0; c < clips; ++c) {
    text += "clip clip" + std::to_string(c) + "\nflags 0x3\nframes " + std::to_string(frames) + "\n";
    for (int i = 0; i < bones; ++i) {
      text += "bone " + std::to_string(i - 1);
      // Seventeen digits preserve a double exactly and nine a float. The line is left open so that
      // the bone name can end it.
      append_line(text, " %.17g %.17g %.17g %.9g", 0.01 * i, 0.2 + 0.001 * c, 0.05 * (i % 5), 0.1 * (i % 7 + 1));
      text += " bone_" + std::to_string(i) + "\n";
      for (int k = 0; k <= frames; ++k) {
        // Half the turning angle: its sine goes to the axis picked by i % 3 and its cosine comes
        // last, giving a unit quaternion. Bone 4 turns about the second axis.
        const double half = 0.001 * (k + c + i);
        const double s = std::sin(half);
        append_line(text, " k %.9g %.9g %.9g %.9g\n", i % 3 == 0 ? s : 0.0, i % 3 == 1 ? s : 0.0, i % 3 == 2 ? s : 0.0,
                    std::cos(half));
      }
      for (int f = 0; f <= frames; ++f) append_line(text, " tr %.9g %.9g %.9g\n", 0.001 * f, 0.0, 0.002 * i);
    }
    for (int f = 0; f <= frames; ++f) append_line(text, "event %.9g %.9g %.9g 0x1 0 %.9g\n", 1.4, 0.0, 0.01 * f, 1.8);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "t3di_anim_text_bench";
  // Clears what an earlier run left, so both output folders start empty.
  fs::remove_all(folder);
  fs::create_directories(folder / "first");
  fs::create_directories(folder / "second");
  const std::string set_path = (folder / "bench.t3a").string();
  {
    // The block frees this text before anything is timed. It holds 100 x 60 x 201 = 1,206,000 key
    // lines and as many translation lines.
    const std::string text = generated_set(100, 60, 200);
    std::ofstream(set_path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    std::fprintf(stderr, "t3a set: %zu bytes\n", text.size());
  }

  Stopwatch build;
  int status = t3di::run_anim_build(set_path, (folder / "first" / "bench.adm").string());
  // The time is printed before the status is checked, so a failed build reports one too.
  std::fprintf(stderr, "anim build: %s\n", seconds_since(build).c_str());
  if (status != 0) return status;

  const std::string scene_path = (folder / "scene.t3a").string();
  Stopwatch scene;
  status = t3di::run_anim_scene((folder / "first" / "bench.adm").string(), scene_path);
  std::fprintf(stderr, "anim scene: %s\n", seconds_since(scene).c_str());
  if (status != 0) return status;

  Stopwatch again;
  // Building into a separate folder leaves the first table and its clips untouched.
  status = t3di::run_anim_build(scene_path, (folder / "second" / "bench.adm").string());
  std::fprintf(stderr, "anim build of the scene text: %s\n", seconds_since(again).c_str());
  // Reached even when the last build fails, whose status is still returned; the earlier returns
  // keep the folder.
  fs::remove_all(folder);
  return status;
}
