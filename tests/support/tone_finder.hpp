#pragma once

// Finding the tones in a stream of samples, as the speaker renders them (48 kHz mono float,
// exact zeros between tones): for the tests of the sound and for the benches that read it back.
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace tapir::support {

struct FoundTone {
  std::size_t first;   // sample index of its first sound
  std::size_t length;  // samples from its first sound to its last
  double hz;           // from its sign changes
};

// Runs of sound; a silence of no more than `gap` samples (1 ms) inside one does not split it.
inline std::vector<FoundTone> FindTones(const std::vector<float>& samples, int rate = 48000,
                                        std::size_t gap = 48) {
  std::vector<FoundTone> tones;
  std::size_t n = 0;
  while (n < samples.size()) {
    if (samples[n] == 0.0f) {
      ++n;
      continue;
    }
    const std::size_t first = n;
    std::size_t last = n;
    for (; n < samples.size() && n - last <= gap; ++n) {
      if (samples[n] != 0.0f) last = n;
    }
    const std::size_t length = last + 1 - first;
    int changes = 0;
    for (std::size_t i = first + 1; i <= last; ++i) {
      changes += (samples[i] > 0) != (samples[i - 1] > 0);
    }
    tones.push_back({first, length, changes / 2.0 * rate / static_cast<double>(length)});
  }
  return tones;
}

// One tone a line, for a test's trace.
inline std::string Describe(const std::vector<FoundTone>& tones) {
  std::ostringstream text;
  for (const FoundTone& t : tones) {
    text << "\n  at " << t.first << ": " << t.length << " samples of about " << t.hz << " Hz";
  }
  return text.str();
}

}  // namespace tapir::support
