"""Keeps the user manuals true to the program and readable by screen readers.

Every command of the main window's command table, every entry of the
"Cut / Split" window's menus and every dialog and window title must be named
in both manuals (the French one with the French catalogue's text), and both
pages must be well-formed HTML with one h1, headings that never skip a level,
a contents list whose links all lead somewhere, header cells in every table,
key names in kbd elements and the page's language set.

Usage: check_manual.py SOURCE_DIR
"""
import html
import html.parser
import os
import re
import sys

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
# Elements whose text is no prose to look for key names in.
CODE_LIKE = {"kbd", "code", "pre", "samp", "style", "title"}
KEY_NAME = re.compile(r"\b(?:Ctrl|Alt|Shift)\+(?:[A-Z0-9]\b|F[0-9]{1,2}\b|[A-Z][a-z]+)")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def c_string(literal):
    """The text of the adjacent C string literals in `literal`."""
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', literal)
    return "".join(bytes(p, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8") for p in parts)


def label_text(label):
    """A menu label as a reader finds it in the manual: no mnemonic, the fixed
    part before any placeholder or file name."""
    text = label.replace("&", "")
    text = re.split(r"\{|\s[-\u2014]\s|:\s*$", text)[0]
    return text.strip().rstrip(":(").strip()


def main_window_commands(top):
    table = read(os.path.join(top, "src/ui/models/command_table.h"))
    body = table[table.index("main_commands()"):]
    body = body[:body.index("return table;")]
    return [c_string(m) for m in re.findall(r'N_\(("(?:[^"\\]|\\.)*")\)', body)]


def editor_menu_entries(top):
    source = read(os.path.join(top, "src/ui/segment_editor/segment_editor_menus.cpp"))
    start = source.index("void SegmentEditorFrame::_build_menu_bar()")
    end = source.index("void SegmentEditorFrame::_sync_menu_marks()")
    body = source[start:end]
    labels = [c_string(m) for m in re.findall(r'(?:N_|tr)\(("(?:[^"\\]|\\.)*")\)', body)]
    model = read(os.path.join(top, "src/ui/models/segment_editor_model.h"))
    steps = model[model.index("_STEP_CHOICES{{"):]
    steps = steps[:steps.index("}};")]
    labels += [c_string(m) for m in re.findall(r'N_\(("(?:[^"\\]|\\.)*")\)', steps)]
    return [label for label in labels if label_text(label)]


def window_titles(top):
    titles = []
    for folder, _, files in os.walk(os.path.join(top, "src/ui")):
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            source = read(os.path.join(folder, name))
            for m in re.finditer(r'wx(?:Dialog|Frame)\(\s*\w+\s*,\s*wxID_ANY\s*,\s*(?:tr|trf)\(("(?:[^"\\]|\\.)*")',
                                 source):
                titles.append(c_string(m.group(1)))
    for m in re.finditer(r'std::string MetadataEditorModel::title\(\) const \{(.*?)\n\}',
                         read(os.path.join(top, "src/ui/models/metadata_editor_model.cpp")), re.S):
        titles += [c_string(s) for s in re.findall(r'_translatef?\(("(?:[^"\\]|\\.)*")', m.group(1))]
    return titles


def french_catalogue(top):
    """msgid -> msgstr of the French catalogue."""
    entries = {}
    msgid, msgstr, current = [], [], None

    def finish():
        if msgid:
            entries[c_string(" ".join(msgid))] = c_string(" ".join(msgstr))

    for line in read(os.path.join(top, "locales/fr/LC_MESSAGES/base.po")).splitlines():
        if line.startswith("msgid "):
            finish()
            msgid, msgstr, current = [], [], None
            current = msgid
            line = line[6:]
        elif line.startswith("msgstr "):
            current = msgstr
            line = line[7:]
        elif not line.startswith('"'):
            current = None
            continue
        if current is not None:
            current.append(line)
    finish()
    return entries


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.faults = []
        self.open = []
        self.headings = []  # (level, text)
        self.ids = set()
        self.links = []
        self.lang = None
        self.text = []
        self.prose = []  # text outside kbd/code, for key names
        self.tables = []  # whether each table had a header cell
        self._heading = None
        self._nav_depth = 0
        self.nav_links = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "html":
            self.lang = attrs.get("lang")
        if "id" in attrs:
            if attrs["id"] in self.ids:
                self.faults.append("the id %r is used twice" % attrs["id"])
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
            if self._nav_depth:
                self.nav_links.append(attrs["href"])
        if tag == "nav":
            self._nav_depth += 1
        if tag == "table":
            self.tables.append(False)
        if tag == "th" and self.tables:
            self.tables[-1] = True
        if re.fullmatch(r"h[1-6]", tag):
            self._heading = [int(tag[1]), ""]
        if tag not in VOID:
            self.open.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1][0] != tag:
            expected = self.open[-1] if self.open else ("nothing", 0)
            self.faults.append("line %d: </%s> closes <%s> of line %d" % (self.getpos()[0], tag, *expected))
            for i in range(len(self.open) - 1, -1, -1):
                if self.open[i][0] == tag:
                    del self.open[i:]
                    break
            return
        self.open.pop()
        if tag == "nav":
            self._nav_depth -= 1
        if re.fullmatch(r"h[1-6]", tag) and self._heading:
            self.headings.append((self._heading[0], " ".join(self._heading[1].split())))
            self._heading = None

    def handle_data(self, data):
        self.text.append(data)
        if self._heading:
            self._heading[1] += data
        if not any(tag in CODE_LIKE for tag, _ in self.open):
            self.prose.append(data)


def page_faults(path, language):
    page = Page()
    page.feed(read(path))
    page.close()
    faults = list(page.faults)
    faults += ["<%s> of line %d is never closed" % entry for entry in page.open]
    if page.lang != language:
        faults.append("the page's lang is %r, not %r" % (page.lang, language))
    levels = [level for level, _ in page.headings]
    if levels.count(1) != 1 or not levels or levels[0] != 1:
        faults.append("the page needs exactly one h1, first: %r" % levels)
    for (before, _), (level, text) in zip(page.headings, page.headings[1:]):
        if level > before + 1:
            faults.append("the heading %r (h%d) skips a level after an h%d" % (text, level, before))
    if not page.nav_links:
        faults.append("no contents list of links")
    for link in page.links:
        if link.startswith("#") and link[1:] not in page.ids:
            faults.append("the link %r leads nowhere" % link)
    if not all(page.tables):
        faults.append("a table without header cells")
    for key in sorted(set(KEY_NAME.findall("".join(page.prose)))):
        faults.append("the key name %r is not in a kbd element" % key)
    return faults, html.unescape("".join(page.text))


def normalised(text):
    return " ".join(text.replace("\u00a0", " ").replace("\u2019", "'").split())


def main():
    top = sys.argv[1]
    catalogue = french_catalogue(top)
    wanted = [("main window command", label) for label in main_window_commands(top)]
    wanted += [("editor menu entry", label) for label in editor_menu_entries(top)]
    wanted += [("window title", label) for label in window_titles(top)]
    faults = []
    for language in ("en", "fr"):
        path = os.path.join(top, "docs", language, "index.html")
        page_fault_list, text = page_faults(path, language)
        faults += ["%s: %s" % (path, fault) for fault in page_fault_list]
        text = normalised(text)
        for kind, label in wanted:
            shown = label if language == "en" else catalogue.get(label) or label
            needle = normalised(label_text(shown))
            if needle not in text:
                faults.append("%s: the %s %r is not described" % (path, kind, needle))
    if not wanted:
        faults.append("no command, menu entry or title found in the sources: the check reads the wrong files")
    for fault in faults:
        print(fault)
    if faults:
        print("manual: %d fault(s)" % len(faults))
        return 1
    print("manual: %d names found in both manuals; both pages are well-formed" % len(wanted))
    return 0


if __name__ == "__main__":
    sys.exit(main())
