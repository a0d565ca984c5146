"""What Orca says in the tag editor, opened from a row's context menu with
real keys: the dialog by its title and files, then what it is; each text
field and button by its own label, the cover's state after the button it
concerns, the groups and the cover file."""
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

    def open_editor(self, name, **settings):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        source = media.tone(os.path.join(folder, name), 1.0)
        program, table = self.start_audio_list([source], **settings)
        self.session.settle()
        mark = self.session.mark()
        item_menu.open_menu(program, table)
        item_menu.choose(program, "Edit Metadata...")
        return program, mark

    def test_the_dialog_is_read_by_its_title_then_what_it_is(self):
        program, mark = self.open_editor("03 Song.wav")
        heard = self.session.wait_heard(mark, ["Title text"])
        self.session.wait_heard_in_order(mark[0], ["Edit metadata: 03 Song.wav dialog Edit metadata dialog",
                                                   "Title text"], timeout=5)
        self.assertFalse([u for u in heard if "dialog dialog" in u], heard)
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_each_input_is_read_by_its_own_name(self):
        program, mark = self.open_editor("03 Song.wav")
        self.session.wait_heard(mark, ["Title text"])

        said, _ = self.heard(["Tab"], ["Artist text"])
        self.assertFalse([u for u in said if "Title:" in u or "Artist:" in u], said)
        # Backwards round the dialog: buttons, the two groups and the last field.
        said, _ = self.heard(["shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"],
                             ["Cancel push button", "OK push button", "Apply to panel", "When converting (output file)",
                              "Cover art panel", "Keep current cover", "Embedded cover art: none", "Lyrics text"])
        self.assertFalse([u for u in said if "Tags Cover art" in u or "Cover art Apply to" in u], said)
        # The cover's state is told after the button, as what keeping it means, not as its name.
        self.assertLess(said.index("Keep current cover"), said.index("Embedded cover art: none"), said)
        self.assertEqual(said.index("Cover art panel") + 1, said.index("Keep current cover"), said)
        # The cover file, once Replace is chosen, is read by its own name.
        self.heard(["Tab", "Down"], ["Replace with an image file..."])
        self.heard(["Tab"], ["Cover image file text"])
        self.heard(["Tab"], ["Choose a cover image push button"])
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_the_target_buttons_are_read_by_their_own_names_and_a_lost_cover_choice_is_said(self):
        # MP3 takes a cover, the WAV source rewritten in place does not.
        program, mark = self.open_editor("Talk.wav", last_format_audio="mp3")
        self.session.wait_heard(mark, ["Title text"])
        said, _ = self.heard(["shift+Tab", "shift+Tab", "shift+Tab"], ["When converting (output file)"])
        self.assertFalse([u for u in said if "Cover art is not available" in u], said)
        # Choosing the in-place target greys the cover choices out: the
        # program says so once; the button itself is read by its own name.
        self.session.settle()
        mark = self.session.mark()
        self.session.key("Down")
        self.session.wait_heard(mark, ["Re-tag the original file now (no re-encoding)"])
        self.session.settle()
        self.assertFalse([u for u in self.session.orca_said(mark[0]) if "Cover art is not available" in u],
                         self.session.orca_said(mark[0]))
        self.session.wait_heard(mark, ["Cover art is not available for this target/format."], by_program=True)
        self.assertEqual([u for u in self.session.program_said(mark) if "Cover art is not available" in u],
                         ["Cover art is not available for this target/format."])
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")


if __name__ == "__main__":
    main()
