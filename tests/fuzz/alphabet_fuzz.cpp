// The alphabet loader on any file: it loads, or stops with one of its own statuses, and what it
// loads keeps the alphabet's bounds. The code page named behind the letters and the check of the
// file's encoding take the same file: a supported page, or status 1. Input: the alphabet file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "langdata/alphabet.hpp"
#include "langdata/code_page_setting.hpp"
#include "platform/code_page.hpp"
#include "platform/program_exit.hpp"
#include "support/memory_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  tapir::fakes::MemoryFileService files;
  files.Write("f.alp", std::string_view(reinterpret_cast<const char*>(bytes), size));
  try {
    const tapir::platform::CodePage& page = tapir::langdata::LanguageCodePage(files, "f");
    if (tapir::platform::FindCodePage(page.number) != &page) std::abort();
    tapir::langdata::CheckLanguageEncoding(files, "f", page);
  } catch (const tapir::ProgramExit& stop) {
    // An unsupported page, a file in UTF-8 (1) or an invalid letter count (106).
    if (stop.status() != 1 && stop.status() != tapir::kInvalidNumericFormat) std::abort();
  }
  if (files.OpenFiles() != 0) std::abort();
  tapir::langdata::Alphabet alphabet;
  bool loaded = false;
  try {
    loaded = tapir::langdata::LoadAlphabet(files, "f.alp", alphabet);
  } catch (const tapir::ProgramExit& stop) {
    // Too many letters (1) or an invalid number (106); nothing else may stop it.
    if (stop.status() != 1 && stop.status() != tapir::kInvalidNumericFormat) std::abort();
    return 0;
  }
  if (alphabet.Count > tapir::langdata::kMaxLetters) std::abort();
  if (loaded != (alphabet.Count > 0)) std::abort();
  if (files.OpenFiles() != 0) std::abort();
  tapir::langdata::ErrorTally tally{};
  for (int ch = 0; ch < 256; ++ch) {
    tapir::langdata::CountError(static_cast<std::uint8_t>(ch), alphabet, tally);
  }
  return 0;
}
