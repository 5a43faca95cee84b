// tapir-language: builds a language's data files (alphabet, four-gram table, screen texts) from
// UTF-8 text. Its --help text (language/options.cpp) says what it does.

#include <cstdio>
#include <new>

#include "language/build.hpp"
#include "language/failure.hpp"
#include "language/options.hpp"

// Turns the arguments into options, then prints the help or version text or runs the build, and
// maps a Failure or exhausted memory to a line on stderr and an exit status.
int main(int argc, char** argv) {
  using tapir::tools::Failure;
  try {
    const tapir::tools::Options options = tapir::tools::ParseOptions(argc, argv);
    // Tested before version, so help wins if both are set; either one returns before anything is
    // built.
    if (options.help) {
      std::fputs(tapir::tools::UsageText().c_str(), stdout);
      return 0;
    }
    if (options.version) {
      // TAPIR_VERSION must expand to a string literal, since it is joined to its neighbours at
      // compile time.
      std::fputs("tapir-language " TAPIR_VERSION "\n"
                 "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                 "This is free software: you are free to change and redistribute it.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n",
                 stdout);
      return 0;
    }
    tapir::tools::BuildLanguage(options);
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "tapir-language: %s\n", failure.message().c_str());
    return failure.status();
  } catch (const std::bad_alloc&) {
    // Fixed text, so reporting the shortage builds no string that would itself need memory.
    std::fprintf(stderr, "tapir-language: out of memory\n");
    return 1;
  }
}
