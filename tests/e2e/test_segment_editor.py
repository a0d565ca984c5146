"""The "Cut / Split" window on a 90-second file with two silences, opened from
its row's context menu with real keys: what it shows and names, every menu
entry with its key, editing and moving by keys with the rows and spoken
texts each step gives, undo and redo, silence jumps, going to a typed time,
and cut projects saved, opened, refused, and the unsaved-cuts question; an
edit in a long plan leaves the cells a screen reader holds alive."""
import json
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
import segment_editor  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from segment_editor import at, rows_of, status, timecode  # noqa: E402

NAME = "talk.wav"
WHOLE = rows_of((0, 90000, True))

# The menu bar, menu by menu: entry names (a key the window handles itself is
# written after the label), separators as "-", submenus with their entries.
# The key column is the accelerator GTK exposes, as (modifiers, key).
MENUS = [
    ("File", [
        ("Export as one file (remove discarded segments)", ({"Primary"}, "e")),
        ("Export as separate files (one per kept region)", ({"Primary", "Shift"}, "e")),
        "-",
        ("Save project...", ({"Primary"}, "s")),
        ("Open project...", ({"Primary"}, "o")),
        "-",
        ("Close", ({"Primary"}, "w")),
    ]),
    ("Playback", [
        "Play / Stop  (Space)",
        "Pause / Resume  (Ctrl+Space)",
        "Play current segment",
        "Montage mode: skip discarded parts  (M)",
        "Verify the cut (real export join)  (V)",
        "-",
        "Scrub on move (audio preview)",
    ]),
    ("Navigation", [
        "Backward  (Left)",
        "Forward  (Right)",
        "Previous cut  (Ctrl+Left)",
        "Next cut  (Ctrl+Right)",
        "Go to start  (Home)",
        "Go to end  (End)",
        ("Go to position...", ({"Primary"}, "g")),
        "-",
        "Previous silence  (Alt+Left)",
        "Next silence  (Alt+Right)",
        "-",
        ("Step", ["Finer step  (-)", "Coarser step  (+)", "-", "10 ms", "100 ms", "1 second", "10 seconds",
                  "1 minute"]),
    ]),
    ("Edit", [
        ("Undo", ({"Primary"}, "z")),
        ("Redo", ({"Primary"}, "y")),
        "-",
        "Mark region start  (S)",
        "Mark region end  (E)",
        "Add a cut here  (X)",
        "Keep / Discard segment  (K)",
        "Merge with next segment (remove cut)  (Del)",
        "-",
        "Move segment start to current position",
        "Move segment end to current position",
    ]),
    ("Options", ["Announce playback actions", "Announce position when moving"]),
    ("Help", [("Keyboard shortcuts", (set(), "f1"))]),
]
# Entries a user reaches only through the menu: no key to show.
NO_KEY = {"Play current segment", "Scrub on move (audio preview)", "Move segment start to current position",
          "Move segment end to current position", "Announce playback actions", "Announce position when moving",
          "10 ms", "100 ms", "1 second", "10 seconds", "1 minute"}


def accelerator(binding):
    """(modifiers, key) of an AT-SPI key binding ("mnemonic;sequence;<Primary>e")."""
    last = (binding or "").split(";")[-1]
    return set(re.findall(r"<(\w+)>", last)), re.sub(r"<\w+>", "", last).lower()


class TableRebuilds:
    """How often a table told the screen reader to drop all it knew of it
    (a model change): counted from the events a screen reader receives."""

    EVENT = "object:model-changed"

    def __init__(self, pyatspi, table):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.pyatspi = pyatspi
        self.table = table
        self.seen = 0
        pyatspi.Registry.registerEventListener(self._on_event, self.EVENT)
        self._drain()
        self.seen = 0

    def _on_event(self, event):
        if event.source == self.table:
            self.seen += 1

    def _drain(self):
        # A query answered by the program comes after every event it sent before.
        self.table.queryTable().nRows
        while self.context.pending():
            self.context.iteration(False)

    def count(self):
        self._drain()
        self.pyatspi.Registry.deregisterEventListener(self._on_event, self.EVENT)
        return self.seen


class SegmentEditorTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        folder = tempfile.mkdtemp(prefix="cut-", dir=cls.session.tmp)
        cls.source = media.noise_with_silences(os.path.join(folder, NAME))
        cls.points = media.silence_points(cls.source)
        assert len(cls.points) == 2 and 29500 < cls.points[0] < 30500 and 59500 < cls.points[1] < 60500, cls.points

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="work-", dir=self.session.tmp)

    def open(self, extra_env=None, wait_silences=True):
        program, table, speech = segment_editor.start_program(self, self.source, extra_env)
        editor = segment_editor.open_editor(program, table, speech, NAME)
        if wait_silences:
            editor.wait_status_bar(status("1 second", 1, 2), timeout=60)
        return editor

    def steps(self, editor, table):
        """Each step: keys, the sentences they say, then optionally the rows and
        the selected row, and the status bar."""
        for step in table:
            keys, said = step[0], step[1]
            # Later steps build on each: the first wrong one ends the test.
            try:
                self.assertEqual(editor.say(keys, said), said)
                if len(step) > 2 and step[2] is not None:
                    editor.wait_rows(step[2], step[3] if len(step) > 3 else None)
                if len(step) > 4:
                    editor.wait_status_bar(step[4])
            except AssertionError as e:
                raise AssertionError("keys %r: %s" % (keys, e))

    def gate_silence_detection(self):
        """An ffmpeg stand-in first on PATH that holds silence detection back
        until the test opens the gate; every other run goes straight through."""
        bin_dir = os.path.join(self.folder, "bin")
        os.makedirs(bin_dir)
        gate = os.path.join(self.folder, "gate-open")
        real = shutil.which("ffmpeg")
        with open(os.path.join(bin_dir, "ffmpeg"), "w") as f:
            f.write("#!/bin/sh\ncase \"$*\" in *silencedetect*) while [ ! -e '%s' ]; do sleep 0.1; done;; esac\n"
                    "exec '%s' \"$@\"\n" % (gate, real))
        os.chmod(os.path.join(bin_dir, "ffmpeg"), 0o755)
        self.addCleanup(lambda: open(gate, "w").close())
        return {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}, gate

    # -- 1. what the window shows --------------------------------------------------------

    def test_opening_shows_the_plan_the_status_and_every_entry_with_its_key(self):
        env, gate = self.gate_silence_detection()
        editor = self.open(extra_env=env, wait_silences=False)
        program = editor.program
        self.assertEqual(editor.frame.name, "Cut / Split \u2014 talk.wav")
        labels = [n.name for n in program.find_all("label", root=editor.frame)]
        self.assertIn("Total duration: 00:01:30.000", labels)
        self.assertEqual(editor.position_line(), "Current position: 00:00:00.000")
        grid = editor.segments.queryTable()
        self.assertEqual([grid.getColumnHeader(c).name for c in range(grid.nColumns)], segment_editor.COLUMNS)
        editor.wait_rows(WHOLE, 0)

        # Until detection ends the status names the step and the kept regions
        # only, and a silence jump asks to wait.
        self.assertEqual(editor.status_bar(), status("1 second", 1))
        self.assertEqual(editor.say(["alt+Right"], ["Detecting silences, please wait"]),
                         ["Detecting silences, please wait"])
        open(gate, "w").close()
        editor.wait_status_bar(status("1 second", 1, 2), timeout=60)
        self.assertEqual(editor.status_bar(), "Step: 1 second   |   Kept regions: 1   |   Silences: 2")

        # The menu bar: every entry in its place, each showing its key.
        bar = program.find("menu bar", root=editor.frame)
        menus = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
        self.assertEqual([m.name for m in menus], [title for title, _ in MENUS])
        for menu, (title, wanted) in zip(menus, MENUS):
            with self.subTest(menu=title):
                self.assertEqual(self.read_menu(menu), wanted)
        checked = self.session.pyatspi.STATE_CHECKED
        states = {item.name: item.getState().contains(checked)
                  for item in program.find_all(None, root=bar) if item.getRoleName().endswith("menu item")}
        self.assertEqual({name: states[name] for name in (
            "1 second", "10 ms", "Montage mode: skip discarded parts  (M)", "Scrub on move (audio preview)",
            "Announce playback actions", "Announce position when moving")},
            {"1 second": True, "10 ms": False, "Montage mode: skip discarded parts  (M)": False,
             "Scrub on move (audio preview)": False, "Announce playback actions": True,
             "Announce position when moving": True})
        # One audio stream: no stream to choose for the preview.
        self.assertNotIn("Preview audio track", [m.name for m in program.find_all("menu", root=bar)])
        for item in program.find_all(None, root=bar):
            if item.getRoleName().endswith("menu item") and item.name not in NO_KEY:
                with self.subTest(entry=item.name):
                    self.assertTrue(item.name.endswith(")") and "  (" in item.name
                                    or accelerator(item.queryAction().getKeyBinding(0))[1],
                                    "%r shows no key" % item.name)

        # F1 reaches the key list.
        editor.keys("F1")
        box = program.alert("Keyboard shortcuts:")
        self.assertEqual(box.name, "Keyboard shortcuts")
        text = "\n".join(n.name for n in program.find_all("label", root=box) if n.name)
        for line in ("Alt+Left / Alt+Right: previous / next silence", "X: add a cut here",
                     "Ctrl+G: go to a position   Ctrl+W: close"):
            self.assertIn(line, text)
        program.answer(box, "OK")
        program.wait_for(editor.no_message_box, 20, "the key list closed")

    def test_closing_during_silence_detection_stops_it_and_the_program_goes_on(self):
        env, _gate = self.gate_silence_detection()
        editor = self.open(extra_env=env, wait_silences=False)
        program = editor.program
        pid = program.process.pid
        detection = program.wait_for(lambda: segment_editor.children(pid, "ffmpeg"), 30, "the detection running")
        # Nothing edited: closing asks nothing, and the detection does not outlive the window.
        editor.keys("ctrl+w")
        editor.wait_closed()
        self.assertTrue(editor.no_message_box())
        program.wait_for(lambda: not set(detection) & set(segment_editor.children(pid, "ffmpeg")), 30,
                         "the detection's ffmpeg %r to end" % list(detection))
        self.assertIsNone(program.process.poll())
        program.find("frame", "Tovrelle")

    def read_menu(self, menu):
        entries = []
        for i in range(menu.childCount):
            item = menu.getChildAtIndex(i)
            role = item.getRoleName()
            if role == "separator":
                entries.append("-")
            elif role == "menu":
                entries.append((item.name, self.read_menu(item)))
            else:
                modifiers, key = accelerator(item.queryAction().getKeyBinding(0))
                entries.append((item.name, (modifiers, key)) if key else item.name)
        return entries

    # -- 2. editing by keys ----------------------------------------------------------------

    def test_editing_keys_give_their_rows_and_spoken_texts_and_undo_redo_them(self):
        editor = self.open()
        s10 = status("10 seconds", 1, 2)
        self.steps(editor, [
            (["ctrl+y"], ["Nothing to redo"]),
            (["e"], ["Mark a region start first"]),
            (["x"], ["No cut added here"], WHOLE),
            # X at 0 left the undo stack empty.
            (["ctrl+z"], ["Nothing to undo"], WHOLE),
            (["Right"], [at(1000, 1, 1)]),
            (["Left", "Left"], [at(0, 1, 1), at(0, 1, 1)]),
            (["ctrl+Up"], ["Step: 10 seconds"], WHOLE, 0, s10),
            (["Right"], [at(10000, 1, 1)]),
            (["x"], ["Cut added at 00:00:10.000"], rows_of((0, 10000, True), (10000, 90000, True)), 1, s10),
            (["Right"] * 4, [at(20000, 2, 2), at(30000, 2, 2), at(40000, 2, 2), at(50000, 2, 2)]),
            (["s"], ["Region start marked at 00:00:50.000"]),
            (["Left", "Left"], [at(40000, 2, 2), at(30000, 2, 2)]),
            # The end before the start: the region runs from the lower end.
            (["e"], ["Discard region created from 00:00:30.000 to 00:00:50.000"],
             rows_of((0, 10000, True), (10000, 30000, True), (30000, 50000, False), (50000, 90000, True)), 2,
             status("10 seconds", 2, 2)),
            (["e"], ["Mark a region start first"]),
            # Shift does not matter for the letters; a region needs two places.
            (["shift+s", "e"], ["Region start marked at 00:00:30.000", "Region start and end are identical"]),
            (["k"], ["Segment 3: keep"],
             rows_of((0, 10000, True), (10000, 30000, True), (30000, 50000, True), (50000, 90000, True)), 2, s10),
            (["Delete"], ["Cut removed; segments merged"],
             rows_of((0, 10000, True), (10000, 30000, True), (30000, 90000, True)), 2, s10),
            (["Right", "Right"], [at(40000, 3, 3), at(50000, 3, 3)]),
        ])
        after_delete = rows_of((0, 10000, True), (10000, 30000, True), (30000, 90000, True))

        # Moving a boundary from the Edit menu: the third segment's start comes to 50 s.
        mark = editor.speech.mark()
        editor.menu("alt+e", "Move segment start to current position")
        self.assertEqual(editor.speech.wait_new(editor.program, mark, 1), ["Boundary moved to 00:00:50.000"])
        editor.wait_rows(rows_of((0, 10000, True), (10000, 50000, True), (50000, 90000, True)), 2)
        # At 60 s the second segment's start can come no further than 1 ms before its end.
        self.steps(editor, [(["Right"], [at(60000, 3, 3)])])
        editor.keys("Up")
        editor.wait_rows(rows_of((0, 10000, True), (10000, 50000, True), (50000, 90000, True)), 1)
        mark = editor.speech.mark()
        editor.menu("alt+e", "Move segment start to current position")
        self.assertEqual(editor.speech.wait_new(editor.program, mark, 1), ["Boundary moved to 00:00:49.999"])
        editor.wait_rows(rows_of((0, 49999, True), (49999, 50000, True), (50000, 90000, True)), 1)
        # The last segment has no end to move.
        editor.keys("Down")
        editor.wait_rows(rows_of((0, 49999, True), (49999, 50000, True), (50000, 90000, True)), 2)
        mark = editor.speech.mark()
        editor.menu("alt+e", "Move segment end to current position")
        self.assertEqual(editor.speech.wait_new(editor.program, mark, 1), ["This boundary cannot be moved here"])
        self.steps(editor, [
            (["ctrl+Delete"], ["The last segment has no following cut to remove"],
             rows_of((0, 49999, True), (49999, 50000, True), (50000, 90000, True)), 2),
            # Three undos take back both moves and the merge; a redo brings the merge back.
            (["ctrl+z"] * 3, ["Undone"] * 3,
             rows_of((0, 10000, True), (10000, 30000, True), (30000, 50000, True), (50000, 90000, True)), 0, s10),
            (["ctrl+y"], ["Redone"], after_delete, 0, s10),
        ])

    def test_moves_by_cut_silence_and_typed_time_and_escape_keeps_the_window(self):
        editor = self.open()
        first, second = self.points
        self.steps(editor, [
            (["alt+Left"], ["No more silence"]),
            (["alt+Right"], [at(first, 1, 1)]),
            (["alt+Right"], [at(second, 1, 1)]),
            (["alt+Right"], ["No more silence"]),
            (["alt+Left"], [at(first, 1, 1)]),
            (["x"], ["Cut added at %s" % timecode(first)],
             rows_of((0, first, True), (first, 90000, True)), 1),
            (["End"], [at(90000, 2, 2)]),
            (["alt+Left"], [at(second, 2, 2)]),
            (["ctrl+Left"], [at(first, 2, 2)]),
            (["ctrl+Left"], [at(0, 1, 2)]),
            (["ctrl+Left"], [at(0, 1, 2)]),
            (["ctrl+Right"], [at(first, 2, 2)]),
            (["ctrl+Right"], [at(90000, 2, 2)]),
            (["Home"], [at(0, 1, 2)]),
            (["ctrl+Up", "ctrl+Up", "ctrl+Up"], ["Step: 10 seconds", "Step: 1 minute", "Step: 1 minute"]),
            (["minus", "ctrl+Down"], ["Step: 10 seconds", "Step: 1 second"]),
            # Enter on the selected row (the one after the cut) goes to its start.
            (["Return"], [at(first, 2, 2)], rows_of((0, first, True), (first, 90000, True)), 1),
        ])
        editor.wait_position_line(first)

        # Go to a typed time: minutes and seconds with a fraction.
        self.go_to(editor, "1:15.5", [at(75500, 2, 2)])
        editor.wait_position_line(75500)
        # A negative time (after a blank, which is dropped) goes to the start.
        self.go_to(editor, " -5", [at(0, 1, 2)])
        self.go_to(editor, "2,5", [at(2500, 1, 2)])
        # Text that is no time is answered, and the position stays.
        self.go_to(editor, "1:2:3:4", ["Invalid time"])
        box = editor.program.alert("Please enter a valid time (HH:MM:SS.mmm).")
        self.assertEqual(box.name, "Invalid time")
        editor.program.answer(box, "OK")
        editor.program.wait_for(editor.no_message_box, 20, "the warning closed")
        editor.wait_position_line(2500)

        # Escape neither closes the window nor asks anything; the keys still work.
        mark = editor.speech.mark()
        editor.keys("Escape")
        self.steps(editor, [(["Right"], [at(3500, 1, 2)])])
        self.assertEqual(editor.speech.lines()[mark:], [at(3500, 1, 2)])
        self.assertTrue(editor.is_open())
        self.assertTrue(editor.no_message_box())

        # "+" and "-" as typed on the main keyboard (Shift+= for the plus) and on the keypad.
        self.steps(editor, [
            (["KP_Add"], ["Step: 10 seconds"]),
            (["KP_Subtract"], ["Step: 1 second"]),
            (["plus"], ["Step: 10 seconds"]),
        ])

    def go_to(self, editor, text, said):
        mark = editor.speech.mark()
        editor.keys("ctrl+g")
        dialog = editor.dialog("dialog", "Go to position")
        labels = [n.name for n in editor.program.find_all("label", root=dialog)]
        self.assertIn("Go to position (HH:MM:SS.mmm):", labels)
        field = editor.text_field(dialog)
        self.assertEqual(editor.program.text_of(field), "")
        editor.type_into(field, text)
        self.session.key("Return")
        self.assertEqual(editor.speech.wait_new(editor.program, mark, len(said)), said)

    # -- 4. cut projects and closing ---------------------------------------------------------

    def test_projects_save_reopen_ask_and_refuse_and_closing_asks_only_with_unsaved_cuts(self):
        editor = self.open()
        program = editor.program
        cut = rows_of((0, 20000, True), (20000, 40000, False), (40000, 70000, True), (70000, 90000, True))
        self.steps(editor, [
            (["ctrl+Up", "Right", "Right"], ["Step: 10 seconds", at(10000, 1, 1), at(20000, 1, 1)]),
            (["s", "Right", "Right", "e"], ["Region start marked at 00:00:20.000", at(30000, 1, 1),
                                            at(40000, 1, 1),
                                            "Discard region created from 00:00:20.000 to 00:00:40.000"]),
            (["Right", "Right", "Right", "x"], [at(50000, 3, 3), at(60000, 3, 3), at(70000, 3, 3),
                                                "Cut added at 00:01:10.000"], cut, 3),
        ])

        # Save: the dialog proposes the file's name; a typed path is written.
        project = os.path.join(self.folder, "my cuts.tovrellecut")
        mark = editor.speech.mark()
        editor.keys("ctrl+s")
        dialog = editor.dialog("file chooser", "Save project")
        name_field = editor.text_field(dialog)
        self.assertEqual(program.text_of(name_field), "talk.tovrellecut")
        self.assertIn("Cut project (*.tovrellecut)", [c.name for c in program.find_all("combo box", root=dialog)])
        editor.type_into(name_field, project)
        editor.confirm_file_dialog(dialog)
        editor.speech.wait_said(program, mark, "Project saved")
        editor.wait_status_bar("Project saved.")
        with open(project, encoding="utf-8") as f:
            saved = json.load(f)
        self.assertEqual(list(saved), ["app", "version", "source", "source_name", "duration_ms", "plan"])
        self.assertEqual({k: saved[k] for k in ("app", "version", "source", "source_name", "duration_ms")},
                         {"app": "tovrelle-cut", "version": 1, "source": self.source, "source_name": NAME,
                          "duration_ms": 90000})
        self.assertEqual(saved["plan"], {"duration_ms": 90000, "segments": [
            {"start_ms": 0, "end_ms": 20000, "keep": True, "label": ""},
            {"start_ms": 20000, "end_ms": 40000, "keep": False, "label": ""},
            {"start_ms": 40000, "end_ms": 70000, "keep": True, "label": ""},
            {"start_ms": 70000, "end_ms": 90000, "keep": True, "label": ""}]})

        # Saved: closing asks nothing.
        editor.keys("ctrl+w")
        editor.wait_closed()
        self.assertTrue(editor.no_message_box())

        # A new editor starts from one segment; the project brings the cuts back.
        table = program.find("table", "Audio files list")
        editor = segment_editor.open_editor(program, table, editor.speech, NAME)
        editor.wait_rows(WHOLE, 0)
        self.open_project(editor, project)
        editor.speech.wait_said(program, editor.last_mark, "Project opened")
        editor.wait_rows(cut, 0)
        # Opening is undoable.
        self.steps(editor, [(["ctrl+z"], ["Undone"], WHOLE, 0), (["ctrl+y"], ["Redone"], cut, 0)])

        # A project made for another file asks first; No leaves the plan.
        other = os.path.join(self.folder, "other.tovrellecut")
        with open(other, "w", encoding="utf-8") as f:
            json.dump({"app": "tovrelle-cut", "version": 1, "source": "/elsewhere/other.wav",
                       "source_name": "other.wav", "duration_ms": 60000,
                       "plan": {"duration_ms": 60000, "segments": [
                           {"start_ms": 0, "end_ms": 45000, "keep": True, "label": ""},
                           {"start_ms": 45000, "end_ms": 60000, "keep": False, "label": ""}]}}, f)
        question = "This project was made for a different file (other.wav). Load it anyway?"
        self.open_project(editor, other)
        box = program.alert(question)
        self.assertEqual(box.name, "Open project")
        program.answer(box, "No")
        program.wait_for(editor.no_message_box, 20, "the question closed")
        editor.wait_rows(cut, 0)
        # Yes loads it, fitted to this file's 90 seconds.
        self.open_project(editor, other)
        program.answer(program.alert(question), "Yes")
        editor.speech.wait_said(program, editor.last_mark, "Project opened")
        fitted = rows_of((0, 45000, True), (45000, 60000, False), (60000, 90000, True))
        editor.wait_rows(fitted, 0)

        # A project that names no file loads without a question (the missing
        # end of the file comes back kept).
        anonymous = os.path.join(self.folder, "anonymous.tovrellecut")
        with open(anonymous, "w", encoding="utf-8") as f:
            json.dump({"source_name": "", "plan": {"segments": [
                {"start_ms": 0, "end_ms": 45000, "keep": True},
                {"start_ms": 45000, "end_ms": 75000, "keep": False}]}}, f)
        self.open_project(editor, anonymous)
        editor.speech.wait_said(program, editor.last_mark, "Project opened")
        self.assertTrue(editor.no_message_box())
        loaded = rows_of((0, 45000, True), (45000, 75000, False), (75000, 90000, True))
        editor.wait_rows(loaded, 0)

        # A damaged project is refused with the reason; the plan stays.
        damaged = os.path.join(self.folder, "damaged.tovrellecut")
        with open(damaged, "w", encoding="utf-8") as f:
            f.write('{"app": "tovrelle-cut", "plan": {"segments": [')
        self.open_project(editor, damaged)
        box = program.alert("Could not open the project.")
        self.assertEqual(box.name, "Error")
        message = [n.name for n in program.find_all("label", root=box) if "Could not open" in (n.name or "")][0]
        # The reason follows on the next line.
        self.assertRegex(message, r"^Could not open the project\.\n\S")
        program.answer(box, "OK")
        program.wait_for(editor.no_message_box, 20, "the error closed")
        editor.wait_rows(loaded, 0)

        # Unsaved cuts: closing asks; No keeps the window, Yes closes it.
        self.steps(editor, [(["Home", "ctrl+Up", "Right", "x"],
                             [at(0, 1, 3), "Step: 10 seconds", at(10000, 1, 3), "Cut added at 00:00:10.000"])])
        for answer in ("No", "Yes"):
            editor.keys("ctrl+w")
            box = program.alert("Close without saving? Your cuts will be lost.")
            self.assertEqual(box.name, "Cut / Split")
            program.answer(box, answer)
            program.wait_for(editor.no_message_box, 20, "the question closed")
            if answer == "No":
                editor.wait_rows(rows_of((0, 10000, True), (10000, 45000, True), (45000, 75000, False),
                                         (75000, 90000, True)), 1)
                self.assertTrue(editor.is_open())
        editor.wait_closed()
        # The main window lives on.
        program.find("frame", "Tovrelle")

    def test_a_project_of_300000_segments_opens_without_holding_the_window(self):
        # A five-minute file cut into 300,000 pieces of one millisecond, every
        # third one discarded: read off the window's thread, then shown whole.
        count = 300000
        source = media.tone(os.path.join(self.folder, "long.wav"), seconds=count / 1000)
        program, table, speech = segment_editor.start_program(self, source)
        editor = segment_editor.open_editor(program, table, speech, "long.wav")
        project = os.path.join(self.folder, "fine cuts.tovrellecut")
        segments = [{"start_ms": i, "end_ms": i + 1, "keep": i % 3 != 2, "label": ""} for i in range(count)]
        with open(project, "w", encoding="utf-8") as f:
            json.dump({"app": "tovrelle-cut", "version": 1, "source": source, "source_name": "long.wav",
                       "duration_ms": count, "plan": {"duration_ms": count, "segments": segments}}, f, indent=2)
        # Something to undo afterwards, made before opening.
        self.steps(editor, [(["Right", "x"], [at(1000, 1, 1), "Cut added at 00:00:01.000"])])
        # Found while the list is short: a search of the window afterwards
        # would walk the accessible cells of 300,000 rows.
        bar = program.find("status bar", root=editor.frame)

        self.open_project(editor, project)
        # Said by the window as the read starts, before the plan is there.
        editor.speech.wait_said(program, editor.last_mark, "Opening project", timeout=60)
        editor.speech.wait_said(program, editor.last_mark, "Project opened", timeout=120)
        said = editor.speech.lines()[editor.last_mark:]
        self.assertLess(said.index("Opening project"), said.index("Project opened"))
        grid = editor.segments.queryTable()
        program.wait_for(lambda: grid.nRows == count, 60, "every segment in the list")
        expected = rows_of((0, 1, True), (1, 2, True), (2, 3, False))
        self.assertEqual([[grid.getAccessibleAt(r, c).name for c in range(5)] for r in range(3)], expected)
        self.assertEqual([grid.getAccessibleAt(count - 1, c).name for c in range(5)],
                         [str(count), timecode(count - 1), timecode(count), timecode(1), "Discard"])
        self.assertEqual(list(grid.getSelectedRows()), [0])
        program.wait_for(lambda: bar.name == status("1 second", count // 3), 60, "the kept regions counted")
        # The focus stayed in the list, and the window answers the next keys at once.
        focused = program.session.pyatspi.STATE_FOCUSED
        self.assertTrue(editor.segments.getState().contains(focused))
        self.steps(editor, [
            (["End"], [at(count, count, count, kept=False)]),
            (["ctrl+z"], ["Undone"]),
        ])
        program.wait_for(lambda: grid.nRows == 2, 60, "the plan before the project")
        editor.wait_rows(rows_of((0, 1000, True), (1000, count, True)), 0)

    def test_an_edit_in_a_long_plan_keeps_the_cells_a_screen_reader_holds_and_renumbers_them(self):
        # 3,000 segments of 30 ms: a cut near the start moves the number of
        # almost every row after it.
        count, length = 3000, 30
        program, table, speech = segment_editor.start_program(self, self.source)
        editor = segment_editor.open_editor(program, table, speech, NAME)
        project = os.path.join(self.folder, "short cuts.tovrellecut")
        segments = [{"start_ms": i * length, "end_ms": (i + 1) * length, "keep": True, "label": ""}
                    for i in range(count)]
        with open(project, "w", encoding="utf-8") as f:
            json.dump({"app": "tovrelle-cut", "version": 1, "source": self.source, "source_name": NAME,
                       "duration_ms": 90000, "plan": {"duration_ms": 90000, "segments": segments}}, f)
        self.open_project(editor, project)
        editor.speech.wait_said(program, editor.last_mark, "Project opened", timeout=120)
        grid = editor.segments.queryTable()
        program.wait_for(lambda: grid.nRows == count, 60, "every segment in the list")

        def read(rows):
            return [[grid.getAccessibleAt(r, c).name for c in range(5)] for r in rows]

        def segment(number, start, end):
            return [str(number), timecode(start), timecode(end), timecode(end - start), "Keep"]

        # A screen reader went over the first rows and the last one: it holds their cells.
        self.assertEqual(read(range(40))[33], segment(34, 990, 1020))
        self.assertEqual(read([count - 1]), [segment(count, 89970, 90000)])

        # The number cells the reader holds of rows the cut will move.
        held = [grid.getAccessibleAt(r, 0) for r in (33, 34, 35, 39)]
        rebuilds = TableRebuilds(program.session.pyatspi, editor.segments)
        # At 1 s (inside the 34th segment) a cut goes in.
        self.steps(editor, [(["Right", "x"], [at(1000, 34, count), "Cut added at 00:00:01.000"])])
        program.wait_for(lambda: grid.nRows == count + 1, 30, "the new row")
        # The table was not rebuilt: the cells the reader holds live on and
        # say their rows' new numbers, and every row reads as the plan is.
        self.assertEqual(rebuilds.count(), 0)
        defunct = program.session.pyatspi.STATE_DEFUNCT
        self.assertEqual([(c.name, c.getState().contains(defunct)) for c in held],
                         [("34", False), ("36", False), ("37", False), ("41", False)])
        self.assertEqual(read([32, 33, 34, 35, 39]), [segment(33, 960, 990), segment(34, 990, 1000),
                                                      segment(35, 1000, 1020), segment(36, 1020, 1050),
                                                      segment(40, 1140, 1170)])
        self.assertEqual(read([count]), [segment(count + 1, 89970, 90000)])
        # The new row is the selected one, and the focus is in the list.
        self.assertEqual(list(grid.getSelectedRows()), [34])
        self.assertTrue(editor.segments.getState().contains(program.session.pyatspi.STATE_FOCUSED))

    def open_project(self, editor, path):
        editor.last_mark = editor.speech.mark()
        editor.keys("ctrl+o")
        dialog = editor.dialog("file chooser", "Open project")
        editor.type_into(editor.location_field(dialog), path)
        editor.confirm_file_dialog(dialog)


if __name__ == "__main__":
    main()
