"""Cue sheets as users have them, opened in the real program: sheets written
by Windows rippers in their country's code page, albums spread over several
files, hidden first tracks, data tracks, broken times and sheets that name
cue sheets. Rows are read through AT-SPI, the run is started with real keys
and the tracks written are checked with ffprobe."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402

RUSSIAN_SHEET = """REM GENRE "Рок"
REM DATE 1988
PERFORMER "Кино"
TITLE "Группа крови"
FILE "Сторона А.wav" WAVE
  TRACK 01 AUDIO
    TITLE "Группа крови"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Закрой за мной дверь, я ухожу"
    INDEX 00 00:02:50
    INDEX 01 00:03:00
FILE "Сторона Б.wav" WAVE
  TRACK 03 AUDIO
    TITLE "Война"
    INDEX 01 00:00:00
  TRACK 04 AUDIO
    TITLE "Звезда по имени Солнце"
    INDEX 01 00:02:00
"""

JAPANESE_SHEET = """PERFORMER "坂本龍一"
TITLE "戦場のメリークリスマス"
FILE "坂本龍一 - 戦場のメリークリスマス.wav" WAVE
  TRACK 01 AUDIO
    TITLE "メリークリスマス ミスター・ローレンス"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "ライド・ライド・ライド"
    INDEX 01 00:02:00
"""

HIDDEN_TRACK_SHEET = """TITLE "Secret"
PERFORMER "Band"
FILE "secret.wav" WAVE
  TRACK 01 AUDIO
    TITLE "First"
    INDEX 00 00:00:00
    INDEX 01 02:00:00
  TRACK 02 AUDIO
    TITLE "Second"
    INDEX 01 02:02:00
"""

# An Enhanced CD: the data session sits in its own BINARY file, not ripped.
DATA_TRACK_SHEET = """TITLE "Enhanced"
FILE "enhanced.wav" WAVE
  TRACK 01 AUDIO
    TITLE "Song"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Other Song"
    INDEX 01 00:02:00
FILE "enhanced.bin" BINARY
  TRACK 03 MODE2/2352
    TITLE "Data"
    INDEX 01 00:00:00
