// Reading a text stream line by line in fixed blocks, so that a file of any
// size is never held whole and the bytes being split are still in cache.
#pragma once

#include <cstddef>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace t3di {

inline constexpr size_t kLineBlockBytes = size_t{1} << 18;

// Calls handle(line) for every line of the rest of the stream, without its
// line feed, cut exactly as std::getline cuts them: a final line without a
// line feed counts, an empty remainder after the last line feed does not.
// Stops early, returning false, when handle returns false.
template <typename Handle>
bool for_each_line(std::istream& in, Handle&& handle) {
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kLineBlockBytes);
  std::string carried;  // the start of a line that runs past the block
  while (in) {
    in.read(block.get(), static_cast<std::streamsize>(kLineBlockBytes));
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    const char* p = block.get();
    const char* const end = p + got;
    while (p != end) {
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (newline == nullptr) {
        carried.append(p, end);
        break;
      }
      bool go_on;
      if (carried.empty()) {
        go_on = handle(std::string_view(p, static_cast<size_t>(newline - p)));
      } else {
        carried.append(p, newline);
        go_on = handle(std::string_view(carried));
        carried.clear();
      }
      if (!go_on) return false;
      p = newline + 1;
    }
  }
  if (!carried.empty()) return handle(std::string_view(carried));
  return true;
}

}  // namespace t3di
