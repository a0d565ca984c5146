"""Runs that must lose no file and must say why a file failed, driven by real
keys and read through AT-SPI: "overwrite" beside another input of the batch,
Stop with existing outputs of jobs that never ran, a full disk and a
read-only folder. Every input and pre-existing file is compared by checksum
before and after."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402


class OutputSafetyTest(E2ETestCase):

    def folder(self):
        return tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)

    def box_text(self, program, box):
        return [program.text_of(label) for label in program.find_all("label", root=box)]

    def test_overwrite_never_writes_onto_another_input(self):
        folder = self.folder()
        files = [media.tone(os.path.join(folder, "a.flac"), 2, 330), media.tone(os.path.join(folder, "a.mp3"), 1, 880)]
        before = media.checksums(folder)
        program, table = self.start_audio_list(files, existing_output_policy="overwrite")
        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=60)
        self.assertEqual([r[2] for r in program.table_rows(table)], ["Done", "Done"])
        program.answer(box, "OK")
        after = media.checksums(folder)
        for name, digest in before.items():
            self.assertEqual(after[name], digest, name)
        self.assertEqual(sorted(after), ["a (1).mp3", "a (2).mp3", "a.flac", "a.mp3"])

    def test_stop_offers_only_the_file_the_run_had_begun(self):
        folder = self.folder()
        files = [media.tone(os.path.join(folder, "tone%d.wav" % i), 900, 300 + 60 * i) for i in range(3)]
        # Complete outputs of earlier runs for the two jobs that will never start.
        for i in (1, 2):
            media.tone(os.path.join(folder, "tone%d.mp3" % i), 1, 880)
        before = media.checksums(folder)
        program, table = self.start_audio_list(files, existing_output_policy="overwrite", max_concurrent_jobs=1)
        self.session.key("alt+s")
        # Past 0 %: its converter has begun writing, so its file is the one to offer.
        program.wait_for(lambda: program.table_rows(table)[0][2].startswith("Converting")
                         and not program.table_rows(table)[0][2].startswith("Converting... 0%"),
                         timeout=60, message="the first job writing")
        program.press(program.find("push button", "Stop conversion"), "Return")
        box = program.alert("A partially generated file was found:")
        self.assertTrue(any(os.path.join(folder, "tone0.mp3") in text for text in self.box_text(program, box)))
        self.assertFalse(any("tone1.mp3" in text or "tone2.mp3" in text for text in self.box_text(program, box)))
        program.answer(box, "Yes")
        program.wait_status("Batch stopped by user.")
        self.assertEqual(media.checksums(folder), before, "the partial file deleted, every other file as it was")

    def test_full_disk_and_read_only_folder_fail_and_the_end_message_says_why(self):
        locked_folder = self.scratch_mount("1m")
        locked = media.tone(os.path.join(locked_folder, "locked.wav"), 1)
        subprocess.run(["mount", "-o", "remount,ro", locked_folder], check=True)
        full_folder = self.scratch_mount("512k")
        short = media.tone(os.path.join(full_folder, "short.wav"), 1)
        media.fill_disk(full_folder)
        fine = media.tone(os.path.join(self.folder(), "fine.wav"), 1)
        before = {folder: media.checksums(folder) for folder in (locked_folder, full_folder)}

        program, table = self.start_audio_list([locked, short, fine])
        self.session.key("alt+s")
        box = program.alert("Batch completed.", timeout=60)
        rows = [r[2] for r in program.table_rows(table)]
        self.assertTrue(rows[0].startswith("Error: ") and "Read-only file system" in rows[0], rows)
        self.assertTrue(rows[1].startswith("Error: ") and "No space left on device" in rows[1], rows)
        self.assertEqual(rows[2], "Done")
        texts = self.box_text(program, box)
        message = [t for t in texts if t.startswith("Batch completed.")]
        self.assertEqual(len(message), 1, texts)
        lines = message[0].split("\n")
        self.assertEqual(lines[:6], ["Batch completed.", "", "Done: 1", "Skipped: 0", "Errors: 2", ""], lines)
        self.assertEqual(lines[6], "locked.wav: " + rows[0][len("Error: "):])
        self.assertEqual(lines[7], "short.wav: " + rows[1][len("Error: "):])
        program.answer(box, "OK")
        program.wait_status("Batch finished: 1 done / 0 skipped / 2 error")
        for folder, sums in before.items():
            self.assertEqual(media.checksums(folder), sums, "nothing left behind in " + folder)
        # The whole converter message is in the log, cause included.
        log = "\n".join(program.log_messages())
        self.assertIn("No space left on device", log)
        self.assertIn("Read-only file system", log)


    def test_a_full_disk_under_an_audiobook_names_the_cause_not_the_encoders_statistics(self):
        # ffmpeg names the full disk, then the AAC encoder's closing "Qavg: nan".
        full_folder = self.scratch_mount("512k")
        short = media.tone(os.path.join(full_folder, "short.wav"), 1)
        media.fill_disk(full_folder)
        before = media.checksums(full_folder)
        program, table = self.start_list([short], "Audio files list", {"last_format_audio": "m4b"})
        self.session.key("alt+s")
        box = program.alert("Batch completed.", timeout=60)
        row = program.table_rows(table)[0][2]
        self.assertTrue(row.startswith("Error: ") and "No space left on device" in row, row)
        message = [t for t in self.box_text(program, box) if t.startswith("Batch completed.")]
        self.assertEqual(len(message), 1)
        lines = message[0].split("\n")
        self.assertEqual(lines[6], "short.wav: " + row[len("Error: "):])
        for banner in ("ffmpeg version", "configuration:", "Qavg"):
            self.assertNotIn(banner, message[0])
        program.answer(box, "OK")
        program.wait_status("Batch finished: 0 done / 0 skipped / 1 error")
        self.assertEqual(media.checksums(full_folder), before, "nothing left behind")


if __name__ == "__main__":
    main()