"""

# Control characters a damaged or hostile sheet carries into titles.
CONTROL_SHEET = (b'TITLE "Con\x1btr\x7fol"\r\nFILE "control.wav" WAVE\r\n  TRACK 01 AUDIO\r\n'
                 b'    TITLE "Nul\x00Title\x07"\r\n    INDEX 01 00:00:00\r\n')

BROKEN_SHEET = """TITLE "Broken"
FILE "broken.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:01:xx
"""


def tags_and_duration(path):
    report = json.loads(subprocess.run(
        ["ffprobe", "-v", "quiet", "-print_format", "json", "-show_format", path],
        check=True, capture_output=True).stdout)
    tags = {key.lower(): value for key, value in report["format"].get("tags", {}).items()}
    return tags, float(report["format"]["duration"])


class CueSheetTest(E2ETestCase):

    def folder(self):
        return tempfile.mkdtemp(prefix="cue-", dir=self.session.tmp)

    def write(self, folder, name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def start_window(self, paths):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump({"last_format_audio": "flac"}, f)
        program = self.start(args=paths, appdata=appdata)
        program.find("frame", "Tovrelle", timeout=20)
        table = program.find("table", "Audio files list")
        program.wait_for(lambda: len(program.table_rows(table)) == len(paths), timeout=60, message="rows")
        return program, table

    def assert_tracks(self, album_folder, expected):
        """expected: (file name, title, track tag, album, artist, seconds) per track."""
        self.assertEqual(sorted(os.listdir(album_folder)), sorted(e[0] for e in expected))
        for name, title, track, album, artist, seconds in expected:
            tags, duration = tags_and_duration(os.path.join(album_folder, name))
            with self.subTest(track=name):
                self.assertEqual(tags.get("title"), title)
                self.assertEqual(tags.get("track"), track)
                self.assertEqual(tags.get("album"), album)
                if artist is not None:
                    self.assertEqual(tags.get("artist"), artist)
                self.assertAlmostEqual(duration, seconds, delta=0.1)

    def test_albums_in_every_encoding_split_into_tagged_flac_tracks(self):
        russian = self.folder()
        media.tone(os.path.join(russian, "Сторона А.wav"), 5, 330)
        media.tone(os.path.join(russian, "Сторона Б.wav"), 4, 440)
        russian_cue = self.write(russian, "Кино.cue", RUSSIAN_SHEET.replace("\n", "\r\n").encode("cp1251"))

        japanese = self.folder()
        media.tone(os.path.join(japanese, "坂本龍一 - 戦場のメリークリスマス.wav"), 4, 550)
        japanese_cue = self.write(japanese, "sakamoto.cue",
                                  JAPANESE_SHEET.replace("\n", "\r\n").encode("shift_jis"))

        hidden = self.folder()
        media.tone(os.path.join(hidden, "secret.wav"), 124, 250)
        hidden_cue = self.write(hidden, "secret.cue", HIDDEN_TRACK_SHEET.encode())

        data = self.folder()
        media.tone(os.path.join(data, "enhanced.wav"), 4, 660)
        data_cue = self.write(data, "enhanced.cue", DATA_TRACK_SHEET.encode())

        control = self.folder()
        media.tone(os.path.join(control, "control.wav"), 2, 770)
        control_cue = self.write(control, "control.cue", CONTROL_SHEET)

        program, table = self.start_window([russian_cue, japanese_cue, hidden_cue, data_cue, control_cue])
        self.assertEqual(program.table_rows(table), [
            ["Кино.cue", "Группа крови \u2014 2 files, 4 tracks (CUE)", "To split"],
            ["sakamoto.cue", "戦場のメリークリスマス \u2014 2 tracks (CUE)", "To split"],
            ["secret.cue", "Secret \u2014 3 tracks (CUE)", "To split"],
            ["enhanced.cue", "Enhanced \u2014 2 tracks (CUE)", "To split"],
            ["control.cue", "Control \u2014 1 tracks (CUE)", "To split"],
        ])

        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=240)
        self.assertEqual([row[2] for row in program.table_rows(table)], ["Done"] * 5)
        program.answer(box, "OK")

        self.assert_tracks(os.path.join(russian, "Группа крови"), [
            ("01 - Группа крови.flac", "Группа крови", "1/4", "Группа крови", "Кино", 3.0),
            # The pregap at the end of side A stays with track 2's file.
            ("02 - Закрой за мной дверь, я ухожу.flac", "Закрой за мной дверь, я ухожу", "2/4",
             "Группа крови", "Кино", 2.0),
            ("03 - Война.flac", "Война", "3/4", "Группа крови", "Кино", 2.0),
            ("04 - Звезда по имени Солнце.flac", "Звезда по имени Солнце", "4/4", "Группа крови", "Кино", 2.0),
        ])
        tags, _ = tags_and_duration(os.path.join(russian, "Группа крови", "01 - Группа крови.flac"))
        self.assertEqual(tags.get("genre"), "Рок")
        self.assertEqual(tags.get("album_artist"), "Кино")

        self.assert_tracks(os.path.join(japanese, "戦場のメリークリスマス"), [
            ("01 - メリークリスマス ミスター・ローレンス.flac", "メリークリスマス ミスター・ローレンス", "1/2",
             "戦場のメリークリスマス", "坂本龍一", 2.0),
            ("02 - ライド・ライド・ライド.flac", "ライド・ライド・ライド", "2/2", "戦場のメリークリスマス",
             "坂本龍一", 2.0),
        ])
        # Two minutes before track 1's INDEX 01 are track 00, so nothing is lost.
        self.assert_tracks(os.path.join(hidden, "Secret"), [
            ("00 - Hidden track.flac", "Hidden track", "0/2", "Secret", "Band", 120.0),
            ("01 - First.flac", "First", "1/2", "Secret", "Band", 2.0),
            ("02 - Second.flac", "Second", "2/2", "Secret", "Band", 2.0),
        ])
        self.assert_tracks(os.path.join(data, "Enhanced"), [
            # The data track keeps its place on the disc: 3 tracks, 2 of them audio.
            ("01 - Song.flac", "Song", "1/3", "Enhanced", None, 2.0),
            ("02 - Other Song.flac", "Other Song", "2/3", "Enhanced", None, 2.0),
        ])
        self.assert_tracks(os.path.join(control, "Control"), [
            ("01 - NulTitle.flac", "NulTitle", "1/1", "Control", None, 2.0),
        ])

    def test_broken_index_time_shows_its_error_row_and_converts_nothing(self):
        folder = self.folder()
        media.tone(os.path.join(folder, "broken.wav"), 3)
        cue = self.write(folder, "broken.cue", BROKEN_SHEET.encode())
        program, table = self.start_window([cue])
        error = "Line 6 of the cue sheet has an unreadable INDEX time: INDEX 01 00:01:xx"
        self.assertEqual(program.table_rows(table), [["broken.cue", "Broken \u2014 2 tracks (CUE)", error]])
        self.session.key("alt+s")
        box = program.alert("Batch completed.", timeout=60)
        program.answer(box, "OK")
        self.assertEqual(sorted(os.listdir(folder)), ["broken.cue", "broken.wav"])

    ALBUM_SHEET = """TITLE "Trio"
