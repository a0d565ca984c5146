"""The presets window as a keyboard user drives it: opened from the main
window's Presets button (or a row's "Manage Presets..." entry) with real keys,
read through AT-SPI, its small dialogs answered by keys, and the presets
files read and written as the program keeps them."""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import item_menu  # noqa: E402
from segment_editor import ListWindow, Speech  # noqa: E402

DIALOG = "Presets dialog"
LIST = "Presets list"
EXPORT_OPTIONS = "Export options dialog"
TEMPLATE_EDITOR = "Preset metadata dialog"
DASH = "\u2014"

SAVE = "Save current settings as preset..."
APPLY = "Apply"
REPLACE = "Replace with current settings"
EDIT = "Edit metadata..."
RENAME = "Rename..."
DELETE = "Delete"
IMPORT = "Import..."
EXPORT = "Export..."
CLOSE = "Close"
BUTTONS = [SAVE, APPLY, REPLACE, EDIT, RENAME, DELETE, IMPORT, EXPORT, CLOSE]

INCLUDE_OUTPUT = "Include the output destination"
INCLUDE_METADATA = "Include the metadata"
# The template editor's fields for the audio tab, in order.
AUDIO_TEMPLATE_FIELDS = ["Artist", "Album", "Album artist", "Composer", "Year", "Genre", "Comment", "Grouping",
                         "Copyright"]

MANAGE_PRESETS_BUTTON = "Manage presets"
MENU_ENTRY = "Manage Presets..."


def row_text(name, format_label, summary=None):
    """A list row as the dialog writes it."""
    text = "%s %s %s" % (name, DASH, format_label)
    # A summary the format label already ends with is not written twice.
    return text + (" (%s)" % summary if summary and not format_label.endswith("(%s)" % summary) else "")


def preset(name, fmt="mp3", category="audio", settings=None, output=None, metadata=None):
    """A preset record as the presets file holds it."""
    return {"name": name, "category": category, "format": fmt, "settings": settings or {},
            "output": output or {}, "metadata": metadata or {}}


def write_presets_file(config_dir, presets):
    os.makedirs(config_dir, exist_ok=True)
    with open(os.path.join(config_dir, "presets.json"), "w", encoding="utf-8") as f:
        json.dump({"version": 1, "presets": presets}, f, ensure_ascii=False, indent=4)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def stored_presets(program):
    """The presets file the program wrote, as JSON."""
    return read_json(os.path.join(program.config_dir, "presets.json"))


def stored_names(program):
    return [p["name"] for p in stored_presets(program)["presets"]]


