/*
 * Extracts article prose from a MediaWiki XML dump, one line at a time. CleanWikiLine follows the
 * XML down to a page's text, has XmlText undo the XML escaping, and gives the result to a
 * WikitextCleaner, which removes the wiki markup. Pages outside namespace 0 and redirects are
 * skipped. Whatever is still open at the end of a line stays in the WikiState, so a dump's lines
 * must come in order with the same state. IsWikiPageEnd stands apart: it works on raw bytes and
 * needs no state.
 */
#include "language/wiki_text.hpp"

#include <algorithm>
#include <cstdint>

#include "language/letters.hpp"

namespace tapir::tools {

namespace {

using View = std::u32string_view;

// `i` may equal s.size() but not pass it, as substr throws beyond the end. Text that is too short
// simply compares unequal.
bool At(View s, std::size_t i, View what) { return s.substr(i, what.size()) == what; }

char32_t AsciiLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

View TrimmedLeft(View s, View blanks = U" \t") {
  const std::size_t start = s.find_first_not_of(blanks);
  return start == View::npos ? View() : s.substr(start);
}

View Trimmed(View s) {
  s = TrimmedLeft(s);
  while (!s.empty() && (s.back() == U' ' || s.back() == U'\t')) s.remove_suffix(1);
  return s;
}

// Where `what` is found in `s` from `from`, ASCII letters of any case alike.
std::size_t FindNoCase(View s, View what, std::size_t from) {
  // The bound is written as a sum because s.size() - what.size() would wrap when `s` is the
  // shorter one.
  for (std::size_t i = from; i + what.size() <= s.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < what.size() && same; ++k) {
      same = AsciiLower(s[i + k]) == AsciiLower(what[k]);
    }
    if (same) return i;
  }
  return View::npos;
}

// The text of an XML character run: &lt; &gt; &amp; &quot; &apos; and character references
// decoded; anything else is left as it stands.
std::u32string XmlText(View s) {
  static constexpr struct {
    View name;
    char32_t c;
  } kEntities[] = {
      {U"lt;", U'<'}, {U"gt;", U'>'}, {U"amp;", U'&'}, {U"quot;", U'"'}, {U"apos;", U'\''}};
  std::u32string out;
  out.reserve(s.size());
  // A single pass, whose output is not read again: "&amp;lt;" becomes "&lt;" and not "<". Likewise
  // "&amp;nbsp;" becomes "&nbsp;", which the wikitext cleaner handles later.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != U'&') {
      out.push_back(s[i]);
      continue;
    }
    bool done = false;
    for (const auto& entity : kEntities) {
      if (At(s, i + 1, entity.name)) {
        out.push_back(entity.c);
        i += entity.name.size();
        done = true;
        break;
      }
    }
    if (!done && At(s, i + 1, U"#")) {
      const bool hex = At(s, i + 2, U"x") || At(s, i + 2, U"X");
      std::size_t k = i + (hex ? 3 : 2);
      std::uint32_t value = 0;
      const std::size_t digits_start = k;
      // Eight digits fit 32 bits in either base, so the value cannot overflow before its range is
      // checked.
      while (k < s.size() && k - digits_start < 8) {
        const char32_t c = AsciiLower(s[k]);
        if (c >= U'0' && c <= U'9') {
          value = value * (hex ? 16 : 10) + (c - U'0');
        } else if (hex && c >= U'a' && c <= U'f') {
          value = value * 16 + (c - U'a' + 10);
        } else {
          break;
        }
        ++k;
      }
      // Zero, surrogates and values above 0x10FFFF are no characters and are left undecoded. For
      // "&#65;" the value is 65 and `i` moves to the semicolon, which the loop then steps over.
      if (k > digits_start && k < s.size() && s[k] == U';' && value != 0 && value <= 0x10FFFF &&
          (value < 0xD800 || value > 0xDFFF)) {
        out.push_back(static_cast<char32_t>(value));
        i = k;
        done = true;
      }
    }
    if (!done) out.push_back(U'&');
  }
  return out;
}

