"""The two long runs besides a conversion, driven by real keys and read
through AT-SPI: Merge Files joins the list into one audiobook with a chapter
per file, a stopped merge (or one stopped by closing the window) leaves no temporary
file behind, and the "Cut /
Split" window's exports write the kept parts as one re-joined file or as one
file per kept region. Every output is measured with ffprobe. A merge or a
re-joined cut whose input is cut short or replaced while ffmpeg reads it, or
that meets a full disk, fails, says why first, and leaves every input as it
was (SHA-256 before and after)."""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
import segment_editor  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from held_converter import HeldConverter  # noqa: E402
from segment_editor import at, rows_of  # noqa: E402


def probe(path, *what):
    out = subprocess.run(["ffprobe", "-v", "error", "-of", "json", *what, path],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def duration(path):
    return float(probe(path, "-show_format")["format"]["duration"])


class MergeAndCutTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="work-", dir=self.session.tmp)
        self.tmpdir = tempfile.mkdtemp(prefix="tmpdir-", dir=self.session.tmp)

    def start_with(self, files, config, table_name="Audio files list", extra_env=None):
        """The program on `files` with `config`, its temporary files in a folder of the test's own."""
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(config, f)
        speech = segment_editor.Speech(os.path.join(appdata, "speech.txt"))
        env = {"TMPDIR": self.tmpdir, "TOVRELLE_SPEECH_RECORD": speech.path}
        env.update(extra_env or {})
        program = self.start(args=list(files), appdata=appdata, extra_env=env)
        program.find("frame", "Tovrelle", timeout=30)
        table = program.find("table", table_name, timeout=30)
        program.wait_for(lambda: len(program.table_rows(table)) == len(files), timeout=60, message="rows")
        return program, table, speech

    def save_as(self, program, proposed, path):
        """Answers "Select Output File": checks the proposed name, types the path."""
        dialogs = segment_editor.Dialogs(program)
        dialog = dialogs.dialog("file chooser", "Select Output File", timeout=30)
        field = dialogs.text_field(dialog)
        self.assertEqual(program.text_of(field), proposed)
        dialogs.type_into(field, path)
        dialogs.confirm_file_dialog(dialog)

    def leftovers(self):
        return [name for name in os.listdir(self.tmpdir) if name.startswith("tovrelle")]

    def test_merge_files_makes_one_audiobook_with_a_chapter_per_file(self):
        files = []
        for name, seconds, title in (("a.flac", 3, None), ("b.flac", 5, "Middle Part"), ("c.flac", 7, None)):
            path = os.path.join(self.folder, name)
            tags = ["-metadata", "title=" + title] if title else []
            media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=%d" % seconds,
                         *tags, path)
            files.append(path)
        program, table, _ = self.start_with(files, {"last_format_audio": "m4b"})
        output = os.path.join(self.folder, "book.m4b")
        program.press(table, "alt+m")
        self.save_as(program, "merged.m4b", output)
        box = program.alert("Merge complete.", timeout=120)
        self.assertEqual(box.name, "Success")
        program.answer(box, "OK")
        program.wait_status("Merge complete.")

        chapters = probe(output, "-show_chapters")["chapters"]
        self.assertEqual([c["tags"]["title"] for c in chapters], ["Chapter 1", "Middle Part", "Chapter 3"])
        for chapter, (start, end) in zip(chapters, ((0, 3), (3, 8), (8, 15))):
            self.assertAlmostEqual(float(chapter["start_time"]), start, delta=0.05)
            self.assertAlmostEqual(float(chapter["end_time"]), end, delta=0.05)
        self.assertAlmostEqual(duration(output), 15, delta=0.1)
        self.assertEqual(self.leftovers(), [])
        # Out of the busy state: the button is back.
        program.find("push button", "Merge files")

    def test_merge_with_one_plain_file_says_two_are_needed_where_it_was_asked(self):
        # A cue album is never a chapter: one plain file is left, and Merge
        # Files is greyed out. Alt+M still says why instead of doing nothing.
        media.tone(os.path.join(self.folder, "album.wav"), 4)
        album = os.path.join(self.folder, "album.cue")
        with open(album, "w") as f:
            f.write('TITLE "Album"\nFILE "album.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                    '  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n')
        plain = media.tone(os.path.join(self.folder, "plain.wav"), 2)
        program, table, _ = self.start_with([album, plain], {"last_format_audio": "mp3"})
        merge = program.find("push button", "Merge files")
        self.assertFalse(merge.getState().contains(self.session.pyatspi.STATE_ENABLED))
        program.press(table, "Down")
        program.press(table, "alt+m")
        message = "At least 2 files are required to merge."
        box = program.alert(message, timeout=15)
        self.assertEqual(box.name, "Info")
        program.wait_status(message)
        program.answer(box, "OK")
        focused = self.session.pyatspi.STATE_FOCUSED
        # Back on the row the user was on.
        program.wait_for(lambda: table.getState().contains(focused) and "plain.wav" in [
            cell.name for cell in program.find_all("table cell", root=table) if cell.getState().contains(focused)],
            10, "the focus back on plain.wav's row")
        self.assertEqual(sorted(os.listdir(self.folder)), ["album.cue", "album.wav", "plain.wav"])

    def start_long_merge(self, name):
        files = []
        for i in range(2):
            path = os.path.join(self.folder, "long%d.flac" % i)
            media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=44100:duration=900" % (300 + 200 * i),
                         path)
            files.append(path)
        held = HeldConverter(self.session.tmp)
        program, table, _ = self.start_with(files, {"last_format_audio": "m4b"}, extra_env=held.env)
        program.press(table, "alt+m")
        self.save_as(program, "merged.m4b", os.path.join(self.folder, name))
        held.wait_held(1)
        program.wait_for(lambda: program.status_text().startswith("Merging files... ")
                         and program.status_text() != "Merging files... 0%", 120, "the merge under way")
        self.assertTrue(self.leftovers(), "the merge's list and chapter files exist while it runs")
        return program, table

    def test_stopping_a_merge_says_so_and_leaves_no_temporary_file(self):
        program, _ = self.start_long_merge("stopped.m4b")
        program.press(program.find("push button", "Stop conversion"), "Return")
        # Finished: Merge Files shows again, and no box came.
        program.find("push button", "Merge files", timeout=60)
        program.wait_status("Stop requested.")
        self.assertFalse(program.find_all("alert"))
        self.assertEqual(self.leftovers(), [])

    def test_closing_during_a_merge_asks_then_closes_once_it_stopped(self):
        program, table = self.start_long_merge("closed.m4b")
        program.press(table, "alt+F4")
        program.answer(program.alert("A conversion is currently running."), "Yes")
        self.assertEqual(program.wait_exit(60), 0)
        self.assertEqual(self.leftovers(), [])
        self.assertIn("=== APPLICATION FERMÉE PROPREMENT ===", program.log_messages())

    def open_cut_editor(self, seconds=30, extra_env=None):
        source = media.tone(os.path.join(self.folder, "talk.wav"), seconds=seconds)
        program, table, speech = self.start_with([source], {"last_format_audio": "mp3"}, extra_env=extra_env)
        editor = segment_editor.open_editor(program, table, speech, "talk.wav")
        # Ten seconds discarded in the middle: two kept regions of ten seconds.
        editor.say(["ctrl+Up", "Right", "s"], ["Step: 10 seconds", at(10000, 1, 1),
                                               "Region start marked at 00:00:10.000"])
        editor.say(["Right", "e"], [at(20000, 1, 1), "Discard region created from 00:00:10.000 to 00:00:20.000"])
        editor.wait_rows(rows_of((0, 10000, True), (10000, 20000, False), (20000, seconds * 1000, True)))
        return program, editor

    def choose_mp3(self, program, editor):
        choice = editor.dialog("dialog", "Export settings")
        program.press(program.find("table", "Output format for the export:", root=choice), "Return")
        settings = editor.dialog("dialog", "Configure settings for: MP3 - Audio")
        program.press(program.find("push button", "OK", root=settings), "Return")

    def test_export_as_one_file_keeps_only_the_kept_regions(self):
        program, editor = self.open_cut_editor()
        editor.keys("ctrl+e")
        self.choose_mp3(program, editor)
        output = os.path.join(self.folder, "joined.mp3")
        self.save_as(program, "talk (cut).mp3", output)
        box = program.alert("Cut complete.", timeout=120)
        self.assertEqual(box.name, "Success")
        program.answer(box, "OK")
        program.wait_status("Cut complete.")
        self.assertAlmostEqual(duration(output), 20, delta=0.1)
        self.assertEqual(self.leftovers(), [])
        # The end was told over the editor, where the user goes on.
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: editor.segments.getState().contains(focused), 20, "focus back in the editor")

    def test_export_as_separate_files_writes_one_file_per_kept_region(self):
        program, editor = self.open_cut_editor()
        editor.keys("ctrl+shift+e")
        self.choose_mp3(program, editor)
        box = program.alert("All tasks completed!", timeout=120)
        program.answer(box, "OK")
        program.wait_status("All tasks completed successfully.")
        outputs = [os.path.join(self.folder, "talk - part %s.mp3" % n) for n in ("01", "02")]
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(["talk.wav"] + [os.path.basename(p) for p in outputs]))
        for path in outputs:
            self.assertAlmostEqual(duration(path), 10, delta=0.1)
        self.assertTrue(editor.is_open())
        # The end was told over the editor, where the user goes on.
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: editor.segments.getState().contains(focused), 20, "focus back in the editor")

    def test_an_export_while_a_conversion_runs_is_refused_and_the_editor_stays(self):
        source = media.tone(os.path.join(self.folder, "talk.wav"), seconds=30)
        long_one = os.path.join(self.folder, "long.flac")
        media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=300:duration=3600", long_one)
        held = HeldConverter(self.session.tmp)
        program, table, speech = self.start_with([source, long_one], {"last_format_audio": "mp3"}, extra_env=held.env)
        editor = segment_editor.open_editor(program, table, speech, "talk.wav")
        program.press(table, "alt+s")
        program.wait_for(lambda: any(r[2].startswith("Converting") for r in program.table_rows(table)),
                         timeout=60, message="a job running")
        editor.keys("ctrl+e")
        self.choose_mp3(program, editor)
        box = program.alert("A conversion is already running. Please wait for it to finish.")
        self.assertEqual(box.name, "Please wait")
        program.answer(box, "OK")
        self.assertTrue(editor.is_open())
        self.assertFalse([name for name in os.listdir(self.folder) if "(cut)" in name])
        held.wait_held(1)
        program.press(program.find("push button", "Stop conversion"), "Return")
        # A held job had begun writing: its file is offered for deletion.
        program.answer(program.alert("Do you want to delete", timeout=60), "Yes")
        program.wait_status("Batch stopped by user.")


    # -- what a failed merge or cut tells, and what it leaves ---------------------------

    def box_lines(self, program, box):
        """The lines of a message box's text, as a screen reader reads them from the top."""
        texts = [program.text_of(label) for label in program.find_all("label", root=box)]
        text = max(texts, key=len)
        return text.split("\n")

    def wait_percent(self, program, start_text):
        """Waits until the status bar shows the run past 0 % and returns that percentage."""
        pattern = re.compile(re.escape(start_text) + r" (\d+)%$")

        def past_zero():
            match = pattern.match(program.status_text())
            return match and int(match.group(1)) > 0 and int(match.group(1))
        return program.wait_for(past_zero, 300, "%s past 0 %%" % start_text)

    def paced(self, rate=40):
        """ffmpeg read at `rate` times the media's pace: the run is still early in its input
        when the window first shows its progress, however fast this machine is (a slower
        one only leaves more time)."""
        return {"PATH": media.paced_ffmpeg_path(tempfile.mkdtemp(prefix="paced-", dir=self.session.tmp), rate)}

    def test_an_input_replaced_while_the_merge_runs_fails_naming_it(self):
        files = []
        for i in range(2):
            path = os.path.join(self.folder, "long%d.flac" % i)
            media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=22050:duration=300" % (300 + 200 * i), path)
            files.append(path)
        shorter = os.path.join(self.tmpdir, "new version.flac")
        media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=900:sample_rate=22050:duration=30", shorter)
        before = media.checksums(self.folder)
        out_folder = tempfile.mkdtemp(prefix="out-", dir=self.session.tmp)
        # Five minutes of the first file take at least 15 s to read.
        program, table, _ = self.start_with(files, {"last_format_audio": "m4b"}, extra_env=self.paced(20))
        program.press(table, "alt+m")
        self.save_as(program, "merged.m4b", os.path.join(out_folder, "book.m4b"))
        # The user saves a new, shorter version of the second file meanwhile.
        percent = self.wait_percent(program, "Merging files...")
        os.replace(shorter, files[1])
        self.assertLess(percent, 50, "replaced while ffmpeg was still reading the first file")
        changed = media.checksums(self.folder)

        # Whichever end it reaches, success or failure, is read; a loaded machine encodes slowly.
        box = program.alert("Merge ", timeout=300)
        self.assertEqual(box.name, "Error")
        lines = self.box_lines(program, box)
        self.assertEqual(lines[0], "Merge failed.")
        self.assertTrue(lines[1].startswith("The merged file is shorter than the files it joins ("), lines)
        self.assertIn(" instead of 00:10:00.000): it ends before the end of long1.flac, which may have changed "
                      "during the merge.", lines[1])
        program.answer(box, "OK")
        program.wait_status("Merge failed.")
        # Nothing of the broken book is left, and the merge touched no input.
        self.assertEqual(os.listdir(out_folder), [])
        self.assertEqual(media.checksums(self.folder), changed)
        self.assertEqual(changed["long0.flac"], before["long0.flac"])
        self.assertEqual(self.leftovers(), [])
        self.assertNotIn("Fusion terminée avec succès.", program.log_messages())

    def test_a_source_cut_short_during_a_one_file_export_fails_naming_it(self):
        # Kept: 0-10 s and 20-600 s.
        program, editor = self.open_cut_editor(seconds=600, extra_env=self.paced())
        source = os.path.join(self.folder, "talk.wav")
        before = media.checksums(self.folder)
        out_folder = tempfile.mkdtemp(prefix="out-", dir=self.session.tmp)
        editor.keys("ctrl+e")
        self.choose_mp3(program, editor)
        self.save_as(program, "talk (cut).mp3", os.path.join(out_folder, "talk (cut).mp3"))
        # Another program cuts the recording to its first 300 s while it is read.
        percent = self.wait_percent(program, "Cutting...")
        os.truncate(source, os.path.getsize(source) // 2)
        self.assertLess(percent, 45, "cut short while ffmpeg was still before that point")
        changed = media.checksums(self.folder)
        self.assertNotEqual(changed, before)

        box = program.alert("Cut ", timeout=300)
        self.assertEqual(box.name, "Error")
        lines = self.box_lines(program, box)
        self.assertEqual(lines[0], "Cut failed.")
        self.assertTrue(lines[1].startswith("The cut file is shorter than the kept parts ("), lines)
        self.assertIn(" instead of 00:09:50.000): talk.wav may have changed during the export.", lines[1])
        program.answer(box, "OK")
        program.wait_status("Cut failed.")
        self.assertEqual(os.listdir(out_folder), [])
        self.assertEqual(media.checksums(self.folder), changed)
        self.assertEqual(self.leftovers(), [])
        self.assertTrue(editor.is_open())

    def assert_cause_first(self, lines, headline):
        """The box names the cause right under its headline; ffmpeg's banner is nowhere."""
        self.assertEqual(lines[0], headline)
        self.assertIn("No space left on device", lines[1])
        text = "\n".join(lines)
        for banner in ("ffmpeg version", "built with", "configuration:", "libavutil"):
            self.assertNotIn(banner, text)

    def test_a_merge_onto_a_full_disk_says_why_first(self):
        files = [media.tone(os.path.join(self.folder, name), seconds) for name, seconds in (("a.wav", 3), ("b.wav", 5))]
        before = media.checksums(self.folder)
        disk = self.scratch_mount("256k")
        media.fill_disk(disk)
        program, table, _ = self.start_with(files, {"last_format_audio": "mp3"})
        program.press(table, "alt+m")
        self.save_as(program, "merged.mp3", os.path.join(disk, "merged.mp3"))
        # Whichever end it reaches, success or failure, is read; a loaded machine encodes slowly.
        box = program.alert("Merge ", timeout=300)
        self.assert_cause_first(self.box_lines(program, box), "Merge failed.")
        program.answer(box, "OK")
        program.wait_status("Merge failed.")
        self.assertEqual(os.listdir(disk), ["filler.bin"])
        self.assertEqual(media.checksums(self.folder), before)

    def test_a_cut_onto_a_full_disk_says_why_first(self):
        program, editor = self.open_cut_editor()
        before = media.checksums(self.folder)
        disk = self.scratch_mount("256k")
        media.fill_disk(disk)
        editor.keys("ctrl+e")
        self.choose_mp3(program, editor)
        self.save_as(program, "talk (cut).mp3", os.path.join(disk, "talk (cut).mp3"))
        box = program.alert("Cut ", timeout=300)
        self.assert_cause_first(self.box_lines(program, box), "Cut failed.")
        program.answer(box, "OK")
        program.wait_status("Cut failed.")
        self.assertEqual(os.listdir(disk), ["filler.bin"])
        self.assertEqual(media.checksums(self.folder), before)


if __name__ == "__main__":
    main()
