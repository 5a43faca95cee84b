// The settings loaders (key translation, screen texts, colours) on any files: they load, or stop
// with the invalid-number status, and leave no file open.
//
// Input: two bytes give the length of the .trn file, two more that of the .lng file; the rest
// after those two files is color.ini.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "langdata/settings.hpp"
#include "platform/program_exit.hpp"
#include "support/memory_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 4) return 0;
  std::string_view rest(reinterpret_cast<const char*>(bytes) + 4, size - 4);
  const auto take = [&rest](std::size_t length) {
    const std::string_view part = rest.substr(0, length);
    rest.remove_prefix(part.size());
    return part;
  };
  tapir::fakes::MemoryFileService files;
  files.Write("f.trn", take(bytes[0] | bytes[1] << 8));
  files.Write("f.lng", take(bytes[2] | bytes[3] << 8));
  files.Write("color.ini", rest);
  tapir::langdata::KeyTranslation keys{};
  tapir::langdata::LanguageTexts texts;
  tapir::langdata::ColorSettings colors;
  try {
    tapir::langdata::LoadSettings(files, "f", "color.ini", keys, texts, colors);
  } catch (const tapir::ProgramExit& stop) {
    if (stop.status() != tapir::kInvalidNumericFormat) std::abort();
  }
  if (files.OpenFiles() != 0) std::abort();
  for (int ch = 0; ch < 256; ++ch) {
    tapir::langdata::TranslateKey(static_cast<std::uint8_t>(ch), keys);
  }
  return 0;
}
