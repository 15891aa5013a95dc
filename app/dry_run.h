// --dry-run: a function's plan told in the player's words, nothing done.
#pragma once

#include "app/functions.h"

#include <ostream>

namespace app {

// Prints what the plan would do: what the files are now, what would be
// backed up, written, replaced or deleted, which question would be asked
// (its words say why), or why the function would fail. GBK, one item a
// line.
void describe(const function_plan& plan, std::ostream& out);

}  // namespace app
