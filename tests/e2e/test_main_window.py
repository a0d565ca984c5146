"""The main window as a screen-reader user meets it: lists, names, keys and
conversion runs, driven by real key presses and read through AT-SPI."""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402

LIST_TIP = ("Use arrows to browse files. Alt+Up/Down reorders the focused file. "
            "Press Delete to remove selected entries.")


class MainWindowTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.media = tempfile.mkdtemp(prefix="media-", dir=cls.session.tmp)
        m = cls.media
        cls.songs = [media.tone(os.path.join(m, "song%d.mp3" % i), 1.5, 300 + 100 * i) for i in (1, 2, 3)]
        cls.clip = media.video(os.path.join(m, "clip.mp4"))
        cls.picture = media.image(os.path.join(m, "picture.png"))
        cls.album = os.path.join(m, "album.cue")
        with open(cls.album, "w") as f:
            f.write('TITLE "Tones"\nFILE "gone.flac" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n'
                    'TRACK 02 AUDIO\nINDEX 01 00:01:00\n')

    def start_window(self, args=(), config=None, **kwargs):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        if config is not None:
            os.makedirs(os.path.join(appdata, "Tovrelle"))
            with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
                json.dump(config, f)
        speech = os.path.join(appdata, "speech.txt")
        program = self.start(args=list(args), appdata=appdata,
                             extra_env={"TOVRELLE_SPEECH_RECORD": speech}, **kwargs)
        program.speech_file = speech
        program.find("frame", "Tovrelle", timeout=20)
        return program

    def spoken(self, program):
        if not os.path.exists(program.speech_file):
            return []
        with open(program.speech_file, encoding="utf-8") as f:
            return [line.rstrip("\n")[2:] for line in f]

    def table(self, program, name):
        return program.find("table", name)

    # -- lists ------------------------------------------------------------------

    def test_command_line_and_relayed_files_fill_the_right_lists(self):
        program = self.start_window(args=[*self.songs[:2], self.album, self.picture])
        audio = self.table(program, "Audio files list")
        program.wait_for(lambda: len(program.table_rows(audio)) == 3, message="three audio rows")
        rows = program.table_rows(audio)
        self.assertEqual(rows[0], ["song1.mp3", "MP3", "Ready"])
        self.assertEqual(rows[1], ["song2.mp3", "MP3", "Ready"])
        self.assertEqual(rows[2], ["album.cue", "Tones \u2014 2 tracks (CUE)",
                                   "Audio file referenced by the cue sheet not found: gone.flac"])
        # The image page is behind the audio page: present, not showing.
        self.assertEqual(program.table_rows(program.find("table", "Image files list", showing=False)),
                         [["picture.png", "64x48 / PNG", "Ready"]])
        tabs = program.find("page tab list", "File categories")
        self.assertEqual([tabs.getChildAtIndex(i).name for i in range(tabs.childCount)],
                         ["Audio (3)", "Image (1)"])

        # A later start hands its paths over and exits; they land in this window.
        second = self.start(args=[self.clip], appdata=program.appdata)
        self.assertEqual(second.wait_exit(10), 0)
        video_table = self.table(program, "Video files list")
        program.wait_for(lambda: program.table_rows(video_table) == [["clip.mp4", "H264 (160x120) / AAC", "Ready"]],
                         message="relayed video row")
        program.wait_for(lambda: [tabs.getChildAtIndex(i).name for i in range(tabs.childCount)]
                         == ["Audio (3)", "Video (1)", "Image (1)"], message="three pages")

    def test_one_list_is_shown_alone(self):
        program = self.start_window(args=self.songs)
        audio = self.table(program, "Audio files list")
        program.wait_for(lambda: len(program.table_rows(audio)) == 3, message="rows")
        showing = self.session.pyatspi.STATE_SHOWING
        self.assertFalse([n for n in program.find_all("page tab list") if n.getState().contains(showing)])
        program.wait_status("3 file(s) added.")

    # -- names --------------------------------------------------------------------

    def test_every_control_has_its_name_and_description(self):
        program = self.start_window(args=[self.songs[0]])
        expected = [
            ("combo box", "Convert to", "Select the target output format."),
            ("push button", "Settings and quality", "Open format-specific settings."),
            ("push button", "Manage presets", "Save, apply, import or export encoding presets."),
            ("push button", "Start conversion", ""),
            ("push button", "Merge files", "Merge the listed files into one, using the selected output format."),
            ("table", "Audio files list", LIST_TIP),  # the focused part carries the tooltip
            ("scroll pane", "Audio files list", LIST_TIP),
            ("panel", "Main panel", ""),
            ("label", "Convert to", ""),
        ]
        for role, name, description in expected:
            with self.subTest(name=name, role=role):
                node = program.find(role, name)
                self.assertEqual(node.description, description)
        # Hidden until a run: present with their names all the same.
        for role, name in (("progress bar", "Conversion progress percentage"),
                           ("label", "Conversion progress details"),
                           ("push button", "Stop conversion")):
            program.find(role, name, showing=False)
        self.assertEqual(program.find("status bar").getRoleName(), "status bar")

        # Tab from the list reaches the format choice; Down picks the next format.
        audio = self.table(program, "Audio files list")
        program.wait_for(lambda: len(program.table_rows(audio)) == 1, message="row")
        program.press(audio, "Tab", "Down")
        program.wait_for(lambda: program.status_text().startswith("Output format selected: AAC - Audio (M4A)"),
                         message="format change status")
        self.assertEqual(program.find("combo box").name, "Convert to")
        with open(os.path.join(program.config_dir, "config.json")) as f:
            self.assertEqual(json.load(f)["last_format_audio"], "aac")

    # -- keys -----------------------------------------------------------------------

    def test_list_keys_move_select_remove_and_clear(self):
        program = self.start_window(args=self.songs)
        audio = self.table(program, "Audio files list")
        program.wait_for(lambda: len(program.table_rows(audio)) == 3, message="rows")
        program.wait_for(lambda: audio.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on the first added row")

        # Each command's result is written to the status bar and, given from the keyboard, said once.
        self.session.key("ctrl+a")
        program.wait_status("3 file(s) selected.")
        program.wait_for(lambda: self.spoken(program) == ["3 file(s) selected."], message="spoken selection")

        # Every row is selected and row 0 has the focus: the focused row moves.
        self.session.key("alt+Down")
        program.wait_for(lambda: [r[0] for r in program.table_rows(audio)] ==
                         ["song2.mp3", "song1.mp3", "song3.mp3"], message="moved down")
        program.wait_for(lambda: self.spoken(program)[-1:] == ["song1.mp3 moved, 2 of 3"], message="spoken move")

        self.session.key("alt+Up")
        program.wait_for(lambda: self.spoken(program)[-1:] == ["song1.mp3 moved, 1 of 3"], message="moved up")
        # Alt+Up on the first row moves nothing and says so.
        self.session.key("alt+Up")
        program.wait_for(lambda: self.spoken(program)[-1:] == ["song1.mp3 is already first"],
                         message="spoken first row")
        self.assertEqual([r[0] for r in program.table_rows(audio)], ["song1.mp3", "song2.mp3", "song3.mp3"])

        # The moved row alone is selected now (the others kept their selection).
        self.session.key("Delete")
        program.wait_status("2 file(s) removed.")
        rows = program.table_rows(audio)
        self.assertEqual([r[0] for r in rows], ["song2.mp3"])
        # The row that took the focus is said whole after the result.
        program.wait_for(lambda: self.spoken(program)[-2:] == ["2 file(s) removed.", ", ".join(rows[0])],
                         message="spoken removal and next row")

        self.session.key("alt+c")
        program.wait_status("List cleared.")
        program.wait_for(lambda: self.spoken(program)[-1:] == ["List cleared."], message="spoken clearing")
        program.find("push button", "Add files")

    def test_paste_files_from_the_clipboard(self):
        program = self.start_window(args=[self.songs[0]])
        # As a file manager copies files: a URI list on the clipboard.
        uris = "file://%s\nfile://%s\n" % (self.picture, self.songs[1])
        clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "text/uri-list"],
                                stdin=subprocess.PIPE, env=self.session.env)
        clip.stdin.write(uris.encode())
        clip.stdin.close()
        self.addCleanup(clip.kill)
        program.wait_for(lambda: "text/uri-list" in subprocess.run(
            ["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], env=self.session.env,
            capture_output=True, text=True).stdout, message="files on the clipboard")
        audio = self.table(program, "Audio files list")
        program.wait_for(lambda: len(program.table_rows(audio)) == 1, message="first row")
        program.press(audio, "ctrl+v")
        program.wait_status("2 file(s) pasted from the clipboard.")
        # The first pasted item is the picture: its page is now the current one.
        image = self.table(program, "Image files list")
        program.wait_for(lambda: image.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on the pasted picture")
        self.assertEqual([r[0] for r in program.table_rows(audio)], ["song1.mp3", "song2.mp3"])

    def test_add_files_dialog_from_the_keyboard(self):
        program = self.start_window()
        button = program.find("push button", "Add files")
        program.wait_for(lambda: button.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on Add files")
        self.session.key("ctrl+o")
        dialog = program.find("file chooser", "Open Media", timeout=15)
        self.session.key("ctrl+l")
        entry = program.wait_for(lambda: [t for t in program.find_all("text", root=dialog)
                                          if t.getState().contains(self.session.pyatspi.STATE_FOCUSED)],
                                 message="the location field")[0]
        # Without a window manager the new dialog does not own the X input
        # focus until a widget in it asks for it.
        entry.queryComponent().grabFocus()
        time.sleep(0.2)
        self.session.type_text(self.songs[2])
        program.wait_for(lambda: program.text_of(entry) == self.songs[2], message="typed path")
        self.session.key("Return")
        program.wait_status("1 file(s) added.")
        self.assertEqual(program.table_rows(self.table(program, "Audio files list")),
                         [["song3.mp3", "MP3", "Ready"]])

    def test_alt_s_starts_and_menus_carry_accelerators(self):
        program = self.start_window()
        # Start Conversion is only hidden by the empty panel: Alt+S still reaches it.
        self.session.key("alt+s")
        program.wait_status("No files to convert.")
        accelerators = {}
        for item in program.find_all("menu item"):
            try:
                accelerators[item.name] = item.queryAction().getKeyBinding(0)
            except Exception:
                pass
        for name, key in (("Add Files...", "<Primary>o"), ("Paste Files", "<Primary>v"),
                          ("Select All", "<Primary>a"), ("Clear List", "<Alt>c"),
                          ("Remove Selected", "Delete")):
            with self.subTest(item=name):
                self.assertIn(key, accelerators.get(name, ""))
        clear = [i for i in program.find_all("menu item") if i.name == "Clear List"][0]
        self.assertFalse(clear.getState().contains(self.session.pyatspi.STATE_ENABLED))


if __name__ == "__main__":
    main()
