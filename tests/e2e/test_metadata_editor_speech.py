"""What Orca says in the tag editor, opened from a row's context menu with
real keys: the dialog by its name and files, each text field by its own
label, the groups and the cover file."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import item_menu  # noqa: E402
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from orca_session import OrcaDesktop  # noqa: E402


class MetadataEditorSpeechTest(E2ETestCase):
    """What Orca says in the editor: the text fields are beside their labels,
    and ATK may take a neighbouring text or box title as a field's label."""

    @classmethod
    def setUpClass(cls):
        cls.session = OrcaDesktop().start()

    def heard(self, keys, wanted):
        self.session.settle()
        mark = self.session.mark()
        self.session.key(*keys)
        heard = self.session.wait_heard(mark, wanted)
        self.session.settle()
        return [u[:-1] if u.endswith(".") else u for u in self.session.orca_said(mark[0])], heard

    def test_the_dialog_and_each_input_are_read_by_their_own_names(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        source = media.tone(os.path.join(folder, "03 Song.wav"), 1.0)
        program, table = self.start_audio_list([source])
        self.session.settle()
        mark = self.session.mark()
        item_menu.open_menu(program, table)
        item_menu.choose(program, "Edit Metadata...")
        self.session.wait_heard(mark, ["Edit metadata dialog dialog Edit metadata: 03 Song.wav", "Title text"])

        said, _ = self.heard(["Tab"], ["Artist text"])
        self.assertFalse([u for u in said if "Title:" in u or "Artist:" in u], said)
        # Backwards round the dialog: buttons, the two groups and the last field.
        said, _ = self.heard(["shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"],
                             ["Cancel push button", "OK push button", "Apply to panel", "When converting (output file)",
                              "Cover art panel", "Embedded cover art: none", "Keep current cover", "Lyrics text"])
        self.assertFalse([u for u in said if "Tags Cover art" in u or "Cover art Apply to" in u], said)
        # The cover file, once Replace is chosen, is read by its own name.
        self.heard(["Tab", "Down"], ["Replace with an image file..."])
        self.heard(["Tab"], ["Cover image file text"])
        self.heard(["Tab"], ["Choose a cover image push button"])
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")


if __name__ == "__main__":
    main()