class PresetsWindow(ListWindow):
    """The presets dialog of a running program, with what the program says."""

    def __init__(self, program, speech):
        super().__init__(program)
        self.speech = speech
        self.dialog = None

    # -- finding -------------------------------------------------------------------------
    def _showing(self, node):
        return node.getState().contains(self.session.pyatspi.STATE_SHOWING)

    def named_dialog(self, name):
        """The showing dialog carrying `name` as its accessible name (its
        title) or as the start of its description (what it is, where the
        title does not say it)."""
        for node in self.program.find_all("dialog"):
            try:
                if (node.name == name or (node.description or "").startswith(name)) and self._showing(node):
                    return node
            except Exception:
                continue
        return None

    def wait_dialog(self, name, timeout=20):
        return self.program.wait_for(lambda: self.named_dialog(name), timeout, "the %s" % name)

    def wait_gone(self, name, timeout=20):
        self.program.wait_for(lambda: self.named_dialog(name) is None, timeout, "the %s closed" % name)

    def is_open(self):
        return self.named_dialog(DIALOG) is not None

    def list(self):
        node = self.program.find(None, LIST, root=self.dialog, timeout=10)
        if node.getRoleName() == "scroll pane":  # a data view: the table inside carries the rows
            node = self.program.find("table", LIST, root=self.dialog, timeout=10)
        return node

    def button(self, label, root=None):
        return self.program.find("push button", label, root=root or self.dialog, showing=False)

    # -- reading -------------------------------------------------------------------------
    def rows(self):
        node = self.list()
        if node.getRoleName() == "table":
            return [cells[0] for cells in self.program.table_rows(node)]
        return [node.getChildAtIndex(i).name for i in range(node.childCount)]

    def selected(self):
        node = self.list()
        if node.getRoleName() == "table":
            grid = node.queryTable()
            return [r for r in range(grid.nRows) if grid.isRowSelected(r)]
        selection = node.querySelection()
        return [selection.getSelectedChild(i).getIndexInParent() for i in range(selection.nSelectedChildren)]

    def enabled_buttons(self):
        state = self.session.pyatspi.STATE_SENSITIVE
        return [label for label in BUTTONS
                if self._has(label) and self.button(label).getState().contains(state)]

    def _has(self, label):
        try:
            node = self.button(label)
        except AssertionError:
            return False
        return self._showing(node)

    # -- opening and closing -------------------------------------------------------------
    def open_from_button(self, timeout=30):
        """Focuses the shown Presets button and presses Space."""
        buttons = [b for b in self.program.find_all("push button")
                   if b.name == MANAGE_PRESETS_BUTTON and self._showing(b)]
        if not buttons:
            raise AssertionError("no Presets button shows")
        self.program.press(buttons[0], "space")
        return self._wait_open(timeout)

    def open_from_menu(self, table, timeout=30):
        """Opens the focused row's context menu with the Menu key and chooses
        "Manage Presets..."."""
        item_menu.open_menu(self.program, table)
        item_menu.choose(self.program, MENU_ENTRY)
        return self._wait_open(timeout)

    def _wait_open(self, timeout):
        self.dialog = self.wait_dialog(DIALOG, timeout)
        self.program.wait_for(lambda: self.program.find("push button", CLOSE, root=self.dialog, timeout=1),
                              timeout, "the dialog built")
        return self.dialog

    def close(self):
        self.program.press(self.list(), "Escape")
        self.wait_gone(DIALOG)

    # -- acting --------------------------------------------------------------------------
    def select(self, row):
        """Moves the list's selection to `row` with Home and Down."""
        self.program.press(self.list(), "Home", *(["Down"] * row))
        self.program.wait_for(lambda: self.selected() == [row], 10, "row %d selected" % row)

    def push(self, label):
        """Focuses a button of the dialog and presses Space."""
        self.program.press(self.button(label), "space")

    def said(self, action, text, timeout=30):
        """Runs `action` and waits until the program says `text` after it."""
        mark = self.speech.mark()
        action()
        self.speech.wait_said(self.program, mark, text, timeout)
        return self.speech.lines()[mark:]

    def ask_name(self, prompt, timeout=20):
        """The text entry dialog showing `prompt`, and its field (focused)."""
        def find():
            for node in self.program.find_all("dialog"):
                if not self._showing(node) or node is self.dialog:
                    continue
                labels = [label.name for label in self.program.find_all("label", root=node)]
                if prompt in labels:
                    return node
            return None
        box = self.program.wait_for(find, timeout, "the dialog asking %r" % prompt)
        return box, self.text_field(box)

    def enter_name(self, prompt, name):
        """Answers a name question: replaces the field's text and presses Return."""
        box, field = self.ask_name(prompt)
        self.type_into(field, name)
        self.session.key("Return")
        self.program.wait_for(lambda: not self._showing(box), 20, "the name dialog closed")

    def fill(self, field, text):
        """Gives a field the focus and replaces its text by typing."""
        self.program.press(field, "ctrl+a", "BackSpace")
        self.session.type_text(text)
        self.program.wait_for(lambda: self.program.text_of(field) == text, 15, "%r typed" % text)

    def save_as(self, name):
        self.push(SAVE)
        self.enter_name("Preset name:", name)

    def rename_to(self, name):
        self.push(RENAME)
        self.enter_name("New name:", name)

    def file_dialog(self, title, timeout=20):
        """The showing file dialog titled `title`."""
        chooser = self.program.wait_for(lambda: next(
            (d for d in self.program.find_all("file chooser") if d.name == title and self._showing(d)), None),
            timeout, "the file dialog %r" % title)
        return chooser

    def import_file(self, path):
        """Import... then the path typed into the open-file dialog's location field."""
        self.push(IMPORT)
        chooser = self.file_dialog("Import Presets")
        field = self.location_field(chooser)
        self.type_into(field, path)
        self.confirm_file_dialog(chooser)

    def export_to(self, path, include_output=True, include_metadata=True, expect_metadata_box=True, inspect=None):
        """Export... with the options' boxes set as asked (after `inspect` has
        looked at the options dialog), then the path typed into the save
        dialog's name field; returns the name it proposed."""
        self.push(EXPORT)
        options = self.wait_dialog(EXPORT_OPTIONS)
        self.program.wait_for(lambda: self.program.find("push button", "Export", root=options, timeout=1),
                              20, "the options built")
        if inspect:
            inspect(options)
        checked = self.session.pyatspi.STATE_CHECKED
        for label, wanted in ((INCLUDE_OUTPUT, include_output), (INCLUDE_METADATA, include_metadata)):
            if label == INCLUDE_METADATA and not expect_metadata_box:
                continue
            box = self.program.find("check box", label, root=options)
            if box.getState().contains(checked) != wanted:
                self.program.press(box, "space")
                self.program.wait_for(lambda: box.getState().contains(checked) == wanted, 10, label)
        self.program.press(self.button("Export", root=options), "space")
        self.wait_gone(EXPORT_OPTIONS)
        chooser = self.file_dialog("Export Presets")
        field = self.text_field(chooser)
        proposed = self.program.text_of(field)
        self.type_into(field, path)
        self.confirm_file_dialog(chooser)
        return proposed

    def answer_box(self, containing, button):
        box = self.program.alert(containing)
        self.program.answer(box, button)
        self.program.wait_for(lambda: not self._showing(box), 20, "the box closed")


