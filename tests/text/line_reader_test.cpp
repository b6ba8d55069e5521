#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace t3di::test {
namespace {

std::vector<std::string> getline_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> block_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  EXPECT_TRUE(for_each_line(in, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  }));
  return lines;
}

TEST(LineReader, CutsLinesAsGetlineDoes) {
  const std::vector<std::string> texts = {"",         "\n",          "a", "a\n", "a\n\n",
                                          "\n\nb",    "a\r\nb\r\n", std::string("x\0y\nz", 5)};
  for (const std::string& text : texts) {
    EXPECT_EQ(block_lines(text), getline_lines(text)) << "text of " << text.size() << " bytes";
  }
}

TEST(LineReader, JoinsLinesThatCrossBlockBoundaries) {
  // Lines of many lengths, one longer than a block, so that line feeds fall
  // on, just before and just after every block boundary.
  std::string text;
  for (size_t i = 0; text.size() < 3 * kLineBlockBytes; ++i) {
    text.append(i % 97, static_cast<char>('a' + i % 26));
    text += '\n';
    if (i == 500) text.append(kLineBlockBytes + 3, 'L');
  }
  text.erase(kLineBlockBytes - 1, 1);  // a line feed as the last byte of the first block
  text.insert(2 * kLineBlockBytes, 1, '\n');
  text += "last line without a feed";
  EXPECT_EQ(block_lines(text), getline_lines(text));
}

TEST(LineReader, StopsWhenTheHandlerSaysSo) {
  std::istringstream in("one\ntwo\nthree\n");
  std::vector<std::string> seen;
  EXPECT_FALSE(for_each_line(in, [&](std::string_view line) {
    seen.emplace_back(line);
    return line != "two";
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace t3di::test
