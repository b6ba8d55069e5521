// Diagnostics: the error list of one text parse, each message naming the
// file and, for errors on a line, the line number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace t3di {

struct Diagnostics {
  std::string file_name;              // the input path as the command line gave it
  int32_t line_number = 0;            // 0 before the first line; the first line is 1
  std::vector<std::string> messages;  // finished messages, in the order raised
};

// Appends "<file>:<line>: <message>".
void report(Diagnostics& diagnostics, int32_t line_number, const std::string& message);

// Appends "<file>: <message>", for errors found after the whole file was read.
void report_file(Diagnostics& diagnostics, const std::string& message);

}  // namespace t3di