FILE "trio.wav" WAVE
  TRACK 01 AUDIO
    TITLE "One"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Two"
    INDEX 01 00:02:00
  TRACK 03 AUDIO
    TITLE "Three"
    INDEX 01 00:04:00
"""

    def test_each_row_shows_the_outcome_of_its_own_item(self):
        # Three track jobs come before the plain file's job: the row below the
        # album once showed a track's "Done" while its own file was missing.
        folder = self.folder()
        media.tone(os.path.join(folder, "trio.wav"), 6)
        cue = self.write(folder, "trio.cue", self.ALBUM_SHEET.encode())
        plain = media.tone(os.path.join(folder, "plain.wav"), 2)
        program, table = self.start_window([cue, plain])
        os.remove(plain)
        self.session.key("alt+s")
        box = program.alert("Batch completed.", timeout=120)
        texts = [program.text_of(label) for label in program.find_all("label", root=box)]
        self.assertTrue(any(t.startswith("Batch completed.\n\nDone: 3\nSkipped: 0\nErrors: 1") for t in texts),
                        texts)
        self.assertEqual([row[2] for row in program.table_rows(table)], ["Done", "Error (file not found)"])
        program.answer(box, "OK")
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "Trio"))),
                         ["01 - One.flac", "02 - Two.flac", "03 - Three.flac"])

    SHEET = 'TITLE "{}"\nFILE "{}" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n'

    def test_sheets_naming_cue_sheets_show_error_rows(self):
        # Such sheets once sent the prober round in circles until the program crashed at start.
        folder = self.folder()
        paths = [
            self.write(folder, "self.cue", self.SHEET.format("Self", "self.cue").encode()),
            self.write(folder, "one.cue", self.SHEET.format("One", "two.cue").encode()),
            self.write(folder, "two.cue", self.SHEET.format("Two", "one.cue").encode()),
        ]
        program, table = self.start_window(paths)
        names = "The cue sheet names a cue sheet instead of an audio file: "
        self.assertEqual(program.table_rows(table), [
            ["self.cue", "Self \u2014 1 tracks (CUE)", names + "self.cue"],
            ["one.cue", "One \u2014 1 tracks (CUE)", names + "two.cue"],
            ["two.cue", "Two \u2014 1 tracks (CUE)", names + "one.cue"],
        ])
        self.assertIsNone(program.process.poll())

    def test_fifo_and_huge_file_named_cue_show_error_rows(self):
        # A FIFO once blocked the probe for ever; a huge file was read whole.
        folder = self.folder()
        fifo = os.path.join(folder, "pipe.cue")
        os.mkfifo(fifo)
        huge = self.write(folder, "huge.cue", self.SHEET.format("Huge", "huge.wav").encode())
        os.truncate(huge, 2 * 1024 * 1024)
        media.tone(os.path.join(folder, "huge.wav"), 1)
        program, table = self.start_window([fifo, huge])
        unreadable = "This cue sheet could not be read."
        self.assertEqual(program.table_rows(table), [
            ["pipe.cue", "Unknown album \u2014 0 tracks (CUE)", unreadable],
            ["huge.cue", "Unknown album \u2014 0 tracks (CUE)", unreadable],
        ])
        self.assertIsNone(program.process.poll())

if __name__ == "__main__":
    main()
