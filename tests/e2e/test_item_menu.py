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


class ItemMenuTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.media = tempfile.mkdtemp(prefix="media-", dir=cls.session.tmp)
        m = cls.media
        cls.songs = [media.tone(os.path.join(m, "song%d.mp3" % i), 1.0, 300 + 100 * i) for i in range(4)]
        cls.clip = two_audio_video(os.path.join(m, "two_voices.mkv"))
        cls.picture = media.image(os.path.join(m, "picture.png"))

    def start_list(self, files, table_name, **config):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(config, f)
        program = self.start(args=list(files), appdata=appdata)
        program.find("frame", "Tovrelle", timeout=20)
        table = program.find("table", table_name)
        program.wait_for(lambda: len(program.table_rows(table)) == len(files), timeout=30, message="rows")
        program.wait_for(lambda: table.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on the first added row")
        return program, table

    def menu_names(self, program, table, key):
        entries = item_menu.open_menu(program, table, key)
        item_menu.dismiss(program)
        return entries

    def selected_rows(self, table):
        grid = table.queryTable()
        return [r for r in range(grid.nRows) if grid.isRowSelected(r)]

    # -- which entries each list offers ----------------------------------------

    def test_menu_key_and_shift_f10_offer_each_lists_entries(self):
        program, table = self.start_list(self.songs[:2], "Audio files list", last_format_audio="mp3")
        expected = [(name, name not in ("Move Up", "Manage Presets...")) for name in AUDIO_MENU]
        for key in ("Menu", "shift+F10"):
            self.assertEqual(self.menu_names(program, table, key), expected, key)

        # The video list: extracting sound offers the audio track choice, a
        # container the track manager.
        cases = (("mp3", "Choose Audio Track..."), ("mkv", "Manage Tracks..."))
        for format_key, track_entry in cases:
            program, table = self.start_list([self.clip], "Video files list", last_format_video=format_key)
            expected = [("Move Up", False), ("Move Down", False), (track_entry, True), ("Edit Metadata...", True),
                        ("Output Settings...", True), ("Cut / Split...", True), ("Manage Presets...", False)]
            for key in ("Menu", "shift+F10"):
                self.assertEqual(self.menu_names(program, table, key), expected, (format_key, key))
            program.close()

        program, table = self.start_list([self.picture], "Image files list", last_format_image="png")
        for key in ("Menu", "shift+F10"):
            self.assertEqual(self.menu_names(program, table, key),
                             [("Move Up", False), ("Move Down", False), ("Manage Presets...", False)], key)

    def test_three_selected_rows_give_counted_labels(self):
        program, table = self.start_list(self.songs[:3], "Audio files list", last_format_audio="mp3")
        self.session.key("ctrl+a")
        program.wait_status("3 file(s) selected.")
        names = [name for name, _ in self.menu_names(program, table, "Menu")]
        self.assertEqual(names, ["Move Up", "Move Down", "Edit Metadata (3 files)...",
                                 "Output Settings (3 files)...", "Cut / Split...", "Manage Presets..."])

    def test_a_right_click_acts_on_the_selection_it_narrowed(self):
        program, table = self.start_list(self.songs, "Audio files list", last_format_audio="mp3")
        # Rows 0 to 2 selected, the fourth not.
        self.session.key("shift+Down", "shift+Down")
        program.wait_for(lambda: self.selected_rows(table) == [0, 1, 2], message="three rows selected")

        # A right-click on the second: the visible selection shrinks to it,
        # the menu still counts the three.
        entries = item_menu.right_click_row(program, table, 1)
        self.assertIn("Edit Metadata (3 files)...", [n for n, _ in entries])
        self.assertEqual(self.selected_rows(table), [1])
        item_menu.dismiss(program)

        # The menu key afterwards serves the row selected now, alone.
        names = [n for n, _ in self.menu_names(program, table, "Menu")]
        self.assertIn("Edit Metadata...", names)
        self.assertIn("Output Settings...", names)

        # Three rows selected again, a right-click on the unselected fourth:
        # that row alone.
        self.session.key("Up", "shift+Down", "shift+Down")
        program.wait_for(lambda: self.selected_rows(table) == [0, 1, 2], message="three rows selected")
        entries = item_menu.right_click_row(program, table, 3)
        self.assertEqual([n for n, _ in entries], AUDIO_MENU)
        self.assertEqual(dict(entries)["Move Down"], False)  # the last row
        self.assertEqual(self.selected_rows(table), [3])
        item_menu.dismiss(program)


if __name__ == "__main__":
    main()
