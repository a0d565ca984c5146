"""Conversion runs from the main window, followed as a screen-reader user
follows them: Status cells, the progress bar and label, the status bar and the
message boxes, all read through AT-SPI while real keys drive the window."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402


class ConversionRunTest(E2ETestCase):

    def sources(self, count, seconds, prefix="tone"):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        return [media.tone(os.path.join(folder, "%s%d.wav" % (prefix, i)), seconds, 300 + 60 * i)
                for i in range(count)], folder

    def watch(self, program, table, seconds):
        """Everything the screen reader could read during the run, sampled."""
        seen = {"cells": set(), "gauge": [], "labels": set()}
        gauge = program.find("progress bar", "Conversion progress percentage", showing=False)
        label = program.find("label", "Conversion progress details", showing=False)
        deadline = time.time() + seconds
        while time.time() < deadline:
            for row in program.table_rows(table):
                seen["cells"].add(row[2])
            seen["gauge"].append(gauge.queryValue().currentValue)
            seen["labels"].add(program.text_of(label))
            if program.find_all("alert"):
                break
            time.sleep(0.1)
        return seen

    def test_successful_run_reports_progress_then_done(self):
        files, folder = self.sources(3, 180)
        program, table = self.start_audio_list(files, max_concurrent_jobs=1)
        self.session.key("alt+s")
        seen = self.watch(program, table, 120)
        running = [c for c in seen["cells"] if c.startswith("Converting... ")]
        self.assertTrue(running, seen["cells"])
        self.assertTrue(all(c.endswith("%") or " remaining" in c for c in running), running)
        self.assertTrue(any(" \u2014 " in c and c.endswith(" remaining") for c in running), running)
        self.assertIn("Queued", seen["cells"])
        self.assertTrue(any(0 < v < 100 for v in seen["gauge"]), seen["gauge"])
        self.assertTrue(any(" running / " in text and " remaining" in text for text in seen["labels"]), seen["labels"])

        box = program.alert("All tasks completed!")
        self.assertEqual([r[2] for r in program.table_rows(table)], ["Done", "Done", "Done"])
        program.answer(box, "OK")
        program.wait_status("All tasks completed successfully.")
        for path in files:
            self.assertTrue(os.path.getsize(path[:-4] + ".mp3") > 0)
        # Out of the busy state: Start Conversion is back.
        program.find("push button", "Start conversion")

    def test_failed_file_shows_error_and_counted_summary(self):
        files, folder = self.sources(1, 1)
        broken = media.broken(os.path.join(folder, "broken.mp3"))
        program, table = self.start_audio_list([files[0], broken])
        self.session.key("alt+s")
        box = program.alert("Batch completed.")
        texts = [program.text_of(label) for label in program.find_all("label", root=box)]
        rows = [r[2] for r in program.table_rows(table)]
        self.assertEqual(rows[0], "Done")
        # The row and the message carry the converter's own reason.
        self.assertTrue(rows[1].startswith("Error: "), rows)
        self.assertIn("Batch completed.\n\nDone: 1\nSkipped: 0\nErrors: 1\n\nbroken.mp3: " + rows[1][len("Error: "):],
                      texts)
        program.answer(box, "OK")
        program.wait_status("Batch finished: 1 done / 0 skipped / 1 error")

    def stop_run(self, program, table, answer):
        # Both running jobs past 0 %: their converters have begun writing.
        program.wait_for(lambda: sum(r[2].startswith("Converting") and not r[2].startswith("Converting... 0%")
                                     for r in program.table_rows(table)) == 2,
                         timeout=60, message="two jobs writing")
        program.press(program.find("push button", "Stop conversion"), "Return")
        box = program.alert("partially generated files were found")
        self.assertEqual([r[2] for r in program.table_rows(table)], ["Stopped by user"] * 3)
        program.answer(box, answer)
        program.wait_status("Batch stopped by user.")

    def test_stop_offers_to_delete_partial_files(self):
        files, folder = self.sources(3, 900)
        outputs = [path[:-4] + ".mp3" for path in files]
        for answer, kept in (("No", True), ("Yes", False)):
            with self.subTest(answer=answer):
                program, table = self.start_audio_list(files, max_concurrent_jobs=2)
                self.session.key("alt+s")
                self.stop_run(program, table, answer)
                # The two running jobs had begun writing; the waiting one never did.
                self.assertEqual([os.path.exists(p) for p in outputs], [kept, kept, False])
                program.close()
                for path in outputs:
                    if os.path.exists(path):
                        os.remove(path)

    def test_paths_relayed_during_a_run_are_added_after_it(self):
        files, folder = self.sources(2, 600)
        late = media.tone(os.path.join(folder, "late.wav"), 1)
        program, table = self.start_audio_list(files, max_concurrent_jobs=2)
        self.session.key("alt+s")
        program.wait_for(lambda: any(r[2].startswith("Converting") for r in program.table_rows(table)),
                         timeout=60, message="a job running")
        second = self.start(args=[late], appdata=program.appdata)
        # Progress reports take the status bar back within a moment.
        program.wait_status_seen("1 file(s) received; they will be added when the current conversion finishes.")
        self.assertEqual(second.wait_exit(10), 0)
        self.assertEqual(len(program.table_rows(table)), 2)
        # Both past 0 %: both converters have begun writing, so both files are offered.
        program.wait_for(lambda: all(r[2].startswith("Converting") and not r[2].startswith("Converting... 0%")
                                     for r in program.table_rows(table)),
                         timeout=60, message="two jobs writing")
        program.press(program.find("push button", "Stop conversion"), "Return")
        program.answer(program.alert("partially generated files were found"), "Yes")
        program.wait_for(lambda: [r[0] for r in program.table_rows(table)] == ["tone0.wav", "tone1.wav", "late.wav"],
                         message="the relayed file listed after the run")

    def test_closing_during_a_run_asks_then_closes_after_the_stop(self):
        files, folder = self.sources(2, 600)
        program, table = self.start_audio_list(files, max_concurrent_jobs=2)
        self.session.key("alt+s")
        program.wait_for(lambda: any(r[2].startswith("Converting") for r in program.table_rows(table)),
                         timeout=60, message="a job running")
        self.session.key("alt+F4")
        box = program.alert("A conversion is currently running.")
        program.answer(box, "No")
        time.sleep(1)
        self.assertIsNone(program.process.poll())
        self.assertTrue(any(r[2].startswith("Converting") for r in program.table_rows(table)))

        self.session.key("alt+F4")
        program.answer(program.alert("A conversion is currently running."), "Yes")
        program.answer(program.alert("partially generated files were found"), "No")
        self.assertEqual(program.wait_exit(20), 0)
        self.assertIn("=== APPLICATION FERMÉE PROPREMENT ===", program.log_messages())

    def held_converter(self):
        """A folder whose "ffmpeg" begins its output and then holds until it is
        killed, so a run lasts until the test stops it, on any machine."""
        tools = tempfile.mkdtemp(prefix="tools-", dir=self.session.tmp)
        path = os.path.join(tools, "ffmpeg")
        with open(path, "w") as f:
            f.write("#!/bin/sh\nfor last; do :; done\nprintf partial > \"$last\"\n"
                    "echo 'size=       1kB time=00:00:01.00 bitrate=   8.0kbits/s speed=1x' >&2\n"
                    "exec sleep 600\n")
        os.chmod(path, 0o755)
        return {"PATH": tools + os.pathsep + os.environ["PATH"]}

    def test_files_relayed_during_a_run_that_is_closed_wait_for_the_next_start(self):
        files, folder = self.sources(1, 2)
        late = media.tone(os.path.join(folder, "late.wav"), 1)
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            f.write('{"last_format_audio": "mp3"}')
        program = self.start(args=files, appdata=appdata, extra_env=self.held_converter())
        table = program.find("table", "Audio files list", timeout=30)
        program.wait_for(lambda: len(program.table_rows(table)) == 1, timeout=60, message="the row")
        self.session.key("alt+s")
        program.wait_for(lambda: any(r[2].startswith("Converting") for r in program.table_rows(table)),
                         timeout=60, message="a job running")
        second = self.start(args=[late], appdata=program.appdata)
        self.assertEqual(second.wait_exit(10), 0)
        program.wait_status_seen("1 file(s) received; they will be added when the current conversion finishes.")

        self.session.key("alt+F4")
        program.answer(program.alert("A conversion is currently running."), "Yes")
        question = program.alert("partially generated file was found")
        # Another start while the closing window still asks its last question.
        later = media.tone(os.path.join(folder, "later.wav"), 1)
        third = self.start(args=[later], appdata=appdata)
        self.assertEqual(third.wait_exit(10), 0)
        self.assertIn("Instance déjà en cours : 1 chemin(s) relayé(s), sortie.", third.log_messages())
        program.answer(question, "No")
        self.assertEqual(program.wait_exit(20), 0)
        self.assertIn("1 chemin(s) en attente gardé(s) pour le prochain démarrage", program.log_messages())
        with open(os.path.join(program.config_dir, "pending_open.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), later + "\n" + late + "\n")

        fourth = self.start(appdata=appdata)
        listed = fourth.find("table", "Audio files list", timeout=30)
        fourth.wait_for(lambda: [r[0] for r in fourth.table_rows(listed)] == ["later.wav", "late.wav"], timeout=30,
                        message="both relayed files listed by the next start")

    def test_window_keeps_answering_while_four_jobs_run(self):
        files, folder = self.sources(4, 600)
        program, table = self.start_audio_list(files, max_concurrent_jobs=4)
        self.session.key("alt+s")
        program.wait_for(lambda: sum(r[2].startswith("Converting") for r in program.table_rows(table)) == 4,
                         timeout=60, message="four jobs running")
        slowest = 0.0
        for _ in range(20):
            began = time.time()
            program.status_text()
            program.table_rows(table)
            slowest = max(slowest, time.time() - began)
            time.sleep(0.1)
        self.assertLess(slowest, 1.0)
        program.press(program.find("push button", "Stop conversion"), "Return")
        program.answer(program.alert("partially generated files were found"), "Yes")


if __name__ == "__main__":
    main()
