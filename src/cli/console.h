// Console output shared by every command: one formatted-print routine for
// both streams, one that prints a text whole by its length, and the message
// of a command that is not available yet.
#pragma once

#include <cstdio>
#include <string_view>

namespace t3di {

// Prints a formatted message to the given stream (standard output or error).
void print_to(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints text and a line feed, every byte of it: a name read from an input
// may hold a NUL byte, where a "%s" conversion would end the message.
void print_line(std::FILE* stream, std::string_view text);

// Prints "tessarin-3di: <command> is not built yet" to standard error and
// returns 1, the exit code of a command that cannot run.
int report_not_built(const char* command);

}  // namespace t3di
