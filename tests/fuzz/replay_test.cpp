// Replays the inputs kept for one fuzz target, its seeds and the inputs that once made it fail,
// so that the ordinary test suite holds every fault the fuzzer found.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

TEST(FuzzReplay, TAPIR_FUZZ_TEST) {
  const std::filesystem::path fuzz_dir = std::filesystem::path(TAPIR_FUZZ_DIR);
  int inputs = 0;
  for (const char* kept : {"corpus", "regressions"}) {
    const std::filesystem::path dir = fuzz_dir / kept / TAPIR_FUZZ_TARGET;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no inputs kept for " << TAPIR_FUZZ_TARGET;
}

}  // namespace
