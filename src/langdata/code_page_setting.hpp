#pragma once

#include <string_view>

#include "platform/code_page.hpp"
#include "platform/ports.hpp"
#include "platform/short_string.hpp"

namespace tapir::langdata {

// The code page the language's data files are written in: the number on a line "code page N"
// behind the letter lines of LANG.alp, or 437 when the file or the line is missing. A page that
// is not supported ends the program with status 1 and a message naming the file.
const platform::CodePage& LanguageCodePage(platform::FileService& files, std::string_view language);

// True iff the bytes are valid UTF-8 holding at least one sequence of two bytes or more: text
// written in UTF-8, which no real code page text is.
bool LooksLikeUtf8(std::string_view bytes);

// Ends the program with status 1 and a message naming the file and the iconv command that
// converts it, when one of the language's text files (.alp, .trn, .lng) is written in UTF-8
// where bytes of the page are expected: its letters could never be typed.
void CheckLanguageEncoding(platform::FileService& files, std::string_view language,
                           const platform::CodePage& page);

}  // namespace tapir::langdata
