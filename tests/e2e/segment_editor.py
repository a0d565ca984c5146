"""The "Cut / Split" window as a keyboard user reaches it: opened from a list
row's context menu with real keys, read through AT-SPI, with every spoken
sentence recorded to a file (the program's recording speech output)."""
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import item_menu  # noqa: E402

MENU_ENTRY = "Cut / Split..."
DASH = "\u2014"
COLUMNS = ["#", "Start", "End", "Duration", "State"]


def timecode(ms):
    """"HH:MM:SS.mmm", as the editor writes every time."""
    ms = max(int(round(ms)), 0)
    hours, rest = divmod(ms, 3600000)
    minutes, rest = divmod(rest, 60000)
    seconds, millis = divmod(rest, 1000)
    return "%02d:%02d:%02d.%03d" % (hours, minutes, seconds, millis)


def rows_of(*segments):
    """The list's expected cells for (start_ms, end_ms, kept) segments."""
    return [[str(i + 1), timecode(start), timecode(end), timecode(end - start), "Keep" if kept else "Discard"]
            for i, (start, end, kept) in enumerate(segments)]


def at(ms, index, total, kept=True):
    """The position announcement after a move."""
    return "%s %s segment %d of %d, %s" % (timecode(ms), DASH, index, total, "keep" if kept else "discard")


def status(step, kept, silences=None):
    text = "Step: %s   |   Kept regions: %d" % (step, kept)
    if silences:
        text += "   |   Silences: %d" % silences
    return text


class Speech:
    """What the program said, one sentence a line ("! " or "+ " first)."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8") as f:
            return [line.rstrip("\n")[2:] for line in f]

    def mark(self):
        return len(self.lines())

    def wait_new(self, program, mark, count, timeout=30):
        """The sentences said after `mark`, once there are `count` of them."""
        try:
            program.wait_for(lambda: len(self.lines()) >= mark + count, timeout, "speech")
        except AssertionError:
            raise AssertionError("%d sentence(s) wanted, said %r (before: %r)" % (
                count, self.lines()[mark:], self.lines()[max(mark - 3, 0):mark]))
        return self.lines()[mark:]

    def wait_said(self, program, mark, text, timeout=30):
        try:
            program.wait_for(lambda: text in self.lines()[mark:], timeout, "speech")
        except AssertionError:
            raise AssertionError("%r never said; said %r" % (text, self.lines()[mark:]))


class Dialogs:
    """The dialogs a window of a running program opens, answered by keys."""

    def __init__(self, program):
        self.program = program
        self.session = program.session

    def dialog(self, role, name, timeout=20):
        return self.program.wait_for(lambda: next(
            (d for d in self.program.find_all(role) if d.name == name
             and d.getState().contains(self.session.pyatspi.STATE_SHOWING)), None), timeout, "%s %r" % (role, name))

    def text_field(self, dialog):
        """The dialog's text field (the focused one when several show), given
        the X input focus: without a window manager a new dialog owns it only
        once one of its widgets asks for it."""
        pyatspi = self.session.pyatspi

        def shown_fields():
            shown = [t for t in self.program.find_all("text", root=dialog)
                     if t.getState().contains(pyatspi.STATE_SHOWING)]
            return [t for t in shown if t.getState().contains(pyatspi.STATE_FOCUSED)] or shown
        entry = self.program.wait_for(shown_fields, 15, "a text field")[0]
        entry.queryComponent().grabFocus()
        self.program.wait_for(lambda: entry.getState().contains(pyatspi.STATE_FOCUSED), 10, "focus in the field")
        return entry

    def location_field(self, dialog):
        """An open-file dialog's location field, shown by Ctrl+L from its file list."""
        pyatspi = self.session.pyatspi
        files = self.program.wait_for(lambda: [t for t in self.program.find_all("table", root=dialog)
                                               if t.getState().contains(pyatspi.STATE_SHOWING)], 15, "the file list")
        self.program.press(files[0], "ctrl+l")
        return self.text_field(dialog)

    def type_into(self, entry, text):
        """Replaces what the field holds by typing, as a user does."""
        self.session.key("ctrl+a", "BackSpace")
        self.session.type_text(text)
        self.program.wait_for(lambda: self.program.text_of(entry) == text, 15, "%r typed" % text)

    def confirm_file_dialog(self, dialog):
        """Return in a file dialog's name field. GTK's field may spend the first
        Return on its completion of the typed folder; a user then presses it
        again, and so does this."""
        showing = self.session.pyatspi.STATE_SHOWING
        for _ in range(2):
            self.session.key("Return")
            try:
                self.program.wait_for(lambda: not dialog.getState().contains(showing), 10, "the dialog closed")
                return
            except AssertionError:
                continue
        raise AssertionError("the file dialog stayed open after two Returns")