// The elements whose content is no prose.
bool IsHiddenElement(View name) {
  static constexpr View kHidden[] = {U"ref",        U"references",
                                     U"math",       U"chem",
                                     U"ce",         U"code",
                                     U"pre",        U"gallery",
                                     U"timeline",   U"syntaxhighlight",
                                     U"source",     U"score",
                                     U"graph",      U"hiero",
                                     U"imagemap",   U"templatedata",
                                     U"mapframe",   U"maplink",
                                     U"inputbox",   U"categorytree",
                                     U"charinsert", U"templatestyles",
                                     U"indicator",  U"section",
                                     U"noinclude"};
  // The names are compared exactly; Tag passes them in lower case.
  return std::find(std::begin(kHidden), std::end(kHidden), name) != std::end(kHidden);
}

// The elements that mark text up inside a word ("H<sub>2</sub>O"); the others separate words.
bool IsInlineElement(View name) {
  static constexpr View kInline[] = {U"b",    U"i",      U"u",   U"s",     U"small",
                                     U"big",  U"sub",    U"sup", U"span",  U"abbr",
                                     U"font", U"nowiki", U"em",  U"strong"};
  return std::find(std::begin(kInline), std::end(kInline), name) != std::end(kInline);
}

// An interlanguage link's prefix: a language code such as "de", "pt" or "zh-min-nan".
bool IsLanguageCode(View prefix) {
  // `run` counts the letters since the last hyphen and `first` keeps the length of the first run.
  // "zh-min-nan" has runs of 2, 3 and 3 and passes; "talk" fails with 4, and an empty run, as in
  // "de-", fails at once. Only the shape is tested, not a list of languages.
  std::size_t run = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i <= prefix.size(); ++i) {
    if (i < prefix.size() && prefix[i] >= U'a' && prefix[i] <= U'z') {
      ++run;
      continue;
    }
    if (i < prefix.size() && prefix[i] != U'-') return false;
    if (run == 0) return false;
    if (first == 0) first = run;
    run = 0;
  }
  return first >= 2 && first <= 3;
}

// Cleans one line and is then done with. It holds a view of the line and a reference to the state,
// so both must outlive it. Each Step moves i_ forward by at least one character, which is what
// ends the loop in Clean.
class WikitextCleaner {
 public:
  WikitextCleaner(View line, WikiState& state) : line_(line), state_(state) {}

  std::u32string Clean() {
    // Table marks count only when nothing hidden is open at the start of the line; inside a
    // template or a comment the same characters are part of what is dropped.
    if (Plain() && Table()) return out_;
    while (i_ < line_.size()) Step();
    return out_;
  }

 private:
  // Nothing open that hides the line's start.
  bool Plain() const {
    return !state_.comment && state_.templates == 0 && state_.hidden_element.empty() &&
           state_.hidden_links == 0;
  }

  // A table's line (its start, a row, its end), dropped whole; true when the line was one.
  bool Table() {
    const View start = TrimmedLeft(line_, U" \t:");
    if (At(start, 0, U"{|")) {
      // A count rather than a flag, because a table's cell can hold another table; lines are
      // dropped until the outermost one ends.
      ++state_.tables;
      return true;
    }
    if (state_.tables == 0) return false;
    if (At(start, 0, U"|}")) --state_.tables;
    return true;
  }

