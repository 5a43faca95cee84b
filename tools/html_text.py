#!/usr/bin/env python3
"""Prints the prose of HTML pages and Mallard help pages as plain UTF-8 text, a line a paragraph.

    tools/html_text.py PAGE...   (the pages' text goes to standard output, in the order given)

Left out: the head and the pages' metadata, scripts and styles, program listings and screens,
and the inline markup of commands, keys, menu items, file names, options, packages and other
literal text, which would teach letter runs of no language. The navigation of the pages
(headers, footers, side bars, the table of contents) is left out too, since it repeats on
every page, and so is hidden text.
"""
import html.parser
import sys

# Elements whose whole content is left out.
SKIPPED_ELEMENTS = {
    "head", "script", "style", "pre", "code", "tt", "kbd", "samp", "var",
    "header", "footer", "nav", "aside",
    # Mallard's metadata and literal inline text.
    "info", "cmd", "key", "keyseq", "gui", "guiseq", "file", "sys", "input", "output", "app",
    "screen", "media",
}
# DocBook's classes of literal inline text (on span, em, strong and so on).
SKIPPED_CLASSES = {
    "application", "command", "computeroutput", "email", "envar", "filename", "function",
    "guibutton", "guilabel", "guimenu", "guimenuitem", "keycap", "literal", "option",
    "package", "parameter", "prompt", "replaceable", "systemitem", "userinput", "uri",
    "varname", "navheader", "navfooter", "toc", "list-of-tables", "list-of-examples",
    "list-of-figures", "programlisting", "screen", "synopsis", "indexterm", "index",
    # LibreOffice's help: menu items, keys, product names, macOS variants, the debug box.
    "menuitem", "keycode", "productname", "MAC", "debug", "input", "bug",
}
BLOCK_ELEMENTS = {
    "p", "div", "br", "li", "dt", "dd", "td", "th", "tr", "h1", "h2", "h3", "h4", "h5", "h6",
    "title", "table", "ul", "ol", "dl", "blockquote", "section", "body",
    # Mallard's blocks.
    "page", "item", "terms", "tree", "steps", "list", "note", "example", "comment", "figure",
}
VOID_ELEMENTS = {"br", "img", "hr", "meta", "link", "input", "area", "base", "col", "wbr"}


class Prose(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []  # (tag, skipped) of the open elements
        self.line = []
        self.out = []

    def skipping(self):
        return any(skipped for _, skipped in self.stack)

    def end_line(self):
        text = " ".join("".join(self.line).split())
        if text:
            self.out.append(text)
        self.line = []

    def handle_starttag(self, tag, attrs):
        if tag in BLOCK_ELEMENTS:
            self.end_line()
        if tag in VOID_ELEMENTS:
            return
        classes = set()
        for name, value in attrs:
            if name == "class" and value:
                classes.update(value.split())
        hidden = any(name == "hidden" for name, _ in attrs)
        self.stack.append(
            (tag, hidden or tag in SKIPPED_ELEMENTS or bool(classes & SKIPPED_CLASSES)))

    def handle_endtag(self, tag):
        if tag in BLOCK_ELEMENTS:
            self.end_line()
        # Close the innermost open element of that name (HTML leaves some unclosed).
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i][0] == tag:
                del self.stack[i:]
                break

    def handle_data(self, data):
        if not self.skipping():
            self.line.append(data)


def main():
    out = sys.stdout
    for name in sys.argv[1:]:
        with open(name, encoding="utf-8", errors="strict") as page:
            parser = Prose()
            parser.feed(page.read())
            parser.close()
            parser.end_line()
            for line in parser.out:
                out.write(line + "\n")


if __name__ == "__main__":
    main()
