#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The prose of a MediaWiki XML dump (the pages-articles form that wikis publish), line by line.
namespace tapir::tools {

// What the cleaning carries from one line of the dump to the next.
struct WikiState {
  // Link prefixes (lower case) whose links are dropped whole: files, images, categories, media,
  // and the dump's own names for those namespaces.
  std::vector<std::u32string> hidden_prefixes = {U"file", U"image", U"category", U"media"};
  bool in_siteinfo = false;
  // The page being read, if any: whether it is left out (a redirect, or not in the article
  // namespace 0), and whether its text has begun and is still open.
  bool in_page = false;
  bool skipped = false;
  bool in_text = false;
  bool text_begun = false;
  // The wikitext's constructs left open at the line's end.
  int templates = 0;              // {{ ... }}
  int tables = 0;                 // {| ... |}
  int hidden_links = 0;           // [[File:...]] and the links inside its caption
  bool comment = false;           // <!-- ... -->
  std::u32string hidden_element;  // an element whose content is dropped, such as ref
};

// The prose of one line of a dump, or nullopt for a line of markup or of a page left out: the
// text of the articles' <text> elements, XML entities decoded, with templates, tables,
// references and other elements of no prose (math, code, gallery, ...), comments, file and
// category links, interlanguage links, HTML tags, entities and magic words dropped, external
// links reduced to their label, and [[target|label]] to its label, [[target]] to its target.
// `state` carries what is open; a line holding "</page>" leaves it as the dump's header left it.
std::optional<std::u32string> CleanWikiLine(std::u32string_view line, WikiState& state);

// True for a line holding the end of a page ("</page>"), after which every page's cleaning starts
// from the same state.
bool IsWikiPageEnd(std::string_view line);

}  // namespace tapir::tools
