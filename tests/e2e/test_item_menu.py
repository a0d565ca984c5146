"""The lists' context menu and the item actions it offers, as a keyboard user
(and a mouse user) reaches them: opened by real keys or a real right-click,
read through AT-SPI, entries chosen with the arrows and Return."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import item_menu  # noqa: E402
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402

AUDIO_MENU = ["Move Up", "Move Down", "Edit Metadata...", "Output Settings...", "Cut / Split...",
              "Manage Presets..."]


def two_audio_video(path, seconds=1.0):
    """A video with two audio tracks (different tones)."""
    media.ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=%s" % seconds,
                 "-f", "lavfi", "-i", "sine=frequency=440:duration=%s" % seconds,
                 "-f", "lavfi", "-i", "sine=frequency=880:duration=%s" % seconds,
                 "-map", "0", "-map", "1", "-map", "2", "-shortest",
                 "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path)
    return path


EMBEDDED_CUE = """PERFORMER "Tone Band"
TITLE "Embedded Album"
FILE "tagged.flac" WAVE
  TRACK 01 AUDIO
    TITLE "First"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Second"
    INDEX 01 00:02:00
  TRACK 03 AUDIO
    TITLE "Third"
    INDEX 01 00:04:00
"""

CHAPTERS = """;FFMETADATA1
album=Chapter Album

[CHAPTER]
TIMEBASE=1/1000
START=0
END=2500
title=Opening

[CHAPTER]
TIMEBASE=1/1000
START=2500
END=5000
title=Closing
"""


def probe(path):
    """Duration, title and codec of a file's first audio stream, by ffprobe."""
    report = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", path],
        capture_output=True, text=True, check=True).stdout)
    tags = {k.lower(): v for k, v in report["format"].get("tags", {}).items()}
    return float(report["format"]["duration"]), tags.get("title"), report["streams"][0]["codec_name"]


def new_files(folder, before):
    found = set()
    for root, _dirs, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return sorted(found - before)


class ItemMenuTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.media = tempfile.mkdtemp(prefix="media-", dir=cls.session.tmp)
        m = cls.media
        cls.songs = [media.tone(os.path.join(m, "song%d.mp3" % i), 1.0, 300 + 100 * i) for i in range(4)]
        cls.clip = two_audio_video(os.path.join(m, "two_voices.mkv"))
        cls.picture = media.image(os.path.join(m, "picture.png"))

    def start_focused_list(self, files, table_name, rows=None, **config):
        """Starts the program on `files`; returns it and the named list once
        that list shows its rows and has the focus."""
        program, table = self.start_list(files, table_name, config, rows)
        program.wait_for(lambda: table.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on the first added row")
        return program, table

    def menu_names(self, program, table, key):
        entries = item_menu.open_menu(program, table, key)
        item_menu.dismiss(program)
        return entries

    def set_output_format(self, program, entry, format_label):
        """Chooses the open menu's Output Settings entry, the format in its
        list, and OK in the format's settings dialog."""
        item_menu.choose(program, entry)
        dialog = program.wait_for(lambda: [d for d in program.find_all("dialog") if d.name == "Output Settings"],
                                  timeout=15, message="the format choice")[0]
        names = self.choose_in_list(program, dialog, format_label)
        self.session.key("Return")
        settings = program.wait_for(
            lambda: [d for d in program.find_all("dialog")
                     if d.name.startswith("Configure settings for: " + format_label.split(" ")[0])],
            timeout=15, message="the settings dialog")[0]
        program.answer(settings, "OK")
        return names

    def statuses(self, program, table):
        return [row[2] for row in program.table_rows(table)]

    def selected_rows(self, table):
        grid = table.queryTable()
        return [r for r in range(grid.nRows) if grid.isRowSelected(r)]

    # -- which entries each list offers ----------------------------------------

    def test_menu_key_and_shift_f10_offer_each_lists_entries(self):
        program, table = self.start_focused_list(self.songs[:2], "Audio files list", last_format_audio="mp3")
        expected = [(name, name != "Move Up") for name in AUDIO_MENU]
        for key in ("Menu", "shift+F10"):
            self.assertEqual(self.menu_names(program, table, key), expected, key)

        # The video list: extracting sound offers the audio track choice, a
        # container the track manager.
        cases = (("mp3", "Choose Audio Track..."), ("mkv", "Manage Tracks..."))
        for format_key, track_entry in cases:
            program, table = self.start_focused_list([self.clip], "Video files list", last_format_video=format_key)
            expected = [("Move Up", False), ("Move Down", False), (track_entry, True), ("Edit Metadata...", True),
                        ("Output Settings...", True), ("Cut / Split...", True), ("Manage Presets...", True)]
            for key in ("Menu", "shift+F10"):
                self.assertEqual(self.menu_names(program, table, key), expected, (format_key, key))
            program.close()

        program, table = self.start_focused_list([self.picture], "Image files list", last_format_image="png")
        for key in ("Menu", "shift+F10"):
            self.assertEqual(self.menu_names(program, table, key),
                             [("Move Up", False), ("Move Down", False), ("Manage Presets...", True)], key)

    def test_menu_on_a_tab_page_serves_the_row_the_keys_are_on(self):
        program, audio = self.start_focused_list([self.songs[0], self.clip], "Audio files list", rows=1,
                                         last_format_audio="mp3", last_format_video="mkv")
        self.assertIn("Edit Metadata...", [n for n, _ in self.menu_names(program, audio, "Menu")])
        program.press(program.find("page tab list", "File categories"), "Right")
        program.wait_status("Video tab selected.")
        # The video list was never clicked: its cursor row is not selected.
        video = program.find("table", "Video files list")
        self.assertEqual(self.selected_rows(video), [])
        self.assertEqual(self.menu_names(program, video, "shift+F10"),
                         [("Move Up", False), ("Move Down", False), ("Manage Tracks...", True),
                          ("Edit Metadata...", True), ("Output Settings...", True), ("Cut / Split...", True),
                          ("Manage Presets...", True)])

    def test_three_selected_rows_give_counted_labels(self):
        program, table = self.start_focused_list(self.songs[:3], "Audio files list", last_format_audio="mp3")
        self.session.key("ctrl+a")
        program.wait_status("3 file(s) selected.")
        names = [name for name, _ in self.menu_names(program, table, "Menu")]
        self.assertEqual(names, ["Move Up", "Move Down", "Edit Metadata (3 files)...",
                                 "Output Settings (3 files)...", "Cut / Split...", "Manage Presets..."])
        # The counted action acts on the three.
        item_menu.open_menu(program, table, "Menu")
        self.set_output_format(program, "Output Settings (3 files)...", "WAV - Audio (Lossless)")
        program.wait_status("Output settings set for 3 file(s).")
        statuses = self.statuses(program, table)
        self.assertTrue(all(s.startswith("Output: WAV") for s in statuses), statuses)

    def test_a_right_click_acts_on_the_selection_it_narrowed(self):
        program, table = self.start_focused_list(self.songs, "Audio files list", last_format_audio="mp3")
        # Rows 0 to 2 selected, the fourth not.
        self.session.key("shift+Down", "shift+Down")
        program.wait_for(lambda: self.selected_rows(table) == [0, 1, 2], message="three rows selected")

        # A right-click on the second: the visible selection shrinks to it,
        # the menu still counts the three.
        entries = item_menu.right_click_row(program, table, 1)
        self.assertIn("Edit Metadata (3 files)...", [n for n, _ in entries])
        self.assertEqual(self.selected_rows(table), [1])
        # ... and its action acts on the three.
        self.set_output_format(program, "Output Settings (3 files)...", "FLAC - Audio (Lossless)")
        program.wait_status("Output settings set for 3 file(s).")
        statuses = self.statuses(program, table)
        self.assertTrue(all(s.startswith("Output: FLAC") for s in statuses[:3]), statuses)
        self.assertEqual(statuses[3], "Ready")

        # The menu key afterwards serves the row selected now, alone.
        entries = item_menu.open_menu(program, table, "Menu")
        self.assertEqual([n for n, _ in entries],
                         ["Move Up", "Move Down", "Edit Metadata...", "Output Settings...", "Reset Output Settings",
                          "Cut / Split...", "Manage Presets..."])
        item_menu.choose(program, "Reset Output Settings")
        program.wait_status("Output settings reset for 1 file(s).")
        statuses = self.statuses(program, table)
        self.assertEqual(statuses[1:], ["Ready", statuses[2], "Ready"])
        self.assertTrue(statuses[0].startswith("Output: FLAC") and statuses[2].startswith("Output: FLAC"), statuses)

        # Three rows selected again, a right-click on the unselected fourth:
        # that row alone.
        self.session.key("Up", "shift+Down", "shift+Down")
        program.wait_for(lambda: self.selected_rows(table) == [0, 1, 2], message="three rows selected")
        entries = item_menu.right_click_row(program, table, 3)
        # No reset offered: the rows with their own format are not targets.
        self.assertEqual([n for n, _ in entries], AUDIO_MENU)
        self.assertEqual(dict(entries)["Move Down"], False)  # the last row
        self.assertEqual(self.selected_rows(table), [3])
        item_menu.dismiss(program)

    # -- output settings of chosen rows -----------------------------------------------

    def choose_in_list(self, program, dialog, name):
        """Moves the dialog's list selection to `name` with the arrow keys."""
        table = program.find("table", root=dialog)
        grid = table.queryTable()
        names = [grid.getAccessibleAt(r, 0).name for r in range(grid.nRows)]
        selected = [r for r in range(grid.nRows) if grid.isRowSelected(r)]
        self.assertEqual(len(selected), 1, names)
        steps = names.index(name) - selected[0]
        for _ in range(abs(steps)):
            self.session.key("Down" if steps > 0 else "Up")
        program.wait_for(lambda: [r for r in range(grid.nRows) if grid.isRowSelected(r)] == [names.index(name)],
                         message="%r selected" % name)
        return names

    def test_output_settings_for_two_rows_convert_them_apart_and_reset_restores_ready(self):
        folder = tempfile.mkdtemp(prefix="own-format-", dir=self.session.tmp)
        sources = [media.tone(os.path.join(folder, "take%d.wav" % i), 1.0, 400 + 100 * i) for i in range(3)]
        program, table = self.start_focused_list(sources, "Audio files list", last_format_audio="mp3")
        config_path = os.path.join(program.config_dir, "config.json")
        program.wait_for(lambda: os.path.exists(config_path), message="config written")
        with open(config_path) as f:
            stored_before = json.load(f)

        self.session.key("shift+Down")  # rows 0 and 1
        program.wait_for(lambda: self.selected_rows(table) == [0, 1], message="two rows selected")
        item_menu.open_menu(program, table, "Menu")
        item_menu.choose(program, "Output Settings (2 files)...")
        dialog = program.wait_for(lambda: [d for d in program.find_all("dialog") if d.name == "Output Settings"],
                                  timeout=15, message="the format choice")[0]
        program.find("label", "Output format for the selected file(s):", root=dialog)
        # Every format of the list, the drop-down's own selected first.
        names = self.choose_in_list(program, dialog, "FLAC - Audio (Lossless)")
        self.assertEqual(names[:2], ["MP3 - Audio", "AAC - Audio (M4A)"])
        self.session.key("Return")

        settings = program.wait_for(
            lambda: [d for d in program.find_all("dialog") if d.name.startswith("Configure settings for: FLAC")],
            timeout=15, message="the FLAC settings")[0]
        program.answer(settings, "OK")
        program.wait_status("Output settings set for 2 file(s).")
        rows = program.table_rows(table)
        self.assertTrue(rows[0][2].startswith("Output: FLAC"), rows)
        self.assertEqual(rows[1][2], rows[0][2])
        self.assertEqual(rows[2][2], "Ready")

        # The global record and the drop-down's format stay as they were.
        with open(config_path) as f:
            stored_after = json.load(f)
        self.assertEqual(stored_after["mp3"], stored_before["mp3"])
        self.assertEqual(stored_after["flac"], stored_before["flac"])
        self.assertEqual(stored_after["last_format_audio"], "mp3")

        before = set(os.listdir(folder))
        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=120)
        program.answer(box, "OK")
        outputs = new_files(folder, before)
        self.assertEqual(outputs, ["take0.flac", "take1.flac", "take2.mp3"])
        for name, codec in zip(outputs, ("flac", "flac", "mp3")):
            self.assertEqual(probe(os.path.join(folder, name))[2], codec)

        # Reset on both rows brings back "Ready"; the menu then no longer offers it.
        program.press(table, "Home", "shift+Down")
        program.wait_for(lambda: self.selected_rows(table) == [0, 1], message="two rows selected again")
        entries = item_menu.open_menu(program, table, "Menu")
        self.assertIn(("Reset Output Settings", True), entries)
        item_menu.choose(program, "Reset Output Settings")
        program.wait_status("Output settings reset for 2 file(s).")
        # The third row keeps what the run wrote into it.
        self.assertEqual([r[2] for r in program.table_rows(table)], ["Ready", "Ready", "Done"])
        names = [n for n, _ in self.menu_names(program, table, "Menu")]
        self.assertNotIn("Reset Output Settings", names)

    # -- a cue sheet carried by the file itself -------------------------------------------

    def test_embedded_cue_sheet_and_chapters_split_preview_and_undo(self):
        folder = tempfile.mkdtemp(prefix="embedded-", dir=self.session.tmp)
        tagged = os.path.join(folder, "tagged.flac")
        media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=500:duration=6", "-metadata",
                     "CUESHEET=" + EMBEDDED_CUE, tagged)
        chapter_file = os.path.join(folder, "chapters.txt")
        with open(chapter_file, "w") as f:
            f.write(CHAPTERS)
        chaptered = os.path.join(folder, "chaptered.mkv")
        media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=700:duration=5", "-i", chapter_file,
                     "-map_metadata", "1", "-map_chapters", "1", "-c:a", "flac", chaptered)
        os.remove(chapter_file)
        program, table = self.start_focused_list([tagged, chaptered], "Audio files list", last_format_audio="mp3")
        plain_rows = program.table_rows(table)

        # The tagged FLAC: split, preview, undo, split again.
        entries = item_menu.open_menu(program, table, "Menu")
        self.assertEqual([n for n, _ in entries],
                         ["Move Up", "Move Down", "Split by Embedded Cue Sheet", "Edit Metadata...",
                          "Output Settings...", "Cut / Split...", "Manage Presets..."])
        item_menu.choose(program, "Split by Embedded Cue Sheet")
        program.wait_status("This file will be split into 3 tracks.")
        self.assertEqual(program.table_rows(table)[0],
                         ["tagged.flac", "Embedded Album \u2014 3 tracks (CUE)", "To split"])
        entries = item_menu.open_menu(program, table, "Menu")
        self.assertEqual([n for n, _ in entries],
                         ["Move Up", "Move Down", "Convert as a Single File", "Preview Tracks...",
                          "Output Settings...", "Manage Presets..."])
        item_menu.choose(program, "Preview Tracks...")
        box = program.alert("Embedded Album \u2014 3 tracks")
        text = " ".join(label.name for label in program.find_all("label", root=box))
        for line in ("01. First  (00:00 \u2192 00:02)", "02. Second  (00:02 \u2192 00:04)",
                     "03. Third  (00:04 \u2192 00:06)"):
            self.assertIn(line, text)
        program.answer(box, "OK")

        item_menu.open_menu(program, table, "Menu")
        item_menu.choose(program, "Convert as a Single File")
        program.wait_status("This file will be converted as a single file.")
        self.assertEqual(program.table_rows(table)[0], plain_rows[0])
        item_menu.open_menu(program, table, "Menu")
        item_menu.choose(program, "Split by Embedded Cue Sheet")
        program.wait_status("This file will be split into 3 tracks.")

        # The MKV's chapters make the second album.
        program.press(table, "Down")
        item_menu.open_menu(program, table, "Menu")
        item_menu.choose(program, "Split by Embedded Cue Sheet")
        program.wait_status("This file will be split into 2 tracks.")
        self.assertEqual(program.table_rows(table)[1],
                         ["chaptered.mkv", "Chapter Album \u2014 2 tracks (CUE)", "To split"])

        before = set()
        for root, _dirs, names in os.walk(folder):
            before.update(os.path.relpath(os.path.join(root, n), folder) for n in names)
        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=180)
        program.answer(box, "OK")
        outputs = new_files(folder, before)
        self.assertEqual(len(outputs), 5, outputs)
        found = {}
        for name in outputs:
            duration, title, codec = probe(os.path.join(folder, name))
            self.assertEqual(codec, "mp3", name)
            found[title] = duration
        for title, length in (("First", 2.0), ("Second", 2.0), ("Third", 2.0), ("Opening", 2.5),
                              ("Closing", 2.5)):
            self.assertIn(title, found)
            self.assertAlmostEqual(found[title], length, delta=0.15, msg=title)


if __name__ == "__main__":
    main()