  // The order of the tests matters. An open comment or hidden element swallows everything up to
  // its end, so those come first. Comments are looked for before templates and hidden links, so
  // that braces or brackets commented out inside these are not counted.
  void Step() {
    const View rest = line_.substr(i_);
    if (state_.comment) {
      const std::size_t end = rest.find(U"-->");
      state_.comment = end == View::npos;
      i_ = end == View::npos ? line_.size() : i_ + end + 3;
      return;
    }
    if (!state_.hidden_element.empty()) {
      // The closing tag is found in any case. If its '>' is not on this line, the rest of the line
      // is dropped and the element still counts as closed.
      const std::size_t close = FindNoCase(line_, U"</" + state_.hidden_element, i_);
      if (close == View::npos) {
        i_ = line_.size();
        return;
      }
      const std::size_t end = line_.find(U'>', close);
      state_.hidden_element.clear();
      i_ = end == View::npos ? line_.size() : end + 1;
      return;
    }
    if (At(rest, 0, U"<!--")) {
      state_.comment = true;
      i_ += 4;
      return;
    }
    // Stands before the test for an open template so that nested ones are counted: "{{a{{b}}c}}d"
    // goes 1, 2, 1, 0 and leaves "d".
    if (At(rest, 0, U"{{")) {
      ++state_.templates;
      i_ += 2;
      return;
    }
    if (state_.templates > 0) {
      if (At(rest, 0, U"}}")) --state_.templates;
      i_ += At(rest, 0, U"}}") ? 2 : 1;
      return;
    }
    if (state_.hidden_links > 0) {
      // A picture's caption may hold links of its own, so pairs are counted: in "[[File:x|a [[b]]
      // c]]" the count goes 1, 2, 1, 0 and the whole link disappears.
      if (At(rest, 0, U"[[")) {
        ++state_.hidden_links;
      } else if (At(rest, 0, U"]]")) {
        --state_.hidden_links;
      }
      i_ += At(rest, 0, U"[[") || At(rest, 0, U"]]") ? 2 : 1;
      return;
    }
    // Most characters open nothing: only these can begin a construct or a link.
    if (std::u32string_view(U"<{}[]&_'hfm/").find(rest[0]) == View::npos) {
      // A construct is only recognised below if its first character is in the set above; support
      // for a new one must extend that set. The letters h, f and m are there for the URL schemes.
      out_.push_back(rest[0]);
      ++i_;
      return;
    }
    if (At(rest, 0, U"[[")) return Link();
    if (At(rest, 0, U"]]")) {
      // The end of a link whose label was kept. The label itself went through Step, so markup
      // inside it is cleaned like any other.
      i_ += 2;
      return;
    }
    if (rest[0] == U'[' && IsUrl(rest.substr(1))) {
      // [url label]: the label stays.
      const std::size_t end = rest.find_first_of(U" ]");
      i_ = end == View::npos ? line_.size() : i_ + end;
      return;
    }
    // The letter test keeps "and//or" from being taken for an address that starts at the slashes.
    if (IsUrl(rest) && (i_ == 0 || !IsAsciiLetter(line_[i_ - 1]))) {
      const std::size_t end = rest.find_first_of(U" \t|]");
      i_ = end == View::npos ? line_.size() : i_ + end;
      out_.push_back(U' ');
      return;
    }
    if (rest[0] == U'<' && Tag()) return;
    if (At(rest, 0, U"__") && MagicWord()) return;
    if (rest[0] == U'&' && Entity()) return;
    if (At(rest, 0, U"''")) {
      while (i_ < line_.size() && line_[i_] == U'\'') ++i_;
      // The whole run of quotes goes without a blank, since bold or italic may start inside a
      // word; a single apostrophe is copied below.
      return;
    }
    out_.push_back(rest[0]);
    ++i_;
  }

  static bool IsUrl(View s) {
    return At(s, 0, U"http://") || At(s, 0, U"https://") || At(s, 0, U"//") ||
           At(s, 0, U"ftp://") || At(s, 0, U"mailto:");
  }