class ListWindow(Dialogs):
    """A window with one list, read by its rows() and selected()."""

    def wait_rows(self, rows, selected=None, timeout=20):
        def matches():
            return self.rows() == rows and (selected is None or self.selected() == [selected])
        try:
            self.program.wait_for(matches, timeout, "rows")
        except AssertionError:
            raise AssertionError("rows %r, selected %r; wanted %r, selected %r" % (
                self.rows(), self.selected(), rows, selected))


class Editor(ListWindow):
    """One open editor window of a running program."""

    def __init__(self, program, frame, speech, title):
        super().__init__(program)
        self.title = title
        self.frame = frame
        self.speech = speech
        self.segments = program.find("table", "Segments", root=frame, timeout=20)

    # -- reading -------------------------------------------------------------------------
    def rows(self):
        return self.program.table_rows(self.segments)

    def selected(self):
        grid = self.segments.queryTable()
        return [r for r in range(grid.nRows) if grid.isRowSelected(r)]

    def status_bar(self):
        return self.program.find("status bar", root=self.frame).name

    def position_line(self):
        return self.program.text_of(self.program.find(None, "Current position", root=self.frame))

    def wait_status_bar(self, text, timeout=30):
        try:
            self.program.wait_for(lambda: self.status_bar() == text, timeout, "status")
        except AssertionError:
            raise AssertionError("status bar %r; wanted %r" % (self.status_bar(), text))

    def wait_position_line(self, ms, timeout=20):
        wanted = "Current position: " + timecode(ms)
        try:
            self.program.wait_for(lambda: self.position_line() == wanted, timeout, "position line")
        except AssertionError:
            raise AssertionError("position line %r; wanted %r" % (self.position_line(), wanted))

    def is_open(self):
        return any(f.name == self.title for f in self.program.find_all("frame"))

    def wait_closed(self, timeout=20):
        self.program.wait_for(lambda: not self.is_open(), timeout, "the editor closed")

    # -- acting --------------------------------------------------------------------------
    def keys(self, *keys):
        """Real keys pressed with the segment list focused."""
        self.program.press(self.segments, *keys)

    def say(self, keys, said, timeout=30):
        """Presses keys and returns exactly what was said for them."""
        mark = self.speech.mark()
        self.keys(*keys)
        got = self.speech.wait_new(self.program, mark, len(said), timeout)
        return got

    def menu(self, menu_key, entry):
        """Chooses a menu bar entry the keyboard way: Alt+letter, arrows, Return."""
        self.keys(menu_key)
        item_menu.choose(self.program, entry)

    def no_message_box(self):
        return not [d for d in self.program.find_all("alert")
                    if d.getState().contains(self.session.pyatspi.STATE_SHOWING)]


def children(pid, name):
    """Children of `pid` whose command name is `name`, zombies included:
    {child pid: its command line}."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().split(b"\0")
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        if parent == pid and comm == name:
            found[int(entry)] = [part.decode("utf-8", "replace") for part in cmdline if part]
    return found


def start_program(test, source, extra_env=None):
    """Starts the program on one audio file with speech recorded; returns it,
    its audio list and the recorded speech."""
    appdata = tempfile.mkdtemp(prefix="appdata-", dir=test.session.tmp)
    os.makedirs(os.path.join(appdata, "Tovrelle"))
    with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
        json.dump({"last_format_audio": "mp3"}, f)
    speech = Speech(os.path.join(appdata, "speech.txt"))
    env = {"TOVRELLE_SPEECH_RECORD": speech.path}
    env.update(extra_env or {})
    program = test.start(args=[source], appdata=appdata, extra_env=env)
    program.find("frame", "Tovrelle", timeout=30)
    table = program.find("table", "Audio files list", timeout=30)
    program.wait_for(lambda: len(program.table_rows(table)) == 1, timeout=60, message="the row")
    return program, table, speech


def open_editor(program, table, speech, name, timeout=30):
    """Opens the editor on the list's first row from its context menu, with
    the Menu key, the arrows and Return."""
    program.press(table, "Home")
    item_menu.open_menu(program)
    item_menu.choose(program, MENU_ENTRY)
    title = "Cut / Split %s %s" % (DASH, name)
    frame = program.wait_for(lambda: next((f for f in program.find_all("frame") if f.name == title), None),
                             timeout, "the editor titled %r" % title)
    editor = Editor(program, frame, speech, title)
    # The list takes the focus once the window shows.
    focused = program.session.pyatspi.STATE_FOCUSED
    program.wait_for(lambda: editor.segments.getState().contains(focused), timeout, "focus in the segment list")
    return editor
