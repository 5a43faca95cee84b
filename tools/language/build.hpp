#pragma once

#include "language/options.hpp"

namespace tapir::tools {

// Builds the language the options describe: every input is read and checked, and every letter,
// label and key put into the code page, before anything is written; then NAME.gl4 (and but for
// --table-only NAME.alp and NAME.lng) are written and the summary printed on standard output.
// Throws Failure at the first fault.
void BuildLanguage(const Options& options);

}  // namespace tapir::tools
