"""The track manager and the audio-track window as a screen-reader user meets
them: opened from a video row's context menu with real keys, every control
read by its accessible name through AT-SPI, tracks kept, dropped, moved and
relabelled from the keyboard, and the converted files checked with ffprobe."""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
import item_menu  # noqa: E402

MAIN_TONE, DIRECTOR_TONE = 440, 1000
LIST_TIP = "Use Space to keep or remove a track. Use Ctrl+Up and Ctrl+Down to reorder."
AUDIO_LIST_TIP = "Select the single audio track to extract."

# Every control of the track manager a user meets, by page: role, name, description.
PAGE_CONTROLS = {
    "Video Tracks": [("table", "Video tracks list", LIST_TIP), ("check box", "Default", "")],
    "Audio Tracks": [("table", "Audio tracks list", LIST_TIP), ("check box", "Default", ""),
                     ("check box", "Audio Description", ""), ("check box", "Dub", ""),
                     ("check box", "Original", ""), ("check box", "Commentary", "")],
    "Subtitles": [("table", "Subtitle tracks list", LIST_TIP), ("check box", "Default", ""),
                  ("check box", "Forced", ""), ("check box", "Hearing Impaired", "")],
}
PAGE_COMMON = [("push button", "Move selected track up", ""), ("push button", "Move selected track down", ""),
               ("combo box", "Language", "Track language"), ("text", "Track title", "")]
MANAGER_CONTROLS = [("page tab list", "Track categories", ""), ("label", "Keyboard shortcuts hint", ""),
                    ("push button", "Apply track settings", ""), ("push button", "Cancel track settings", "")]
AUDIO_DIALOG_CONTROLS = [("table", "Audio extraction tracks list", AUDIO_LIST_TIP),
                         ("push button", "Apply audio extraction track", ""),
                         ("push button", "Cancel audio extraction track", "")]
TRACK_COLUMNS = ["Keep", "#", "Codec", "Lang", "Title", "Flags"]


def write_srt(path, text):
    with open(path, "w") as f:
        f.write("1\n00:00:00,000 --> 00:00:01,000\n%s\n" % text)
    return path


def film(folder, name="film.mkv"):
    """Video, two audio streams (440 Hz "Main" in English, 1000 Hz "Director" in
    French) and two subtitle streams (English, French), in an MKV."""
    path = os.path.join(folder, name)
    media.ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2",
                 "-f", "lavfi", "-i", "sine=frequency=%d:duration=2" % MAIN_TONE,
                 "-f", "lavfi", "-i", "sine=frequency=%d:duration=2" % DIRECTOR_TONE,
                 "-i", write_srt(os.path.join(folder, "en.srt"), "Hello"),
                 "-i", write_srt(os.path.join(folder, "fr.srt"), "Bonjour"),
                 "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map", "4",
                 "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-c:s", "srt",
                 "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main",
                 "-metadata:s:a:1", "language=fre", "-metadata:s:a:1", "title=Director",
                 "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=fre",
                 "-disposition:a:0", "default", "-disposition:a:1", "0",
                 "-disposition:s:0", "default", "-disposition:s:1", "0", path)
    return path


def one_audio_film(folder, name="short.mkv", frequency=MAIN_TONE, language=None):
    path = os.path.join(folder, name)
    tags = ["-metadata:s:a:0", "language=" + language] if language else []
    media.ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2",
                 "-f", "lavfi", "-i", "sine=frequency=%d:duration=2" % frequency,
                 "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", *tags, path)
    return path


def streams(path):
    report = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path],
                            capture_output=True, text=True, check=True)
    return [(s["codec_type"], s.get("tags", {}).get("language", "und"),
             bool(s.get("disposition", {}).get("forced", 0)))
            for s in json.loads(report.stdout)["streams"]]


