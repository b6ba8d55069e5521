// Timing a phase of a benchmark program: wall-clock time and processor time
// since the stopwatch started; on a busy machine the second is the fairer
// figure.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace t3di::bench {

using Clock = std::chrono::steady_clock;

struct Stopwatch {
  Clock::time_point wall = Clock::now();
  std::clock_t cpu = std::clock();
};

// "W s (cpu C s)".
inline std::string seconds_since(const Stopwatch& start) {
  const double wall = std::chrono::duration<double>(Clock::now() - start.wall).count();
  const double cpu = static_cast<double>(std::clock() - start.cpu) / CLOCKS_PER_SEC;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f s (cpu %.3f s)", wall, cpu);
  return buffer;
}

}  // namespace t3di::bench
