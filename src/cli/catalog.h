// The engine catalog: constant tables of register names, animation styles,
// shader tags, animation slots and event trigger bits, and the catalog command.
#pragma once

namespace t3di {

// Prints every table to standard output; always returns 0.
int run_catalog();

}  // namespace t3di
