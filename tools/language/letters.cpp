/*
 * Answers ASCII by plain comparisons and asks the C.UTF-8 locale about the rest; without that
 * locale, other characters keep their case and count as no letters.
 */
#include "language/letters.hpp"

#include <locale.h>
#include <wctype.h>

namespace tapir::tools {

namespace {

// Opened at the first call and kept for the whole run; a failed newlocale leaves a null locale,
// which callers test for.
locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

}  // namespace

char32_t LowerCase(char32_t c) {
  if (c < 128) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  if (Utf8Locale() == locale_t{}) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), Utf8Locale()));
}

char32_t UpperCase(char32_t c) {
  if (c < 128) return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
  if (Utf8Locale() == locale_t{}) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), Utf8Locale()));
}

bool IsLetter(char32_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return Utf8Locale() != locale_t{} && iswalpha_l(static_cast<wint_t>(c), Utf8Locale()) != 0;
}

}  // namespace tapir::tools