  void Link() {
    const std::size_t start = i_ + 2;
    const std::size_t close = line_.find(U"]]", start);
    const std::size_t pipe = line_.find(U'|', start);
    // npos is the largest value, so the minimum is right when either mark is missing, and npos
    // when both are.
    const std::size_t target_end = std::min(close, pipe);
    View target = line_.substr(start, target_end == View::npos ? View::npos : target_end - start);
    // Leading colons are ignored, so "[[:de:X]]" is judged like "[[de:X]]".
    target = TrimmedLeft(target, U" \t:");
    const std::size_t colon = target.find(U':');
    if (colon != View::npos) {
      std::u32string prefix;
      for (char32_t c : Trimmed(target.substr(0, colon))) prefix.push_back(LowerCase(c));
      const auto& hidden = state_.hidden_prefixes;
      if (std::find(hidden.begin(), hidden.end(), prefix) != hidden.end() ||
          IsLanguageCode(prefix)) {
        // Only the brackets are stepped over here; Step drops the rest, which may go on over later
        // lines.
        state_.hidden_links = 1;
        i_ += 2;
        return;
      }
    }
    // [[target|label]] keeps the label, [[target]] the target.
    i_ = pipe != View::npos && pipe < close ? pipe + 1 : start;
  }

  // An HTML tag, dropped; false when the '<' opens none.
  bool Tag() {
    std::size_t k = i_ + 1;
    const bool closing = k < line_.size() && line_[k] == U'/';
    if (closing) ++k;
    std::u32string name;
    while (k < line_.size() &&
           (IsAsciiLetter(line_[k]) || (!name.empty() && line_[k] >= U'0' && line_[k] <= U'9'))) {
      name.push_back(AsciiLower(line_[k++]));
    }
    if (name.empty()) return false;
    const std::size_t end = line_.find(U'>', k);
    // A tag must end on its own line. On false i_ has not moved, and Step copies the '<' as an
    // ordinary character, as for "a < b".
    if (end == View::npos) return false;
    const bool self_closing = line_[end - 1] == U'/';
    // "<ref name=x/>" has no content and no closing tag; marking it as open would hide the text
    // after it.
    if (!closing && !self_closing && IsHiddenElement(name)) state_.hidden_element = name;
    if (!IsInlineElement(name)) out_.push_back(U' ');
    i_ = end + 1;
    return true;
  }

  // __NOTOC__ and the like.
  bool MagicWord() {
    std::size_t k = i_ + 2;
    while (k < line_.size() && line_[k] >= U'A' && line_[k] <= U'Z') ++k;
    // At least one capital and the closing underscores are needed; otherwise the underscores are
    // copied as they stand.
    if (k == i_ + 2 || !At(line_, k, U"__")) return false;
    i_ = k + 2;
    out_.push_back(U' ');
    return true;
  }

  // &nbsp;, &mdash;, &#160; and the like: a blank.
  bool Entity() {
    std::size_t k = i_ + 1;
    if (k < line_.size() && line_[k] == U'#') ++k;
    const std::size_t name_start = k;
    while (k < line_.size() && k - name_start < 10 &&
           (IsAsciiLetter(line_[k]) || (line_[k] >= U'0' && line_[k] <= U'9'))) {
      ++k;
    }
    // Without a name and a semicolon, as in "AT&T", the ampersand is no reference and Step copies
    // it.
    if (k == name_start || k >= line_.size() || line_[k] != U';') return false;
    i_ = k + 1;
    out_.push_back(U' ');
    return true;
  }

  View line_;
  WikiState& state_;
  std::size_t i_ = 0;
  std::u32string out_;
};

// The value of an XML element on one line, "<ns>0</ns>" giving "0".
View ElementValue(View line) {
  const std::size_t open = line.find(U'>');
  // The search starts at the '>' of the opening tag. The result is a view into `line`, empty when
  // either tag is missing.
  const std::size_t close = line.find(U"</", open == View::npos ? 0 : open);
  if (open == View::npos || close == View::npos) return {};
  return line.substr(open + 1, close - open - 1);
}

void StartPage(WikiState& state) {
  // Everything falls back to its default except the namespace names, which come from the dump's
  // header and hold for all its pages. A field added to WikiState is therefore reset per page
  // unless it is carried over here too.
  WikiState fresh;
  fresh.hidden_prefixes = std::move(state.hidden_prefixes);
  state = std::move(fresh);
}

