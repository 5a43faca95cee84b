#pragma once

#include <string_view>

#include "platform/code_page.hpp"
#include "platform/ports.hpp"
#include "platform/short_string.hpp"

namespace tapir::langdata {

// The code page the language's data files are written in: N from the first line behind the
// letter lines of LANG.alp that says "code page N" and nothing more (the words in any case, blanks
// or tabs between them; a line feed alone also ends the line), or 437 when the file or such a
// line is missing. Other lines there are free text. A number that is no supported page ends the
// program with status 1 and a message naming the file.
const platform::CodePage& LanguageCodePage(platform::FileService& files, std::string_view language);

// True iff the bytes are valid UTF-8 holding at least one sequence of two bytes or more: text
// written in UTF-8, which no real code page text is.
bool LooksLikeUtf8(std::string_view bytes);

// Ends the program with status 1 and a message naming the file and the iconv command that
// converts it (the names quoted for the shell), when one of the language's text files (.alp,
// .trn, .lng) is written in UTF-8 where bytes of the page are expected: its letters could never
// be typed. Each file is looked at as far as its reader reads it, byte by byte.
void CheckLanguageEncoding(platform::FileService& files, std::string_view language,
                           const platform::CodePage& page);

}  // namespace tapir::langdata
