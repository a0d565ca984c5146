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
from orca_session import OrcaDesktop  # noqa: E402


def plain(utterances):
    return [u[:-1] if u.endswith(".") else u for u in utterances]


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

    def test_the_dialog_its_list_and_its_rows_are_read_on_opening(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        source = media.tone(os.path.join(folder, "talk.wav"), 1.0)
        # The FLAC label ends with "(Lossless)", its settings' summary: said once.
        rows = ["Voice \u2014 MP3 - Audio (CBR 192k / Stereo)", "Music \u2014 FLAC - Audio (Lossless)"]
        self.assertEqual([P.row_text("Voice", "MP3 - Audio", "CBR 192k / Stereo"),
                          P.row_text("Music", "FLAC - Audio (Lossless)", "Lossless")], rows)
        program, table, _ = P.start_speech(self, [source], {"last_format_audio": "mp3"},
                                           presets=[P.preset("Voice"), P.preset("Music", fmt="flac")])
        mark = self.open_presets(program, table)
        self.session.wait_heard(mark, [rows[0]], timeout=60)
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
        self.assertLess(first("Presets list"), heard.index(rows[0]), heard)

        # Down reads the next row, its summary once.
        self.session.settle()
        mark = self.session.mark()
        self.session.key("Down")
        self.session.wait_heard(mark, [rows[1]])
        self.assertFalse([u for u in self.session.orca_said(mark[0]) if "(Lossless) (Lossless)" in u])

        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_export_options_read_the_note_with_the_title_and_each_box_by_its_name(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        source = media.tone(os.path.join(folder, "talk.wav"), 1.0)
        program, table, speech = P.start_speech(self, [source], {"last_format_audio": "mp3"},
                                                presets=[P.preset("Voice")])
        window = P.PresetsWindow(program, speech)
        mark = self.open_presets(program, table)
        window.dialog = window.wait_dialog(P.DIALOG)
        self.session.wait_heard(mark, [P.row_text("Voice", "MP3 - Audio", "CBR 192k / Stereo")], timeout=60)
        self.session.settle()
        mark = self.session.mark()
        window.push(P.EXPORT)
        self.session.wait_heard_in_order(mark[0], [
            "Export Options dialog Export options dialog. Choose what to include in the export. "
            "The format and encoding settings are always included",
            "Include the output destination check box checked"])
        self.session.settle()
        heard = plain(self.session.orca_said(mark[0]))
        box = [u for u in heard if "check box" in u]
        self.assertTrue(box[0].startswith("Include the output destination check box"), heard)
        self.session.settle()
        mark = self.session.mark()
        self.session.key("Tab")
        self.session.wait_heard(mark, ["Include the metadata check box checked"])
        self.session.key("Escape")
        window.wait_gone(P.EXPORT_OPTIONS)
        window.close()

    def test_a_preset_applied_is_said_once(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        source = media.tone(os.path.join(folder, "talk.wav"), 1.0)
        program, table, speech = P.start_speech(self, [source], {"last_format_audio": "aac"},
                                                presets=[P.preset("Voice")])
        mark = self.open_presets(program, table)
        self.session.wait_heard(mark, [P.row_text("Voice", "MP3 - Audio", "CBR 192k / Stereo")], timeout=60)
        self.session.settle()
        mark, sent = self.session.mark(), speech.mark()
        # Enter on the row applies it.
        self.session.key("Return")
        applied = 'Preset "Voice" applied (MP3 - Audio).'
        self.session.wait_heard(mark, [applied], by_program=True)
        # The main window says it after the dialog has closed, so anything the
        # dialog sent would be there already.
        speech.wait_said(program, sent, applied)
        self.assertEqual([line for line in speech.lines()[sent:] if "applied" in line], [applied],
                         speech.lines()[sent:])
        self.assertEqual([line for line in self.session.program_said(mark) if "applied" in line], [applied],
                         self.session.program_said(mark))


if __name__ == "__main__":
    main()
