// Builds a language's four-gram table from UTF-8 text; the usage text below defines the counting.

#include <locale.h>
#include <wctype.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "langdata/alphabet.hpp"
#include "platform/cp437.hpp"
#include "platform/posix/posix_file_service.hpp"
#include "platform/program_exit.hpp"

namespace tapir::tools {
namespace {

constexpr char kUsage[] =
    R"(usage: fourgram_count <alphabet.alp> <output.gl4> [corpus files...]

Counts the four-grams of letters in UTF-8 text (standard input when no corpus file is given)
and writes them as a four-gram table: n^4 signed 32-bit little-endian counts, n being the
alphabet's letters plus the space at position 0. The count of the letter at position x after
the context (a, b, c), a the oldest, is record ((a*n + b)*n + c)*n + x.

How the text is counted:
  - It is decoded as UTF-8 and lower-cased. The alphabet's letters are code page 437 bytes and
    are matched without regard to case; a letter listed twice counts at its first position.
  - Every character that is no letter of the alphabet (blanks, line ends, digits, punctuation,
    other letters, malformed bytes) separates words, and a run of separators is one space.
  - A backspace erases the character before it on its line, so overstruck text keeps what
    was written last.
  - The files form one stream, the end of each one separating words. Every window of four
    consecutive positions of that stream is counted once; a count stops at 2147483647.

Prints the number of letters and four-grams counted. Exit status 0 on success, 1 on an error
(unreadable alphabet or corpus, unwritable output), 2 on wrong arguments.
)";

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kBackspace = 8;
constexpr char32_t kLineFeed = 10;

// Unicode lower case from the C.UTF-8 locale, so the result does not depend on the user's.
class LowerCase {
 public:
  // newlocale returns a zero handle when the locale is not available; the call operator and the
  // destructor both test for that.
  LowerCase() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
  ~LowerCase() {
    if (locale_ != locale_t{}) freelocale(locale_);
  }
  // The destructor frees the handle, so a copy would free it a second time.
  LowerCase(const LowerCase&) = delete;
  LowerCase& operator=(const LowerCase&) = delete;

  char32_t operator()(char32_t c) const {
    if (c < 128) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    // Without the locale only A to Z are lowered, and other characters come back unchanged.
    if (locale_ == locale_t{}) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale_));
  }

 private:
  locale_t locale_;
};

// Turns bytes into code points; a malformed or truncated sequence gives one U+FFFD.
class Utf8Decoder {
 public:
  // Takes one byte and emits a code point once its sequence is complete. For C3 A9 the first byte
  // leaves 3 with one byte to come, and the second gives (3 << 6) | 0x29 = 0xE9. The state lives
  // in the members, so a sequence may straddle two read buffers.
  template <typename Emit>
  void Feed(std::uint8_t b, Emit&& emit) {
    if (need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        code_ = (code_ << 6) | (b & 0x3F);
        if (--need_ == 0) emit(Valid() ? code_ : kReplacement);
        return;
      }
      need_ = 0;
      emit(kReplacement);  // the sequence broke off; b starts afresh
    }
    if (b < 0x80) {
      emit(b);
    } else if ((b & 0xE0) == 0xC0) {
      Start(b & 0x1F, 2);
    } else if ((b & 0xF0) == 0xE0) {
      Start(b & 0x0F, 3);
    } else if ((b & 0xF8) == 0xF0) {
      Start(b & 0x07, 4);
    } else {
      // A continuation byte with no sequence open, or a byte from F8 up, gives one replacement of
      // its own.
      emit(kReplacement);
    }
  }

  // Must be called after the last byte, or a sequence cut off by the end of the input would vanish
  // without its replacement.
  template <typename Emit>
  void Finish(Emit&& emit) {
    if (need_ > 0) emit(kReplacement);
    need_ = 0;
  }

 private:
  void Start(char32_t bits, int length) {
    code_ = bits;
    length_ = length;
    need_ = length - 1;
  }
  // Refuses overlong forms, surrogates and values beyond U+10FFFF.
  bool Valid() const {
    // The length decides the smallest value allowed: C0 80 decodes to 0 in two bytes and is
    // refused because it is below 0x80.
    switch (length_) {
      case 2:
        return code_ >= 0x80;
      case 3:
        return code_ >= 0x800 && (code_ < 0xD800 || code_ > 0xDFFF);
      default:
        return code_ >= 0x10000 && code_ <= 0x10FFFF;
    }
  }

  char32_t code_ = 0;
  int length_ = 0;
  int need_ = 0;
};