def tone_strength(path, frequency, rate=8000):
    """Goertzel power of one frequency in the file's decoded mono PCM, over its total power."""
    pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-ac", "1", "-ar", str(rate), "-f", "s16le", "-"],
                         capture_output=True, check=True).stdout
    samples = struct.unpack("<%dh" % (len(pcm) // 2), pcm[:len(pcm) // 2 * 2])
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for sample in samples:
        s1, s2 = sample + coefficient * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    total = sum(sample * sample for sample in samples) or 1
    return power / (total * len(samples))


class TrackDialogsTest(E2ETestCase):

    def menu_action(self, program, table, entry, row=None):
        """Chooses a context-menu entry with the Menu key: on `row` selected
        alone (Home, then Down), or on the selection as it is."""
        if row is not None:
            program.press(table, "Home", *["Down"] * row)
            program.wait_for(lambda: list(table.queryTable().getSelectedRows()) == [row], message="row selected")
        item_menu.open_menu(program, table)
        item_menu.choose(program, entry)

    def start_video_list(self, files, **settings):
        return self.start_list(files, "Video files list", settings)

    def check_names(self, program, root, controls):
        for role, name, description in controls:
            control = program.find(role, name, root=root, showing=False)
            self.assertEqual(control.description, description, name)

    def checked_cells(self, program, table):
        grid = table.queryTable()
        checked = self.session.pyatspi.STATE_CHECKED
        return [grid.getAccessibleAt(r, 0).getState().contains(checked) for r in range(grid.nRows)]

    def text_cells(self, program, table):
        return [row[1:] for row in program.table_rows(table)]

    def open_page(self, program, dialog, page):
        """Walks the page tabs with the arrow keys to the page named."""
        tabs = program.find("page tab list", "Track categories", root=dialog)
        pages = list(PAGE_CONTROLS)
        selected = self.session.pyatspi.STATE_SELECTED
        target = program.find("page tab", page, root=dialog, showing=False)
        if target.getState().contains(selected):
            return
        current = next(p for p in pages
                       if program.find("page tab", p, root=dialog, showing=False).getState().contains(selected))
        step = "Right" if pages.index(page) > pages.index(current) else "Left"
        program.press(tabs, *[step] * abs(pages.index(page) - pages.index(current)))
        program.wait_for(lambda: target.getState().contains(selected), timeout=5, message="page " + page)

    def select_row(self, program, table, row):
        """Moves the table's cursor to its first row, then down to `row`, with the keys."""
        program.press(table, "Home")
        program.wait_for(lambda: self.selected_row(table) == 0, timeout=5, message="first row selected")
        for _ in range(row):
            self.session.key("Down")
        program.wait_for(lambda: self.selected_row(table) == row, timeout=5, message="row %d selected" % row)

    def focused_row(self, table):
        grid = table.queryTable()
        focused = self.session.pyatspi.STATE_FOCUSED
        for r in range(grid.nRows):
            for c in range(grid.nColumns):
                if grid.getAccessibleAt(r, c).getState().contains(focused):
                    return r
        return -1

    def selected_row(self, table):
        grid = table.queryTable()
        rows = grid.getSelectedRows()
        return rows[0] if rows else -1

    def test_track_manager_keeps_orders_and_relabels_streams_in_the_output(self):
        folder = tempfile.mkdtemp(prefix="tracks-", dir=self.session.tmp)
        out = tempfile.mkdtemp(prefix="out-", dir=self.session.tmp)
        source = film(folder)
        program, table = self.start_video_list([source], last_format_video="mkv", output_mode="custom",
                                               custom_output_path=out)

        self.menu_action(program, table, "Manage Tracks...", row=0)
        dialog = program.find("dialog", "Track Manager - film.mkv")
        self.assertEqual(dialog.description, "Track manager dialog")
        self.check_names(program, dialog, MANAGER_CONTROLS)
        hint = program.find("label", "Keyboard shortcuts hint", root=dialog)
        self.assertEqual(program.text_of(hint), "Shortcuts: Ctrl+Up/Down to reorder, Space to toggle.")
        for page, controls in PAGE_CONTROLS.items():
            self.open_page(program, dialog, page)
            panel = program.find("page tab", page, root=dialog)
            self.check_names(program, panel, controls + PAGE_COMMON)
            page_table = program.find("table", controls[0][1], root=panel)
            headers = [page_table.queryTable().getColumnHeader(c).name for c in range(len(TRACK_COLUMNS))]
            self.assertEqual(headers, TRACK_COLUMNS)

        # Audio: drop the first stream (Space), the details follow the row.
        self.open_page(program, dialog, "Audio Tracks")
        audio = program.find("table", "Audio tracks list", root=dialog)
        self.assertEqual(self.text_cells(program, audio), [["1", "AAC", "English", "Main", "Default"],
                                                         ["2", "AAC", "French", "Director", ""]])
        self.select_row(program, audio, 0)
        self.session.key("space")
        program.wait_for(lambda: self.checked_cells(program, audio) == [False, True], message="audio 1 dropped")
        # Default on the second stream takes it off the first.
        self.session.key("Down")
        program.wait_for(lambda: self.selected_row(audio) == 1, message="second audio row")
        audio_page = program.find("page tab", "Audio Tracks", root=dialog)
        program.press(program.find("check box", "Default", root=audio_page), "space")
        program.wait_for(lambda: [row[4] for row in self.text_cells(program, audio)] == ["", "Default"],
                         message="one default audio stream")
        self.assertEqual(self.checked_cells(program, audio), [False, True])

        # Subtitles: the French one moves up, becomes German and Forced.
        self.open_page(program, dialog, "Subtitles")
        subtitles = program.find("table", "Subtitle tracks list", root=dialog)
        self.select_row(program, subtitles, 1)
        self.session.key("ctrl+Up")
        program.wait_for(lambda: self.text_cells(program, subtitles)[0][:3] == ["2", "SUBRIP", "French"],
                         message="French subtitle first")
        self.assertEqual(self.selected_row(subtitles), 0)
        # The screen reader's focus follows the moved row (its cells carry the focus).
        program.wait_for(lambda: self.focused_row(subtitles) == 0, message="focus on the moved row")
        self.assertEqual(self.checked_cells(program, subtitles), [True, True])
        # From the list, Tab passes the two Move buttons to the language (a GTK
        # drop-down's focus shows in no node of the tree: its effect is checked).
        self.session.key("Tab", "Tab", "Tab")
        self.session.key("Down")  # French -> German in the sorted names
        program.wait_for(lambda: self.text_cells(program, subtitles)[0][2] == "German", message="relabelled")
        forced = program.find("check box", "Forced", root=dialog)
        program.press(forced, "space")
        program.wait_for(lambda: self.text_cells(program, subtitles)[0][4] == "Forced", message="forced flag")
        self.assertEqual(self.text_cells(program, subtitles)[1], ["1", "SUBRIP", "English", "", "Default"])

        program.press(program.find("push button", "Apply track settings", root=dialog), "Return")
        program.wait_status("Track settings applied to film.mkv.")
        self.assertEqual(program.table_rows(table)[0][2], "Ready (+Tracks)")

        self.session.key("alt+s")
        program.answer(program.alert("All tasks completed!", timeout=120), "OK")
        output = os.path.join(out, "film.mkv")
        self.assertEqual(streams(output), [("video", "und", False), ("audio", "fre", False),
                                           ("subtitle", "ger", True), ("subtitle", "eng", False)])

    def test_apply_refuses_without_a_video_track_and_escape_changes_nothing(self):
        folder = tempfile.mkdtemp(prefix="tracks-", dir=self.session.tmp)
        program, table = self.start_video_list([film(folder)], last_format_video="mkv")
        self.menu_action(program, table, "Manage Tracks...", row=0)
        dialog = program.find("dialog", "Track Manager - film.mkv")
        video = program.find("table", "Video tracks list", root=dialog)
        self.select_row(program, video, 0)
        self.session.key("space")
        program.wait_for(lambda: self.checked_cells(program, video) == [False], message="video dropped")
        # Enter on the row flips it back, and Space drops it again.
        self.session.key("Return")
        program.wait_for(lambda: self.checked_cells(program, video) == [True], message="video kept again")
        self.session.key("space")
        program.wait_for(lambda: self.checked_cells(program, video) == [False], message="video dropped")

        program.press(program.find("push button", "Apply track settings", root=dialog), "Return")
        box = program.alert("At least one video track must be kept.")
        self.assertEqual(box.name, "Warning")
        program.answer(box, "OK")
        program.wait_for(lambda: not program.find_all("alert"), message="warning closed")
        dialog = program.find("dialog", "Track Manager - film.mkv")  # still open
        program.press(program.find("table", "Video tracks list", root=dialog), "Escape")
        program.wait_for(lambda: not [d for d in program.find_all("dialog") if d.name.startswith("Track Manager")],
                         message="dialog closed")
        self.assertEqual(program.table_rows(table)[0][2], "Ready")

    def test_track_settings_given_to_every_selected_file(self):
        folder = tempfile.mkdtemp(prefix="tracks-", dir=self.session.tmp)
        program, table = self.start_video_list([film(folder), one_audio_film(folder)], last_format_video="mkv")
        program.press(table, "ctrl+a")
        program.wait_for(lambda: len(table.queryTable().getSelectedRows()) == 2, message="both selected")
        self.menu_action(program, table, "Manage Tracks (2 files)...")
        dialog = program.find("dialog", "Track Manager - film.mkv")
        program.press(program.find("push button", "Apply track settings", root=dialog), "Return")
        program.wait_status("Track settings applied to 2 files.")
        self.assertEqual([row[2] for row in program.table_rows(table)], ["Ready (+Tracks)", "Ready (+Tracks)"])

    def test_a_language_outside_the_list_stays_until_edited(self):
        folder = tempfile.mkdtemp(prefix="tracks-", dir=self.session.tmp)
        program, table = self.start_video_list([one_audio_film(folder, "swedish.mkv", language="swe")],
                                               last_format_video="mkv")
        self.menu_action(program, table, "Manage Tracks...", row=0)
        dialog = program.find("dialog", "Track Manager - swedish.mkv")
        # Ctrl+Page Down turns the page from inside a track list.
        program.press(program.find("table", "Video tracks list", root=dialog), "ctrl+Next")
        page = program.find("page tab", "Audio Tracks", root=dialog, showing=False)
        program.wait_for(lambda: page.getState().contains(self.session.pyatspi.STATE_SELECTED), message="audio page")
        audio = program.find("table", "Audio tracks list", root=dialog)
        self.select_row(program, audio, 0)
        title = program.find("text", "Track title", root=page)
        program.wait_for(lambda: title.getState().contains(self.session.pyatspi.STATE_ENABLED), message="details")
        self.assertEqual(self.text_cells(program, audio), [["1", "AAC", "swe", "", ""]])
        # Typing a title takes the language the drop-down shows (its first entry).
        program.press(title, "x")
        program.wait_for(lambda: self.text_cells(program, audio)[0][2:4] == ["Arabic", "x"], message="edited")
        program.press(audio, "Escape")
        program.wait_for(lambda: not program.find_all("dialog"), message="dialog closed")
        self.assertEqual(program.table_rows(table)[0][2], "Ready")

    def test_audio_track_chosen_by_position_across_files(self):
        folder = tempfile.mkdtemp(prefix="tracks-", dir=self.session.tmp)
        out = tempfile.mkdtemp(prefix="out-", dir=self.session.tmp)
        files = [film(folder), one_audio_film(folder)]
        program, table = self.start_video_list(files, last_format_video="mp3", output_mode="custom",
                                               custom_output_path=out)

        # One file: the dialog offers its streams, the default one selected first.
        self.menu_action(program, table, "Choose Audio Track...", row=0)
        dialog = program.find("dialog", "Choose Audio Track... - film.mkv")
        self.assertEqual(dialog.description, "Audio extract track dialog. "
                                             "Select the audio track to extract. Only one track can be kept.")
        self.check_names(program, dialog, AUDIO_DIALOG_CONTROLS)
        tracks = program.find("table", "Audio extraction tracks list", root=dialog)
        self.assertEqual([row[0] for row in program.table_rows(tracks)],
                         ["AAC - English - \"Main\" (Default)", "AAC - French - \"Director\""])
        self.assertEqual(self.selected_row(tracks), 0)
        program.press(tracks, "Down")
        program.wait_for(lambda: self.selected_row(tracks) == 1, message="second track")
        program.press(program.find("push button", "Apply audio extraction track", root=dialog), "Return")
        program.wait_status("Audio extraction track selected: AAC - FRE - \"Director\"")
        self.assertEqual(program.table_rows(table)[0][2], "Ready (+Audio Track)")

        # Both files: the second has no second audio track.
        program.press(table, "ctrl+a")
        program.wait_for(lambda: len(table.queryTable().getSelectedRows()) == 2, message="both selected")
        self.menu_action(program, table, "Choose Audio Track (2 files)...")
        dialog = program.find("dialog", "Choose Audio Track... - film.mkv")
        tracks = program.find("table", "Audio extraction tracks list", root=dialog)
        self.assertEqual(self.selected_row(tracks), 1)  # the previous choice
        program.press(program.find("push button", "Apply audio extraction track", root=dialog), "Return")
        program.wait_status("Audio track applied to 1 files (1 without a matching track).")
        self.assertEqual([row[2] for row in program.table_rows(table)], ["Ready (+Audio Track)", "Ready"])

        self.session.key("alt+s")
        program.answer(program.alert("All tasks completed!", timeout=120), "OK")
        chosen = os.path.join(out, "film.mp3")
        self.assertGreater(tone_strength(chosen, DIRECTOR_TONE), 10 * tone_strength(chosen, MAIN_TONE))
        other = os.path.join(out, "short.mp3")
        self.assertGreater(tone_strength(other, MAIN_TONE), 10 * tone_strength(other, DIRECTOR_TONE))


if __name__ == "__main__":
    main()
