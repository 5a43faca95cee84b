#pragma once

// Letters and their case as the language builder sees them: Unicode's, from the C.UTF-8 locale,
// so that the result does not depend on the user's locale.
namespace tapir::tools {

char32_t LowerCase(char32_t c);
char32_t UpperCase(char32_t c);
bool IsLetter(char32_t c);

}  // namespace tapir::tools
