"""What Orca says when the presets window opens from the main window by keys:
the dialog by its title, then what it is; the list that holds the focus, and
its rows, each summary said once; the export options with each check box by
its own name; and a preset applied, said once."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
import presets as P  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from orca_session import OrcaDesktop, plain  # noqa: E402



class PresetsSpeechTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = OrcaDesktop().start()

    def open_presets(self, program, table):
        program.wait_for(lambda: table.getState().contains(self.session.pyatspi.STATE_FOCUSED), 30,
                         "focus on the list")
        self.session.settle()
        mark = self.session.mark()
        # The Presets button's mnemonic, from the file list.
        self.session.key("alt+p")
        return mark

    def start_presets(self, config, presets, record=True):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        source = media.tone(os.path.join(folder, "talk.wav"), 1.0)
        return P.start_speech(self, [source], config, presets=presets, record=record)

    def test_the_dialog_is_read_by_its_title_then_what_it_is_then_its_list(self):
        row = P.row_text("Voice", "MP3 - Audio", "CBR 192k / Stereo")
        program, table, _ = self.start_presets({"last_format_audio": "mp3"}, [P.preset("Voice")])
        mark = self.open_presets(program, table)
        self.session.wait_heard(mark, [row], timeout=60)
        self.session.settle()
        heard = plain(self.session.orca_said(mark[0]))

        def first(text):
            return next((i for i, u in enumerate(heard) if text in u), None)
        # The title first, then what the window is; the list that has the focus, then its selected row.
        opening = "Manage Presets dialog Presets dialog. Save, apply, import or export encoding presets"
        for text in (opening, "Presets list"):
            self.assertIsNotNone(first(text), (text, heard))
        self.assertFalse([u for u in heard if "dialog dialog" in u], heard)
        self.assertLess(first(opening), first("Presets list"), heard)
        self.assertLess(first("Presets list"), heard.index(row), heard)
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_each_row_says_its_summary_once(self):
        # The FLAC label ends with "(Lossless)", its settings' summary: said once.
        rows = ["Voice \u2014 MP3 - Audio (CBR 192k / Stereo)", "Music \u2014 FLAC - Audio (Lossless)"]
        self.assertEqual([P.row_text("Voice", "MP3 - Audio", "CBR 192k / Stereo"),
                          P.row_text("Music", "FLAC - Audio (Lossless)", "Lossless")], rows)
        program, table, _ = self.start_presets({"last_format_audio": "mp3"},
                                       [P.preset("Voice"), P.preset("Music", fmt="flac")])
        mark = self.open_presets(program, table)
        self.session.wait_heard(mark, [rows[0]], timeout=60)
        # Down reads the next row, its summary once.
        self.session.settle()
        mark = self.session.mark()
        self.session.key("Down")
        self.session.wait_heard_in_order(mark[0], ["Music \u2014 FLAC - Audio"])
        self.session.settle()
        heard = plain(self.session.orca_said(mark[0]))
        self.assertIn(rows[1], heard)
        self.assertFalse([u for u in heard if "(Lossless) (Lossless)" in u], heard)
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_export_options_read_the_note_with_the_title_and_each_box_by_its_name(self):
        program, table, speech = self.start_presets({"last_format_audio": "mp3"}, [P.preset("Voice")])
        window = P.PresetsWindow(program, speech)
        mark = self.open_presets(program, table)
        window.dialog = window.wait_dialog(P.DIALOG)
        self.session.wait_heard(mark, [P.row_text("Voice", "MP3 - Audio", "CBR 192k / Stereo")], timeout=60)
        self.session.settle()
        mark = self.session.mark()
        window.push(P.EXPORT)
        # The first box, which has the focus, by its own name, not by the note above it.
        self.session.wait_heard_in_order(mark[0], ["Include the output destination check box checked"])
        self.session.settle()
        heard = plain(self.session.orca_said(mark[0]))
        box = [u for u in heard if "check box" in u]
        self.assertTrue(box[0].startswith("Include the output destination check box"), heard)
        # The note is read once, with the title and what the window is, before the box.
        opening = ("Export Options dialog Export options dialog. Choose what to include in the export. "
                   "The format and encoding settings are always included")
        self.assertEqual([u for u in heard if "Choose what to include" in u], [opening], heard)
        self.assertLess(heard.index(opening), heard.index(box[0]), heard)
        self.session.settle()
        mark = self.session.mark()
        self.session.key("Tab")
        self.session.wait_heard(mark, ["Include the metadata check box checked"])
        self.session.key("Escape")
        window.wait_gone(P.EXPORT_OPTIONS)
        window.close()

    def test_a_preset_applied_is_said_once(self):
        # Spoken through the desktop's speech service, as a user hears it.
        program, table, _ = self.start_presets({"last_format_audio": "aac"}, [P.preset("Voice")], record=False)
        mark = self.open_presets(program, table)
        self.session.wait_heard(mark, [P.row_text("Voice", "MP3 - Audio", "CBR 192k / Stereo")], timeout=60)
        self.session.settle()
        mark = self.session.mark()
        # Enter on the row applies it.
        self.session.key("Return")
        applied = 'Preset "Voice" applied (MP3 - Audio).'
        self.session.wait_heard(mark, [applied], by_program=True)
        # The main window says it after the dialog has closed, and the
        # program's sentences are queued, never dropped: anything the dialog
        # said would be heard already.
        self.assertEqual([line for line in self.session.program_said(mark) if "applied" in line], [applied],
                         self.session.program_said(mark))


if __name__ == "__main__":
    main()
