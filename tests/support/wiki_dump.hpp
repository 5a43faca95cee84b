/*
 * Pairs an input for a wiki reader with the output expected of it: kWikiDump is the XML,
 * kWikiDumpProse the plain words left of it. Of the six pages, Tapir, Odd and Horse give prose.
 * The other three give none: one has a redirect element, one a redirect only in its text, and one
 * lies in namespace 4. A change to a page's prose needs the same change in the expected text,
 * which follows the order of the pages.
 */
#pragma once

#include <string_view>

// A small MediaWiki XML dump, written for the tests in the form wikis publish (pages-articles),
// and the prose that is to be taken from it.
namespace tapir::support {

// Held against kWikiDumpProse, a link gives its label, so "herbivore|plant eaters" leaves "plant
// eaters", while a bare web address leaves nothing, hence "the guide or .". Templates, references,
// comments, tables, formulas, and image and category links go whole, with whatever nests in them,
// under German and English prefixes alike. The nbsp entity is escaped twice, so it is still an
// entity after the XML is decoded. The template in Odd never closes and takes the rest of its
// text. New text must not hold a closing parenthesis followed by a double quote, which would end
// the raw string.
inline constexpr std::string_view kWikiDump =
    R"(<mediawiki xmlns="http://www.mediawiki.org/xml/export-0.11/" xml:lang="de">
  <siteinfo>
    <sitename>Wikipedia</sitename>
    <namespaces>
      <namespace key="-2" case="first-letter">Medium</namespace>
      <namespace key="0" case="first-letter" />
      <namespace key="4" case="first-letter">Wikipedia</namespace>
      <namespace key="6" case="first-letter">Datei</namespace>
      <namespace key="14" case="first-letter">Kategorie</namespace>
    </namespaces>
  </siteinfo>
  <page>
    <title>Tapir</title>
    <ns>0</ns>
    <id>1</id>
    <revision>
      <id>10</id>
      <contributor><username>Someone</username></contributor>
      <comment>the edit comment is no prose</comment>
      <model>wikitext</model>
      <format>text/x-wiki</format>
      <text bytes="900" xml:space="preserve">{{Infobox animal
| name = Tapir {{lang|la|Tapirus}}
| image = Tapir.jpg
}}'''Tapirs''' are large [[herbivore|plant eaters]] of the [[forest]]s.&lt;ref name="a"&gt;A book,
page 12.&lt;/ref&gt; They live in [[South America|America]] and Asia.&lt;ref name="a" /&gt;
&lt;!-- a comment
that spans lines --&gt;The tapir&amp;nbsp;has a short trunk.
[[Datei:Tapir.jpg|thumb|A tapir in the [[zoo]]]]
[[File:Tapir2.jpg|mini|Another [[picture]] of one]]
{| class="wikitable"
|-
! Kind !! Weight
|-
| lowland || 250
|}
== Diet ==
Tapirs eat &lt;b&gt;fruit&lt;/b&gt;&lt;br /&gt;and leaves, see [https://example.org the guide] or https://example.org/x.
&lt;math&gt;x^2&lt;/math&gt;__NOTOC__
[[Kategorie:Tiere]]
[[Category:Mammals]]
[[en:Tapir]]</text>
      <sha1>abc</sha1>
    </revision>
  </page>
  <page>
    <title>Tapirus</title>
    <ns>0</ns>
    <id>2</id>
    <redirect title="Tapir" />
    <revision>
      <text bytes="20" xml:space="preserve">#WEITERLEITUNG [[Tapir]]</text>
    </revision>
  </page>
  <page>
    <title>Wikipedia:About</title>
    <ns>4</ns>
    <id>3</id>
    <revision>
      <text bytes="30" xml:space="preserve">This page is about the project.</text>
    </revision>
  </page>
  <page>
    <title>Tapir horse</title>
    <ns>0</ns>
    <id>4</id>
    <revision>
      <text bytes="40" xml:space="preserve">#REDIRECT [[Tapir]]
the redirect's text</text>
    </revision>
  </page>
  <page>
    <title>Odd</title>
    <ns>0</ns>
    <id>5</id>
    <revision>
      <text bytes="50" xml:space="preserve">An open {{template
that never ends</text>
    </revision>
  </page>
  <page>
    <title>Horse</title>
    <ns>0</ns>
    <id>6</id>
    <revision>
      <text bytes="30" xml:space="preserve">Horses are related to tapirs.
[[Datei:Horse.jpg|mini|A horse]] [[Kategorie:Tiere]]</text>
      <text xml:space="preserve" />
    </revision>
  </page>
</mediawiki>
)";

// The words of the prose kept from kWikiDump, in their order.
inline constexpr std::string_view kWikiDumpProse =
    "Tapirs are large plant eaters of the forests.\n"
    "They live in America and Asia.\n"
    "The tapir has a short trunk.\n"
    "Diet\n"
    "Tapirs eat fruit and leaves, see the guide or .\n"
    "An open\n"
    "Horses are related to tapirs.\n";

}  // namespace tapir::support