// Maps text to alphabet positions and counts the four-position windows of the result.
class FourGramCounter {
 public:
  // Position 0 is the space, so 26 letters give n_ = 27 and 27^4 = 531441 counts. The product is
  // formed in size_t because 256^4 would already wrap to 0 in 32 bits. n_ has to stay declared
  // before counts_, whose size is computed from it.
  explicit FourGramCounter(const langdata::Alphabet& alphabet)
      : n_(alphabet.Count + 1u), counts_(std::size_t{n_} * n_ * n_ * n_, 0) {
    for (unsigned p = 1; p <= alphabet.Count; ++p) {
      const char32_t letter = lower_(platform::Cp437ToUnicode(alphabet.Letters[p].Letter));
      // try_emplace keeps the first position of a letter listed twice, also when the entries
      // differ only in case. A blank in the alphabet is left out, so that it still maps to 0.
      if (letter != ' ') positions_.try_emplace(letter, static_cast<std::uint8_t>(p));
    }
  }

  // Characters wait in line_ until the line ends, because a backspace may still remove them. At
  // the start of a line a backspace does nothing, so it cannot reach into the line before.
  void Feed(char32_t c) {
    if (c == kBackspace) {
      if (!line_.empty()) line_.pop_back();
    } else if (c == kLineFeed) {
      EndLine();
    } else {
      line_.push_back(c);
    }
  }

  // The end of an input: words do not run on into the next one.
  void EndInput() { EndLine(); }

  const std::vector<std::uint32_t>& Counts() const { return counts_; }
  std::uint64_t Letters() const { return letters_; }
  std::uint64_t Windows() const { return windows_; }

 private:
  // The table holds signed 32-bit records, so the unsigned counts stop at the largest signed
  // value.
  static constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

  // Also flushes a last line that has no line feed. The closing space parts the words of two
  // lines; after an empty line Add drops it as a repeat.
  void EndLine() {
    for (char32_t c : line_) Add(PositionOf(c));
    line_.clear();
    Add(0);
  }

  std::uint8_t PositionOf(char32_t c) const {
    const auto it = positions_.find(lower_(c));
    return it == positions_.end() ? 0 : it->second;
  }

  // Slides the window on by one position. The first three positions only fill the context. With a
  // to z at positions 1 to 26, "abcd" and a line end add 1, 2, 3, 4, 0 and count two windows; the
  // first is record ((1*27 + 2)*27 + 3)*27 + 4 = 21226.
  void Add(std::uint8_t position) {
    if (position == 0) {
      if (last_was_space_) return;
      last_was_space_ = true;
    } else {
      last_was_space_ = false;
      ++letters_;
    }
    if (filled_ == 3) {
      const std::size_t r =
          ((std::size_t{context_[0]} * n_ + context_[1]) * n_ + context_[2]) * n_ + position;
      // windows_ grows even when the count has reached its limit, so the printed total can exceed
      // the sum of the table.
      if (counts_[r] < kMaxCount) ++counts_[r];
      ++windows_;
    } else {
      ++filled_;
    }
    context_[0] = context_[1];
    context_[1] = context_[2];
    context_[2] = position;
  }

  unsigned n_;
  std::vector<std::uint32_t> counts_;
  LowerCase lower_;
  std::unordered_map<char32_t, std::uint8_t> positions_;
  std::u32string line_;
  // The last three positions, oldest first. They are kept across lines and inputs, which makes all
  // files one stream.
  std::array<std::uint8_t, 3> context_{};
  int filled_ = 0;
  // Starts false, so a separator at the very beginning is taken as one space.
  bool last_was_space_ = false;
  std::uint64_t letters_ = 0;
  std::uint64_t windows_ = 0;
};

void Fail(const std::string& message) {
  std::fprintf(stderr, "fourgram_count: %s\n", message.c_str());
}

