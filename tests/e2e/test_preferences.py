"""Edit > Preferences as a screen-reader user meets it (Ctrl+, and real keys,
read through AT-SPI), what its choices do to the next conversion, the restart
that a language change offers, and Help > Documentation."""
import json
import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
import segment_editor  # noqa: E402
from harness import E2ETestCase, main, program_path  # noqa: E402
from test_settings_dialog import FocusTracker  # noqa: E402

DIALOG = "Preferences dialog"

# role, accessible name, description (the tooltip), in layout order
LANGUAGE = ("combo box", "Application language", "Choose the language used by the application interface.")
SOURCE = ("radio button", "Output in source folder", "")
CUSTOM = ("radio button", "Output in specific folder", "")
PATH_TEXT = ("text", "Custom output folder path", "Selected destination folder path.")
BROWSE = ("push button", "Browse output folder", "")
ASK = ("radio button", "Ask output folder each time", "")
POLICY = ("combo box", "Existing file policy", "Choose what to do if an output file already exists.")
OPEN_FOLDER = ("check box", "Open output folder when done", "")
METADATA = ("check box", "Preserve original metadata",
            "Keep tags, chapters and embedded cover art from the source file when possible.")
STRUCTURE = ("check box", "Preserve original subfolder structure",
             "When converting to a specific folder, recreate the subfolders of the added folders under the "
             "destination instead of placing all files together.")
NAMING = ("combo box", "M4B chapter naming", "How chapters are named when merging files into an M4B audiobook.")
CONCURRENCY = ("combo box", "Max concurrent conversions", "Set how many conversions can run at the same time.")
THREADS = ("combo box", "FFmpeg threads per conversion", "Set how many FFmpeg threads each conversion can use.")
CONTINUE = ("check box", "Continue batch after an error", "")
UPDATES = ("check box", "Check for updates automatically at startup",
           "Check GitHub for a new version when the application starts.")
PRERELEASES = ("check box", "Also offer pre-release versions (beta/release candidates)",
               "Receive early test versions in addition to stable releases. When a stable version is later "
               "published, it is offered as an update too.")
OK = ("push button", "Save preferences", "")
CANCEL = ("push button", "Cancel preferences", "")
CONTROLS = [LANGUAGE, SOURCE, CUSTOM, PATH_TEXT, BROWSE, ASK, POLICY, OPEN_FOLDER, METADATA, STRUCTURE, NAMING,
            CONCURRENCY, THREADS, CONTINUE, UPDATES, PRERELEASES, OK, CANCEL]
ROLES = sorted({control[0] for control in CONTROLS})
ROW_LABELS = ["Application language", "Existing file policy", "M4B chapter naming", "Max concurrent conversions",
              "FFmpeg threads per conversion"]
GROUPS = ["Language", "Output", "Execution"]


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def processes_with_appdata(appdata):
    """Ids of the program's processes that run on the configuration folder given."""
    wanted = ("APPDATA=" + appdata).encode()
    binary = os.path.realpath(program_path())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath("/proc/%s/exe" % entry) != binary:
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if wanted in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def end_process(pid):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        for _ in range(50):
            if not os.path.exists("/proc/%d" % pid):
                return
            time.sleep(0.1)


class PreferencesTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.focus = FocusTracker(cls.session.pyatspi)

    def tab_to(self, control):
        """Moves the focus with Tab until it is on the control, as a user does
        (a GTK drop-down takes no focus from AT-SPI)."""
        for _ in range(25):
            if self.focus.current() == control[:2]:
                return
            before = self.focus.current()
            self.session.key("Tab")
            self.focus.wait(lambda focus: focus != before, 3, "the next stop", fail=False)
        self.focus.wait(lambda focus: focus == control[:2], 1, "focus on %s %r" % control[:2])

    def folder(self, prefix):
        return tempfile.mkdtemp(prefix=prefix, dir=self.session.tmp)

    def make_appdata(self, config):
        appdata = self.folder("appdata-")
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(config, f)
        return appdata

    @staticmethod
    def config(program):
        with open(os.path.join(program.config_dir, "config.json"), encoding="utf-8") as f:
            return json.load(f)

    def showing(self, node):
        return node.getState().contains(self.session.pyatspi.STATE_SHOWING)

    def open_preferences(self, program):
        program.find("frame", "Tovrelle", timeout=30)
        self.session.key("ctrl+comma")
        dialog = program.wait_for(lambda: self.shown_dialog(program), timeout=20, message="the Preferences dialog")
        program.wait_for(lambda: program.find(*OK[:2], root=dialog, timeout=1), message="dialog built")
        return dialog

    def shown_dialog(self, program):
        for dialog in program.find_all("dialog"):
            # Named by its title; what it is follows as its description.
            if (dialog.name, dialog.description) == ("Preferences", DIALOG) and self.showing(dialog):
                return dialog
        return None

    def focused_in(self, program, root):
        focused = self.session.pyatspi.STATE_FOCUSED
        return [node for node in program.find_all(root=root) if node.getState().contains(focused)]

    def control(self, program, dialog, control):
        return program.find(*control[:2], root=dialog)

    @staticmethod
    def selected_entry(combo):
        return combo.querySelection().getSelectedChild(0).name

    # -- a. every control named; the choices stored and used by the next run --------------

    def test_every_control_is_named_and_the_choices_drive_the_next_conversion(self):
        sources = self.folder("src-")
        out = self.folder("out-")
        files = [media.tone(os.path.join(sources, name + ".wav"), 1, 300 + 90 * i)
                 for i, name in enumerate(["a", "b", "c", "d", "e"])]
        with open(os.path.join(out, "a.mp3"), "wb") as f:
            f.write(b"an earlier output, to be left alone")
        # Conversions into the chosen folder wait at a gate, so the test sees how
        # many run at once; everything else goes straight to ffmpeg.
        bin_dir = self.folder("bin-")
        log, gate = os.path.join(bin_dir, "runs.log"), os.path.join(bin_dir, "gate")
        write_script(os.path.join(bin_dir, "ffmpeg"),
                     "#!/bin/sh\ncase \"$*\" in *'%s/'*)\n"
                     "  echo start >> '%s'\n"
                     "  while [ ! -e '%s' ]; do sleep 0.1; done\n"
                     "  '%s' \"$@\"; status=$?\n"
                     "  echo end >> '%s'\n"
                     "  exit $status;;\nesac\nexec '%s' \"$@\"\n"
                     % (out, log, gate, shutil.which("ffmpeg"), log, shutil.which("ffmpeg")))
        self.addCleanup(lambda: open(gate, "w").close())
        elsewhere = self.folder("elsewhere-")
        appdata = self.make_appdata({"last_format_audio": "mp3", "output_mode": "source",
                                     "custom_output_path": elsewhere, "existing_output_policy": "rename",
                                     "max_concurrent_jobs": 1})
        program = self.start(args=files, appdata=appdata,
                             extra_env={"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")})
        table = program.find("table", "Audio files list", timeout=30)
        program.wait_for(lambda: len(program.table_rows(table)) == 5, timeout=60, message="rows")

        dialog = self.open_preferences(program)
        self.assertEqual(dialog.getRoleName(), "dialog")
        for role, name, description in CONTROLS:
            with self.subTest(control=name):
                node = program.find(role, name, root=dialog)
                self.assertEqual(node.description, description)
        labels = [n.name for n in program.find_all("label", root=dialog) if self.showing(n)]
        for label in ROW_LABELS:
            self.assertIn(label, labels)
        # The group frames are named and never take the focus.
        for group in GROUPS:
            frame = program.find(None, group, root=dialog)
            self.assertFalse(frame.getState().contains(self.session.pyatspi.STATE_FOCUSABLE), group)
        # What the store held, shown.
        self.assertTrue(self.control(program, dialog, SOURCE).getState().contains(self.session.pyatspi.STATE_CHECKED))
        self.assertEqual(program.text_of(self.control(program, dialog, PATH_TEXT)), elsewhere)
        self.assertFalse(self.control(program, dialog, BROWSE).getState().contains(self.session.pyatspi.STATE_ENABLED))
        self.assertEqual(self.selected_entry(self.control(program, dialog, POLICY)), "Rename automatically")
        self.assertEqual(self.selected_entry(self.control(program, dialog, CONCURRENCY)), "1 conversion")
        self.assertEqual(self.selected_entry(self.control(program, dialog, THREADS)).split(" (")[0], "Automatic")

        # "Specific folder:" by arrow key: Browse comes alive and takes the focus.
        program.press(self.control(program, dialog, SOURCE), "Down")
        browse = self.control(program, dialog, BROWSE)
        program.wait_for(lambda: browse.getState().contains(self.session.pyatspi.STATE_FOCUSED), timeout=10,
                         message="the focus on Browse")
        self.assertTrue(self.control(program, dialog, CUSTOM).getState().contains(self.session.pyatspi.STATE_CHECKED))
        self.assertTrue(browse.getState().contains(self.session.pyatspi.STATE_ENABLED))
        path_text = self.control(program, dialog, PATH_TEXT)
        # Browse, then Cancel: the path stays; Browse again and choose the folder.
        self.session.key("Return")
        chooser = program.find("file chooser", "Select Output Folder", timeout=15)
        self.session.key("Escape")
        program.wait_for(lambda: not self.showing(chooser), message="the folder chooser closed")
        self.assertEqual(program.text_of(path_text), elsewhere)
        program.press(browse, "Return")
        chooser = program.find("file chooser", "Select Output Folder", timeout=15)
        # Typed into the location field, as a user who knows the folder does.
        dialogs = segment_editor.Dialogs(program)
        dialogs.type_into(dialogs.location_field(chooser), out + "/")
        dialogs.confirm_file_dialog(chooser)
        program.wait_for(lambda: program.text_of(path_text) == out, message="the chosen folder shown")
        policy = self.control(program, dialog, POLICY)
        self.tab_to(POLICY)
        self.session.key("End")
        program.wait_for(lambda: self.selected_entry(policy) == "Skip existing file", message="skip chosen")
        concurrency = self.control(program, dialog, CONCURRENCY)
        self.tab_to(CONCURRENCY)
        self.session.key("Down", "Down")
        program.wait_for(lambda: self.selected_entry(concurrency) == "3 conversions", message="3 chosen")
        self.assertEqual(concurrency.name, CONCURRENCY[1], "the drop-down keeps its name after a change")
        program.press(self.control(program, dialog, OK), "Return")
        program.wait_for(lambda: self.shown_dialog(program) is None, message="the dialog closed")
        program.wait_status("Preferences saved.")

        stored = self.config(program)
        self.assertEqual((stored["output_mode"], stored["custom_output_path"], stored["existing_output_policy"],
                          stored["max_concurrent_jobs"]), ("custom", out, "skip", 3))
        self.assertEqual(stored["ffmpeg_threads"], "auto")
        self.assertEqual(stored["ui_language"], "auto")

        program.press(table, "alt+s")
        # Three at once, the fourth queued behind them: the manager uses the new count.
        program.wait_for(lambda: os.path.exists(log) and read_text(log).split() == ["start"] * 3, timeout=60,
                         message="three conversions running at once")
        rows = program.wait_for(lambda: self._rows_when_settled(program, table), timeout=30,
                                message="the rows of the run")
        self.assertEqual(rows[0][2], "Skipped (Exists)")
        self.assertEqual(sum(1 for row in rows[1:] if row[2].startswith("Converting")), 3, rows)
        self.assertEqual(sum(1 for row in rows[1:] if row[2] == "Queued"), 1, rows)
        open(gate, "w").close()
        box = program.alert("Skipped: 1", timeout=90)
        program.answer(box, "OK")
        events = read_text(log).split()
        running, most = 0, 0
        for event in events:
            running += 1 if event == "start" else -1
            most = max(most, running)
        self.assertEqual((events.count("start"), most), (4, 3))
        with open(os.path.join(out, "a.mp3"), "rb") as f:
            self.assertEqual(f.read(), b"an earlier output, to be left alone")
        self.assertEqual(sorted(os.listdir(out)), ["a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"])
        self.assertEqual(sorted(os.listdir(sources)), ["a.wav", "b.wav", "c.wav", "d.wav", "e.wav"])

    def _rows_when_settled(self, program, table):
        rows = program.table_rows(table)
        statuses = [row[2] for row in rows]
        if statuses[0] != "Skipped (Exists)":
            return None
        if sum(1 for s in statuses[1:] if s.startswith("Converting")) != 3:
            return None
        return rows

    # -- b. a new language restarts the program in it ----------------------------------------

    def test_choosing_french_and_answering_yes_restarts_the_program_in_french(self):
        appdata = self.make_appdata({"ui_language": "en"})
        # The new process is nobody's child here: it is ended by its configuration folder.
        self.addCleanup(lambda: [end_process(pid) for pid in processes_with_appdata(appdata)])
        program = self.start(appdata=appdata)
        program.find("push button", "Add files", timeout=30)
        dialog = self.open_preferences(program)
        language = self.control(program, dialog, LANGUAGE)
        self.assertEqual(self.selected_entry(language), "English")
        # The first control has the focus when the dialog opens; should the
        # dialog not have the keys yet, the user comes back to it from the next one.
        if self.focus.wait(lambda focus: focus == LANGUAGE[:2], 10, "", fail=False) != LANGUAGE[:2]:
            program.press(self.control(program, dialog, SOURCE), "shift+Tab")
            self.focus.wait(lambda focus: focus == LANGUAGE[:2], 10, "focus on the language")
        self.session.key("Up")
        program.wait_for(lambda: self.selected_entry(language) == "French", message="French chosen")
        program.press(self.control(program, dialog, OK), "Return")
        question = program.alert("Restart now to apply the new language?")
        self.assertEqual(question.name, "Restart Required")
        program.answer(question, "Yes")

        self.assertEqual(program.wait_exit(timeout=60), 0)
        self.assertIn("Redémarrage : nouvelle instance lancée", " ".join(program.log_messages()))
        old_pid = program.process.pid
        new_pid = program.wait_for(lambda: [p for p in processes_with_appdata(appdata) if p != old_pid],
                                   timeout=30, message="the new process")[0]
        self.assertNotIn(old_pid, processes_with_appdata(appdata))
        desktop = self.session.pyatspi.Registry.getDesktop(0)

        def new_application():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == new_pid:
                    return app
            return None
        app = program.wait_for(new_application, timeout=60, message="the new window on the bus")
        program.find("frame", "Tovrelle", root=app, timeout=30)
        program.find("push button", "Ajouter des fichiers", root=app, timeout=30)
        menus = [node.name for node in program.find_all("menu", root=app)]
        for title in ("Fichier", "Édition", "Aide"):
            self.assertIn(title, menus)
        self.assertEqual(self.config(program)["ui_language"], "fr")
        # The new window now holds the one-instance lock: a further start hands over and leaves.
        later = self.start(appdata=appdata)
        self.assertEqual(later.wait_exit(timeout=30), 0)
        self.assertIn("Instance déjà en cours : 0 chemin(s) relayé(s), sortie.", later.log_messages())

    # -- c. Help > Documentation ---------------------------------------------------------------

    def test_documentation_opens_without_waiting_and_a_missing_guide_is_named(self):
        bin_dir = self.folder("bin-")
        record = os.path.join(bin_dir, "opened")
        # An opener that keeps running, as a browser started in the foreground does.
        write_script(os.path.join(bin_dir, "xdg-open"),
                     "#!/bin/sh\nprintf '%%s\\n' \"$$\" \"$@\" > '%s.tmp'\nmv '%s.tmp' '%s'\nexec sleep 60\n"
                     % (record, record, record))
        env = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}
        program = self.start(appdata=self.make_appdata({"ui_language": "en"}), extra_env=env)
        program.find("push button", "Add files", timeout=30)
        program.press(program.find("push button", "Add files"), "alt+h", "d")
        def recorded():
            if not os.path.exists(record):
                return None
            return read_text(record).split("\n")
        lines = program.wait_for(recorded, timeout=30, message="the opener called")
        opener_pid = int(lines[0])
        self.addCleanup(end_process, opener_pid)
        expected = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "..", "docs", "en",
                                "index.html")
        self.assertEqual(lines[1], "file://" + os.path.realpath(expected))
        # The opener still runs, and the window answers keys meanwhile.
        self.assertTrue(os.path.exists("/proc/%d" % opener_pid))
        before = read_text(os.path.join(program.config_dir, "config.json"))
        dialog = self.open_preferences(program)
        self.assertTrue(os.path.exists("/proc/%d" % opener_pid))
        # A change, then Cancel: nothing reaches the store.
        open_folder = self.control(program, dialog, OPEN_FOLDER)
        program.press(open_folder, "space")
        program.wait_for(lambda: open_folder.getState().contains(self.session.pyatspi.STATE_CHECKED),
                         message="the box checked")
        program.press(self.control(program, dialog, CANCEL), "Return")
        program.wait_for(lambda: self.shown_dialog(program) is None, message="the dialog closed")
        self.assertEqual(read_text(os.path.join(program.config_dir, "config.json")), before)
        program.close()

        # An installation whose docs folder is gone.
        installed = os.path.dirname(os.environ["TOVRELLE_INSTALLED_BINARY"])
        copy = os.path.join(self.folder("install-"), "Tovrelle")
        shutil.copytree(installed, copy, ignore=shutil.ignore_patterns("docs"))
        program = self.start(appdata=self.make_appdata({"ui_language": "en"}), extra_env=env,
                             binary=os.path.join(copy, "Tovrelle"))
        program.find("push button", "Add files", timeout=30)
        program.press(program.find("push button", "Add files"), "alt+h", "d")
        box = program.alert("The local documentation files were not found.")
        self.assertEqual(box.name, "Documentation")
        texts = [program.text_of(label) for label in program.find_all("label", root=box)]
        self.assertIn("The local documentation files were not found.\n\nExpected file:\n"
                      + os.path.join(copy, "docs", "en", "index.html"), texts)
        program.answer(box, "OK")


if __name__ == "__main__":
    main()