// The names a dump's header gives the file, category and media namespaces.
void ReadNamespace(View line, WikiState& state) {
  const std::size_t key = line.find(U"key=\"");
  if (key == View::npos) return;
  // The 5 is the length of key=" so that key="14" gives 14. The number is compared as text.
  const View number = line.substr(key + 5, line.find(U'"', key + 5) - key - 5);
  if (number != U"6" && number != U"14" && number != U"-2") return;
  const std::u32string value = XmlText(ElementValue(line));
  std::u32string name;
  // Stored in lower case because Link lowers a prefix before it looks it up here.
  for (char32_t c : Trimmed(value)) name.push_back(LowerCase(c));
  auto& hidden = state.hidden_prefixes;
  if (!name.empty() && std::find(hidden.begin(), hidden.end(), name) == hidden.end()) {
    hidden.push_back(name);
  }
}

}  // namespace

std::optional<std::u32string> CleanWikiLine(std::u32string_view line, WikiState& state) {
  View text;
  if (state.in_text) {
    // Inside the text a line is content from its first character, so the tests for page elements
    // do not apply.
    text = line;
  } else {
    const View start = TrimmedLeft(line);
    if (At(start, 0, U"<siteinfo")) state.in_siteinfo = true;
    if (At(start, 0, U"</siteinfo")) state.in_siteinfo = false;
    if (state.in_siteinfo && At(start, 0, U"<namespace ")) ReadNamespace(start, state);
    if (At(start, 0, U"<page>") || At(start, 0, U"<page ")) {
      StartPage(state);
      state.in_page = true;
    }
    if (!state.in_page) return std::nullopt;
    if (At(start, 0, U"</page>")) {
      StartPage(state);
      return std::nullopt;
    }
    // This and the redirect mark only set a flag, so they take effect only for a text that comes
    // after them in the page.
    if (At(start, 0, U"<ns>"))
      state.skipped = state.skipped || Trimmed(ElementValue(start)) != U"0";
    if (At(start, 0, U"<redirect")) state.skipped = true;
    if (!At(start, 0, U"<text")) return std::nullopt;
    const std::size_t end = start.find(U'>');
    if (end == View::npos || start[end - 1] == U'/') return std::nullopt;  // <text/>: no text
    state.in_text = true;
    text = start.substr(end + 1);
  }
  // Searched before the XML is decoded: an article that writes about this tag has it escaped as
  // &lt;/text&gt;, which would look like the real end afterwards.
  const std::size_t close = text.find(U"</text>");
  if (close != View::npos) {
    text = text.substr(0, close);
    state.in_text = false;
  }
  // Comes after in_text is updated; returning earlier would leave a skipped page's text open and
  // swallow the pages after it.
  if (state.skipped) return std::nullopt;
  const std::u32string wikitext = XmlText(text);
  // Only the first line of a text can make the page a redirect; the flag is cleared by StartPage.
  if (!state.text_begun) {
    state.text_begun = true;
    const View first = TrimmedLeft(wikitext);
    if (FindNoCase(first, U"#redirect", 0) == 0) {
      state.skipped = true;
      return std::nullopt;
    }
  }
  std::u32string prose = WikitextCleaner(wikitext, state).Clean();
  if (!state.in_text) {
    // Whatever the page left open ends with its text.
    state.templates = state.tables = state.hidden_links = 0;
    state.comment = false;
    state.hidden_element.clear();
  }
  if (prose.empty()) return std::nullopt;  // all markup: the line before ended in a blank
  return prose;
}

bool IsWikiPageEnd(std::string_view line) {
  // Lets a caller find page ends without decoding the line. Outside a text, CleanWikiLine resets
  // its state on such a line, so only the namespace names are carried on.
  const std::size_t start = line.find_first_not_of(" \t");
  return start != std::string_view::npos && line.substr(start).starts_with("</page>");
}

}  // namespace tapir::tools
