/*
 * Errors become finished text when raised, so a later change to file_name leaves them alone.
 */
#include "text/diagnostics.h"

namespace t3di {

void report(Diagnostics& diagnostics, int32_t line_number, const std::string& message) {
  // The number is the argument; diagnostics.line_number is not read.
  diagnostics.messages.push_back(diagnostics.file_name + ":" + std::to_string(line_number) + ": " + message);
}

void report_file(Diagnostics& diagnostics, const std::string& message) {
  diagnostics.messages.push_back(diagnostics.file_name + ": " + message);
}

}  // namespace t3di