std::string ErrnoText() { return std::strerror(errno); }

// Returns false, after a message, when the stream cannot be read to its end.
bool CountStream(std::FILE* in, const std::string& name, FourGramCounter& counter) {
  // Each stream gets its own decoder, so a sequence cut off at the end of one file cannot join the
  // first bytes of the next.
  Utf8Decoder decoder;
  const auto emit = [&counter](char32_t c) { counter.Feed(c); };
  std::vector<std::uint8_t> buffer(1 << 16);
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    for (std::size_t i = 0; i < got; ++i) decoder.Feed(buffer[i], emit);
  }
  // fread returns 0 at the end and on an error alike; only ferror tells them apart.
  if (std::ferror(in)) {
    Fail("cannot read " + name + ": " + ErrnoText());
    return false;
  }
  // Finish comes first, because a replacement it emits has to be in the line before EndInput
  // counts that line.
  decoder.Finish(emit);
  counter.EndInput();
  return true;
}

bool WriteTable(const std::string& path, const std::vector<std::uint32_t>& counts) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    Fail("cannot write " + path + ": " + ErrnoText());
    return false;
  }
  std::vector<std::uint8_t> chunk;
  chunk.reserve(1 << 16);
  bool ok = true;
  for (std::size_t i = 0; i < counts.size() && ok; ++i) {
    const std::uint32_t v = counts[i];
    // Shifting writes the lowest byte first whatever the host's byte order: 258 becomes 02 01 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8)
      chunk.push_back(static_cast<std::uint8_t>(v >> shift));
    // The test for the last record writes out a chunk that is only partly filled.
    if (chunk.size() == chunk.capacity() || i + 1 == counts.size()) {
      ok = std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
      chunk.clear();
    }
  }
  // fclose writes what the stream still buffers, so a full disk may show only here; its result
  // decides success too.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) Fail("cannot write " + path + ": " + ErrnoText());
  return ok;
}

int Run(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string alphabet_path = argv[1];
  const std::string output_path = argv[2];
  // Checked before the conversion below, since a ShortString holds no more than this.
  if (alphabet_path.size() > ShortString::kMaxLength) {
    Fail("the alphabet file name is longer than 255 characters: " + alphabet_path);
    return 1;
  }
  langdata::Alphabet alphabet;
  platform::PosixFileService files;
  if (!langdata::LoadAlphabet(files, ShortString(alphabet_path), alphabet)) {
    Fail(alphabet_path + ": no alphabet (the file cannot be opened or declares no letters)");
    return 1;
  }

  FourGramCounter counter(alphabet);
  if (argc == 3) {
    if (!CountStream(stdin, "standard input", counter)) return 1;
  }
  // With no corpus arguments the loop does not run, and standard input has been counted instead.
  for (int i = 3; i < argc; ++i) {
    std::FILE* in = std::fopen(argv[i], "rb");
    if (in == nullptr) {
      Fail("cannot read " + std::string(argv[i]) + ": " + ErrnoText());
      return 1;
    }
    const bool ok = CountStream(in, argv[i], counter);
    std::fclose(in);
    if (!ok) return 1;
  }

  // The output is opened only after all input has been counted, so a corpus that cannot be read
  // leaves an existing table untouched.
  if (!WriteTable(output_path, counter.Counts())) return 1;
  std::printf("%llu letters, %llu four-grams counted into %s (%u positions)\n",
              static_cast<unsigned long long>(counter.Letters()),
              static_cast<unsigned long long>(counter.Windows()), output_path.c_str(),
              alphabet.Count + 1u);
  return 0;
}

}  // namespace
}  // namespace tapir::tools

// Turns the exceptions expected from loading the alphabet and from allocating the table, which
// grows with the fourth power of the alphabet, into a message and status 1.
int main(int argc, char** argv) {
  try {
    return tapir::tools::Run(argc, argv);
  } catch (const tapir::ProgramExit& e) {
    tapir::tools::Fail(e.message().empty() ? "cannot read the alphabet" : e.message());
    return 1;
  } catch (const std::bad_alloc&) {
    tapir::tools::Fail("out of memory for the table");
    return 1;
  }
}
