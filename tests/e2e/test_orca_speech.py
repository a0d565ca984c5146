"""What a blind user hears: the real Orca screen reader listens to the program
while real keys drive it, and the tests check Orca's utterances (and the
program's own announcements, which go through speech-dispatcher)."""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from held_converter import HeldConverter  # noqa: E402
from orca_session import OrcaDesktop, plain  # noqa: E402



class OrcaSpeechTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = OrcaDesktop().start()

    def start_window(self, files, tab="audio", extra_env=None, **settings):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        config = {"last_format_audio": "mp3", "last_format_video": "mkv"}
        config.update(settings)
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(config, f)
        mark = self.session.mark()
        program = self.start(args=files, appdata=appdata, extra_env=extra_env)
        program.find("frame", "Tovrelle", timeout=30)
        table = program.find("table", "%s files list" % tab.capitalize())
        program.wait_for(lambda: len(program.table_rows(table)) == len(files), timeout=60, message="rows")
        return program, table, mark

    def sources(self, names, seconds=2):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        return [media.tone(os.path.join(folder, name), seconds, 300 + 60 * i) for i, name in enumerate(names)]

    def heard(self, mark, wanted, timeout=30):
        return plain(self.session.wait_heard(mark, wanted, timeout))

    def program_heard(self, mark, wanted, timeout=30):
        return self.session.wait_heard(mark, wanted, timeout, by_program=True)

    def key(self, *keys):
        self.session.settle()
        mark = self.session.mark()
        self.session.key(*keys)
        return mark

    def test_start_up_and_the_list_read_row_by_row(self):
        files = self.sources(["song1.mp3", "song2.mp3"])
        program, table, mark = self.start_window(files)
        rows = program.table_rows(table)
        self.heard(mark, ["Tovrelle frame", "Audio files list", *rows[0]])

        # Shift+Tab leaves the list for the last control (with two files Merge
        # Files can act), never a column header.
        heard = self.heard(self.key("shift+Tab"), ["Merge files push button"])
        self.assertFalse({"Filename", "Status"} & set(heard), heard)
        # Tab back: the list, then the focused row with all three cells.
        self.heard(self.key("Tab"), ["Audio files list", *rows[0]])
        self.heard(self.key("Down"), rows[1])

    def test_settings_dialog_title_and_a_tab_round(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        clip = media.video(os.path.join(folder, "clip.mp4"))
        program, table, mark = self.start_window([clip], tab="video")
        # The list is read once on arrival.
        heard = self.heard(mark, ["Video files list", "clip.mp4"])
        self.assertEqual(heard.count("Video files list"), 1, heard)
        self.heard(self.key("Tab"), ["Convert to combo box"])
        self.heard(self.key("Tab"), ["Settings and quality push button"])
        mark = self.key("Return")
        dialog = program.find("dialog", timeout=20)
        self.assertTrue(dialog.name.startswith("Configure settings for: "), dialog.name)
        heard = self.heard(mark, [dialog.name + " dialog Format settings dialog"])
        self.assertNotIn("Format settings dialog dialog", heard)
        self.assertFalse([u for u in heard if "Copy mode warning" in u], heard)

        # Tab round down to the video preset; every control says its own label only.
        for _ in range(14):
            step = self.key("Tab")
            self.session.settle()
            if "Video Preset combo box" in plain(self.session.orca_said(step[0])):
                break
        said = plain(self.session.orca_said(mark[0]))
        self.assertIn("Video Preset combo box", said)
        self.assertFalse([u for u in said if "Audio Settings Video Settings" in u or "Copy mode warning" in u], said)
        # A preset change keeps the focus on the drop-down: the next Tab goes on to the CRF.
        self.key("Down")
        self.heard(self.key("Tab"), ["Video quality CRF combo box"])

        # Mode change: the copy warning is read with the copy button; back with Left, the focus stays on the radio button.
        copy_mark = self.session.mark()
        program.press(program.find("radio button", "Audio mode re-encode", root=dialog), "Right")
        self.heard(copy_mark, ["Audio mode copy stream", "selected radio button",
                               "Keep original quality and speed up conversion."])
        back = self.key("Left")
        self.heard(back, ["Audio mode re-encode", "selected radio button"])
        self.session.settle()
        self.assertFalse([u for u in self.session.orca_said(back[0]) if "combo box" in u],
                         self.session.orca_said(back[0]))
        self.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_opus_is_read_in_the_format_list(self):
        files = self.sources(["song.wav"])
        program, table, mark = self.start_window(files, last_format_audio="ogg")
        self.heard(mark, ["song.wav"])
        self.heard(self.key("Tab"), ["Convert to combo box"])
        # Opus follows OGG; the entry is read with its settings.
        self.heard(self.key("Down"), ["Opus - Audio [Bitrate 128k / Stereo]"])
        self.heard(self.key("Up"), ["OGG - Audio (Vorbis) [VBR Q6 / Stereo]"])

    def test_a_short_conversion_is_heard_from_start_to_end(self):
        files = self.sources(["first.wav", "second.wav"], seconds=1)
        held = HeldConverter(self.session.tmp)
        program, table, mark = self.start_window(files, extra_env=held.env)
        self.heard(mark, ["first.wav"])
        self.heard(self.key("Down"), ["second.wav"])
        mark = self.key("alt+s")
        # The run goes on once its start was said, as it does where converting takes its time.
        self.program_heard(mark, ["Conversion started."])
        held.release()
        heard = self.heard(mark, ["alert Success", "All tasks completed!"], timeout=60)
        self.assertNotIn("alert Information", heard)
        # The state of the row the user is on is said when its job ends.
        self.program_heard(mark, ["Done"])
        # The box closed, the focus is back on the row the run started from.
        rows = program.table_rows(table)
        self.heard(self.key("Return"), rows[1])
        self.assertEqual(rows[1][2], "Done")
        self.heard(self.key("Up"), rows[0])

    def test_delete_reads_the_next_row_whole(self):
        files = self.sources(["one.wav", "two.wav", "three.wav"])
        program, table, mark = self.start_window(files)
        self.heard(mark, ["one.wav"])
        self.heard(self.key("Down"), ["two.wav"])
        mark = self.key("Delete")
        program.wait_for(lambda: len(program.table_rows(table)) == 2, message="the row removed")
        rows = program.table_rows(table)
        self.assertEqual([r[0] for r in rows], ["one.wav", "three.wav"])
        # Orca reads the cell that took the focus; the program says the result and the whole row.
        self.heard(mark, [rows[1][0]])
        self.program_heard(mark, ["1 file(s) removed.", ", ".join(rows[1])])

    def test_stop_question_is_announced_by_its_title(self):
        files = self.sources(["long.wav"], seconds=600)
        held = HeldConverter(self.session.tmp)
        program, table, mark = self.start_window(files, extra_env=held.env, max_concurrent_jobs=1)
        self.heard(mark, ["long.wav"])
        self.key("alt+s")
        program.wait_for(lambda: program.table_rows(table)[0][2].startswith("Converting"), timeout=60,
                         message="the job running")
        # Its output begun: the stop has a partial file to offer.
        held.wait_held(1)
        self.session.settle()
        mark = self.session.mark()
        # ("Stop requested." is said too, but the question that follows at once may cut it short.)
        program.press(program.find("push button", "Stop conversion"), "Return")
        heard = self.heard(mark, ["alert Delete Partial Files", "Conversion stopped"], timeout=60)
        self.assertNotIn("alert Question", heard)
        program.answer(program.alert("partially generated file"), "Yes")
        program.wait_status("Batch stopped by user.")
        self.assertFalse(os.path.exists(files[0][:-4] + ".mp3"))


if __name__ == "__main__":
    main()
