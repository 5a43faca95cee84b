#include "langdata/code_page_setting.hpp"

#include <cstdint>
#include <string>

#include "langdata/text_file_reader.hpp"
#include "platform/program_exit.hpp"
#include "platform/utf8.hpp"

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
  while (!bytes.empty()) {
    const platform::Utf8Decoded decoded = platform::DecodeUtf8(bytes);
    if (decoded.status != platform::Utf8Decoded::Status::kOk) return false;
    multibyte = multibyte || decoded.length > 1;
    bytes.remove_prefix(decoded.length);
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