def start_speech(test, files, config, presets=None, table_name="Audio files list", record=True):
    """Starts the program on `files` with `config` and, when given, a presets
    file; speech is recorded (unless `record` is false: it then goes to the
    desktop's speech service, where a screen reader's voice says it too).
    Returns the program, its list (None without files) and the recorded
    speech."""
    appdata = tempfile.mkdtemp(prefix="appdata-", dir=test.session.tmp)
    config_dir = os.path.join(appdata, "Tovrelle")
    os.makedirs(config_dir)
    with open(os.path.join(config_dir, "config.json"), "w") as f:
        json.dump(config, f)
    if presets is not None:
        write_presets_file(config_dir, presets)
    speech = Speech(os.path.join(appdata, "speech.txt"))
    program = test.start(args=list(files), appdata=appdata,
                         extra_env={"TOVRELLE_SPEECH_RECORD": speech.path} if record else None)
    program.find("frame", "Tovrelle", timeout=30)
    table = None
    if files:
        table = program.find("table", table_name, timeout=30)
        program.wait_for(lambda: len(program.table_rows(table)) == len(files), timeout=60, message="rows")
    return program, table, speech


CONTROL_ROLES = ("push button", "table", "list", "text", "check box", "combo box", "radio button", "spin button",
                 "toggle button")


def controls(program, root):
    """(role, accessible name) of every control showing below `root`, in tree order."""
    showing = program.session.pyatspi.STATE_SHOWING
    found = []
    for node in program.find_all(root=root):
        try:
            if node.getRoleName() in CONTROL_ROLES and node.getState().contains(showing):
                found.append((node.getRoleName(), node.name))
        except Exception:
            continue
    return found
