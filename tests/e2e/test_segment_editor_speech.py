"""What the real Orca says in the "Cut / Split" window, opened from a row's
context menu with real keys: the window by its title, the segment list as a
table whose focused row reads cell by cell, the row a new cut selects, and
the editor's own announcements reaching the same voice."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import item_menu  # noqa: E402
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from orca_session import OrcaDesktop  # noqa: E402


def plain(text):
    """Orca ends most items with a full stop."""
    return text[:-1] if text.endswith(".") else text


class SegmentEditorSpeechTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = OrcaDesktop().start()

    def in_order(self, heard, wanted):
        """`wanted` said one after the other (other utterances may come between)."""
        rest = [plain(u) for u in heard]
        for text in wanted:
            self.assertIn(text, rest, "%r not heard in order in %r" % (text, heard))
            rest = rest[rest.index(text) + 1:]

    def test_the_window_its_rows_and_its_announcements_are_heard(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        source = media.noise_with_silences(os.path.join(folder, "talk.wav"))
        program, table = self.start_audio_list([source])
        self.session.settle()

        mark = self.session.mark()
        item_menu.open_menu(program, table)
        item_menu.choose(program, "Cut / Split...")
        opening = ["Cut / Split \u2014 talk.wav frame", "Segments", "table with 1 row 5 columns",
                   "1", "00:00:00.000", "00:01:30.000", "00:01:30.000", "Keep"]
        self.in_order(self.session.wait_heard(mark, opening, timeout=60), opening)

        # The editor's own sentences go to the screen reader's voice.
        self.session.settle()
        mark = self.session.mark()
        self.session.key("Right")
        self.session.wait_heard(mark, ["00:00:01.000 \u2014 segment 1 of 1, keep"], by_program=True)

        # A new cut selects the row after it, which Orca reads as a table row.
        self.session.settle()
        mark = self.session.mark()
        self.session.key("x")
        self.session.wait_heard(mark, ["Cut added at 00:00:01.000"], by_program=True)
        row = ["2", "00:00:01.000", "00:01:30.000", "00:01:29.000", "Keep"]
        self.in_order(self.session.wait_heard(mark, row), row)

        self.session.settle()
        mark = self.session.mark()
        self.session.key("Up")
        row = ["1", "00:00:00.000", "00:00:01.000", "00:00:01.000", "Keep"]
        self.in_order(self.session.wait_heard(mark, row), row)


if __name__ == "__main__":
    main()
