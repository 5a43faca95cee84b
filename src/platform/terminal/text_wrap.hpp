#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tapir::platform {

// `text` broken into lines of at most `width` characters at blanks; a word longer than a line is
// cut.
std::vector<std::string> WrapWords(std::string_view text, int width);

}  // namespace tapir::platform
