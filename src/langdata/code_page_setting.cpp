#include "langdata/code_page_setting.hpp"

#include <cstdint>
#include <string>

#include "langdata/text_file_reader.hpp"
#include "platform/program_exit.hpp"

namespace tapir::langdata {

namespace {

constexpr std::string_view kCodePageKey = "code page ";

// The whole data of a text file (up to a byte 26), or nothing when it cannot be opened.
std::string ReadData(platform::FileService& files, const std::string& file_name, bool& opened) {
  TextFileReader reader(files);
  opened = reader.Open(file_name);
  std::string data;
  if (!opened) return data;
  while (!reader.AtEnd()) data.push_back(static_cast<char>(reader.ReadChar()));
  reader.Close();
  return data;
}

}  // namespace

const platform::CodePage& LanguageCodePage(platform::FileService& files,
                                           std::string_view language) {
  const std::string file_name = std::string(language) + ".alp";
  TextFileReader reader(files);
  if (!reader.Open(file_name)) return platform::kCodePage437;
  reader.ReadLine();
  const int count = static_cast<std::uint8_t>(reader.ReadNumber());
  reader.SkipLine();
  for (int p = 0; p < count; ++p) reader.SkipLine();
  std::string number;
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine().str();
    if (line.compare(0, kCodePageKey.size(), kCodePageKey) == 0) {
      number = line.substr(kCodePageKey.size());
      break;
    }
  }
  reader.Close();
  if (number.empty()) return platform::kCodePage437;
  while (!number.empty() && (number.back() == ' ' || number.back() == '\t')) number.pop_back();
  int value = 0;
  bool digits = !number.empty() && number.size() <= 4;
  for (char c : number) {
    if (c < '0' || c > '9') digits = false;
    value = value * 10 + (c - '0');
  }
  const platform::CodePage* page = digits ? platform::FindCodePage(value) : nullptr;
  if (page == nullptr) {
    throw ProgramExit(1, "Tapir: \"" + file_name + "\" names code page \"" + number +
                             "\"; the supported code pages are 437, 850, 852 and 866");
  }
  return *page;
}

bool LooksLikeUtf8(std::string_view bytes) {
  bool multibyte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    int length = 1;
    std::uint32_t code = lead;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto b = static_cast<std::uint8_t>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      code = code << 6 | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are no UTF-8.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    multibyte = true;
    i += length;
  }
  return multibyte;
}

void CheckLanguageEncoding(platform::FileService& files, std::string_view language,
                           const platform::CodePage& page) {
  for (const char* extension : {".alp", ".trn", ".lng"}) {
    const std::string file_name = std::string(language) + extension;
    bool opened = false;
    const std::string data = ReadData(files, file_name, opened);
    if (!opened || !LooksLikeUtf8(data)) continue;
    const std::string cp = "CP" + std::to_string(page.number);
    throw ProgramExit(1, "Tapir: \"" + file_name + "\" is written in UTF-8, but the files of " +
                             "this language are read in code page " + std::to_string(page.number) +
                             "; convert it with:\n  iconv -f UTF-8 -t " + cp + " '" + file_name +
                             "' > '" + file_name + ".new' && mv '" + file_name + ".new' '" +
                             file_name + "'");
  }
}

}  // namespace tapir::langdata
