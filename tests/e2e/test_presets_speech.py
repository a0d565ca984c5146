"""What Orca says when the presets window opens from the main window by keys:
the dialog by its name, the list that holds the focus, and its row."""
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

    def test_the_dialog_its_list_and_its_row_are_read_on_opening(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        source = media.tone(os.path.join(folder, "talk.wav"), 1.0)
        rows = [P.row_text("Voice", "MP3 - Audio", "CBR 192k / Stereo"),
                P.row_text("Music", "FLAC - Audio (Lossless)", "Lossless")]
        program, table, _ = P.start_speech(self, [source], {"last_format_audio": "mp3"},
                                           presets=[P.preset("Voice"), P.preset("Music", fmt="flac")])
        program.wait_for(lambda: table.getState().contains(self.session.pyatspi.STATE_FOCUSED), 30,
                         "focus on the list")
        self.session.settle()
        mark = self.session.mark()
        # The Presets button's mnemonic, from the file list.
        self.session.key("alt+p")
        self.session.wait_heard(mark, [rows[0]], timeout=60)
        self.session.settle()
        heard = plain(self.session.orca_said(mark[0]))

        def first(text):
            return next((i for i, u in enumerate(heard) if text in u), None)
        # The dialog by its name, then the list that has the focus, then its selected row.
        for text in ("Presets dialog", "Presets list"):
            self.assertIsNotNone(first(text), (text, heard))
        self.assertLess(first("Presets dialog"), first("Presets list"), heard)
        self.assertLess(first("Presets list"), heard.index(rows[0]), heard)

        # Down reads the next row.
        self.session.settle()
        mark = self.session.mark()
        self.session.key("Down")
        self.session.wait_heard(mark, [rows[1]])

        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")


if __name__ == "__main__":
    main()
