#include "langdata/code_page_setting.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "langdata/text_file_reader.hpp"
#include "platform/program_exit.hpp"
#include "platform/utf8.hpp"

namespace tapir::langdata {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next word of the text, passing over blanks and tabs in front of it; empty at the end.
std::string_view NextWord(std::string_view& text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  std::size_t length = 0;
  while (length < text.size() && !IsBlank(text[length])) ++length;
  const std::string_view word = text.substr(0, length);
  text.remove_prefix(length);
  return word;
}

bool SameWord(std::string_view word, std::string_view lower_case) {
  if (word.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(word[i]) != lower_case[i]) return false;
  }
  return true;
}

// The number of a line that says "code page NNN" and nothing else (the words in any case,
// blanks and tabs around them), as its digits; nullopt for any other line, free text included.
std::optional<std::string_view> CodePageDigits(std::string_view line) {
  if (!SameWord(NextWord(line), "code") || !SameWord(NextWord(line), "page")) return std::nullopt;
  const std::string_view digits = NextWord(line);
  if (digits.empty() || !NextWord(line).empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return digits;
}

// Tells whether bytes, fed one at a time, are UTF-8 text (see LooksLikeUtf8).
class Utf8Sniffer {
 public:
  // Takes the next byte; false once the bytes are no UTF-8.
  bool Feed(char byte) {
    if (invalid_) return false;
    pending_[pending_size_++] = byte;
    const platform::Utf8Decoded decoded =
        platform::DecodeUtf8(std::string_view(pending_, pending_size_));
    switch (decoded.status) {
      case platform::Utf8Decoded::Status::kTruncated:
        break;
      case platform::Utf8Decoded::Status::kInvalid:
        invalid_ = true;
        break;
      case platform::Utf8Decoded::Status::kOk:
        multibyte_ = multibyte_ || pending_size_ > 1;
        pending_size_ = 0;
        break;
    }
    return !invalid_;
  }
  // True iff the bytes fed are whole UTF-8 with a sequence of two bytes or more among them.
  bool Finish() const { return !invalid_ && pending_size_ == 0 && multibyte_; }

 private:
  char pending_[4] = {};  // the bytes of a sequence begun but not ended
  std::size_t pending_size_ = 0;
  bool invalid_ = false;
  bool multibyte_ = false;
};

// Whether the data of a text file, as far as its reader reads it, are UTF-8 text; false when it
// cannot be opened. Stops at the first byte that is no UTF-8.
bool FileLooksLikeUtf8(platform::FileService& files, const std::string& file_name) {
  TextFileReader reader(files);
  if (!reader.Open(file_name)) return false;
  Utf8Sniffer sniffer;
  while (!reader.AtEnd() && sniffer.Feed(static_cast<char>(reader.ReadChar()))) {
  }
  reader.Close();
  return sniffer.Finish();
}

// The name as one word of the shell, to be pasted: in single quotes, each ' written as '\''; a
// name that would begin with '-' gets "./" first, so that no command takes it for an option.
std::string ShellWord(std::string_view name) {
  std::string word = "'";
  if (!name.empty() && name.front() == '-') word += "./";
  for (char c : name) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

}  // namespace

const platform::CodePage& LanguageCodePage(platform::FileService& files,
                                           std::string_view language) {
  const std::string file_name = std::string(language) + ".alp";
  TextFileReader reader(files);
  if (!reader.Open(file_name)) return platform::kCodePage437;
  // Past the letter lines, read as the alphabet's loader reads them.
  reader.ReadLine();
  const int count = static_cast<std::uint8_t>(reader.ReadNumber());
  reader.SkipLine();
  for (int p = 0; p < count; ++p) {
    reader.ReadChar();
    reader.ReadChar();
    reader.SkipLine();
  }
  // Behind them the lines are free text, but for the first that names a code page; a line feed
  // alone ends such a line too.
  std::string digits;
  while (digits.empty() && !reader.AtEnd()) {
    const ShortString text = reader.ReadLine();
    std::string_view line = text.view();
    while (digits.empty() && !line.empty()) {
      const std::size_t end = std::min(line.find('\n'), line.size());
      if (const auto found = CodePageDigits(line.substr(0, end))) digits = *found;
      line.remove_prefix(std::min(end + 1, line.size()));
    }
  }
  reader.Close();
  if (digits.empty()) return platform::kCodePage437;
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
  const std::string_view significant = std::string_view(digits).substr(first);
  const platform::CodePage* page = significant.size() <= 4
                                       ? platform::FindCodePage(std::stoi(std::string(significant)))
                                       : nullptr;
  if (page == nullptr) {
    throw ProgramExit(1, "Tapir: \"" + file_name + "\" names code page \"" + digits +
                             "\"; the supported code pages are " + platform::SupportedCodePages());
  }
  return *page;
}

bool LooksLikeUtf8(std::string_view bytes) {
  Utf8Sniffer sniffer;
  for (char byte : bytes) {
    if (!sniffer.Feed(byte)) return false;
  }
  return sniffer.Finish();
}

void CheckLanguageEncoding(platform::FileService& files, std::string_view language,
                           const platform::CodePage& page) {
  for (const char* extension : {".alp", ".trn", ".lng"}) {
    const std::string file_name = std::string(language) + extension;
    if (!FileLooksLikeUtf8(files, file_name)) continue;
    const std::string name = ShellWord(file_name);
    const std::string converted = ShellWord(file_name + ".new");
    throw ProgramExit(1, "Tapir: \"" + file_name + "\" is written in UTF-8, but the files of " +
                             "this language are read in code page " + std::to_string(page.number) +
                             "; convert it with:\n  iconv -f UTF-8 -t CP" +
                             std::to_string(page.number) + " " + name + " > " + converted +
                             " && mv " + converted + " " + name);
  }
}

}  // namespace tapir::langdata
