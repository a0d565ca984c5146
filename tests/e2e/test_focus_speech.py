"""Where the keyboard focus is after the windows' long runs, heard through
the real Orca and read through AT-SPI, with real keys: the error-report
window says its question on opening; Start Conversion pressed on the button
hands the focus to Stop and, after the run, to the row the user was on;
Merge Files does the same once its box is closed; and the "Cut / Split"
editor's exports bring the user back into the editor (the re-joined cut's
save dialog belongs to the editor, the separate files' end box too)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend  # noqa: E402
import item_menu  # noqa: E402
import media  # noqa: E402
import segment_editor  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from held_converter import HeldConverter  # noqa: E402
from orca_session import OrcaDesktop  # noqa: E402
from test_error_report import not_audio  # noqa: E402
from test_support import SupportFlows  # noqa: E402

QUESTION = ("The conversion of broken.wav to MP3 failed. Would you like to send an error report to support?")
EDITOR = "Cut / Split \u2014 talk.wav"


class FocusSpeechTest(backend.WithBackend, SupportFlows, E2ETestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = OrcaDesktop().start()
        cls.server = backend.BackendServer()
        cls.secret = backend.new_secret()
        cls.binary = backend.program_with_backend(os.path.join(cls.session.tmp, "install"), cls.server.base_url,
                                                  cls.secret)

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)

    # -- hearing ------------------------------------------------------------------------
    def key(self, *keys):
        """Presses keys once Orca is quiet; returns the mark before them."""
        self.session.settle()
        mark = self.session.mark()
        self.session.key(*keys)
        return mark

    def heard(self, mark, texts, timeout=60):
        """Waits until Orca said each text, in this order, since the mark."""
        return self.session.wait_heard_in_order(mark[0], texts, timeout)

    def answer(self, program, box, button):
        """Presses a message box's button; returns the mark before the key."""
        target = program.find("push button", button, root=box)
        target.queryComponent().grabFocus()
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: target.getState().contains(focused), 10, "focus on %r" % button)
        return self.key("Return")

    def wait_focused(self, program, accessible, message):
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: accessible.getState().contains(focused), 30, message)

    def assert_not_lost(self, heard, upto):
        """Orca never named only the main window on the way to `upto`."""
        before = heard[:next(i for i, u in enumerate(heard) if upto in u)]
        self.assertFalse([u for u in before if u.startswith("Tovrelle frame")], heard)

    def tab_to(self, name):
        """Tabs through the main window until Orca names the push button."""
        for _ in range(8):
            mark = self.key("Tab")
            self.session.settle()
            if any(u.startswith(name + " push button") for u in self.session.orca_said(mark[0])):
                return
        self.fail("Tab never reached %r" % name)

    # -- 17: the error-report window ---------------------------------------------------
    def test_the_error_report_window_says_its_question_on_opening(self):
        broken = not_audio(os.path.join(self.folder, "broken.wav"))
        mark = self.session.mark()
        program, table = self.start_listing([broken])
        self.heard(mark, ["broken.wav"])
        self.key("alt+s")
        box = program.alert("Batch completed.", timeout=60)
        mark = self.answer(program, box, "OK")
        heard = self.heard(mark, ["Conversion Error dialog", QUESTION, "Your email (required)"])
        dialog = program.find("dialog", "Conversion Error", timeout=10)
        self.assertEqual(dialog.description, QUESTION)
        # Said once, as the window's description, not again as the field's label.
        self.assertEqual(len([u for u in heard if QUESTION in u]), 1, heard)
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), 20, "the window closed")

    # -- 18: Start Conversion, Stop and the end of the run -------------------------------
    def test_start_on_its_button_hands_the_focus_to_stop_then_to_the_row(self):
        # The run holds, its output partly written, until Stop is pressed:
        # however fast or slow the machine, Stop meets a run under way.
        long_one = media.tone(os.path.join(self.folder, "long.flac"), 60, 300)
        held = HeldConverter(self.session.tmp)
        mark = self.session.mark()
        program, table = self.start_listing([long_one], extra_env=held.env, max_concurrent_jobs=1)
        self.heard(mark, ["long.flac"])
        self.tab_to("Start conversion")
        mark = self.key("Return")
        self.heard(mark, ["Stop conversion push button"])
        stop = program.find("push button", "Stop conversion")
        self.wait_focused(program, stop, "focus on Stop")
        held.wait_held(1)
        program.wait_for(lambda: program.table_rows(table)[0][2].startswith("Converting"), 60, "the job running")

        # Stop disables itself and the run ends at once: the question comes
        # (before Orca has the time to read the row the focus went to).
        mark = self.key("Return")
        box = program.alert("partially generated file", timeout=60)
        heard = self.heard(mark, ["alert Delete Partial Files"])
        self.assert_not_lost(heard, "alert Delete Partial Files")
        mark = self.answer(program, box, "Yes")
        program.wait_status("Batch stopped by user.")
        heard = self.heard(mark, ["long.flac", "Stopped by user"])
        self.assert_not_lost(heard, "long.flac")
        self.wait_focused(program, table, "focus on the list")

    def test_a_run_started_on_its_button_ends_on_the_row(self):
        files = [media.tone(os.path.join(self.folder, name), 1, 300 + 100 * i)
                 for i, name in enumerate(["first.wav", "second.wav"])]
        mark = self.session.mark()
        program, table = self.start_listing(files)
        self.heard(mark, ["first.wav"])
        self.key("Down")
        self.tab_to("Start conversion")
        self.session.key("Return")
        box = program.alert("All tasks completed!", timeout=60)
        mark = self.answer(program, box, "OK")
        # Back on the row the user was on, not on the window alone.
        heard = self.heard(mark, ["second.wav", "Done"])
        self.assert_not_lost(heard, "second.wav")
        self.wait_focused(program, table, "focus on the list")
        self.heard(self.key("Up"), ["first.wav"])

    # -- 18: Merge Files -----------------------------------------------------------------
    def test_merge_on_its_button_ends_on_the_list(self):
        files = [media.tone(os.path.join(self.folder, name), 2, 300 + 100 * i)
                 for i, name in enumerate(["a.wav", "b.wav"])]
        mark = self.session.mark()
        program, table = self.start_listing(files)
        self.heard(mark, ["a.wav"])
        self.tab_to("Merge files")
        self.session.key("Return")
        dialogs = segment_editor.Dialogs(program)
        chooser = dialogs.dialog("file chooser", "Select Output File", timeout=30)
        dialogs.type_into(dialogs.text_field(chooser), os.path.join(self.folder, "joined.mp3"))
        dialogs.confirm_file_dialog(chooser)
        box = program.alert("Merge complete.", timeout=120)
        mark = self.answer(program, box, "OK")
        heard = self.heard(mark, ["a.wav"])
        self.assert_not_lost(heard, "a.wav")
        self.wait_focused(program, table, "focus on the list")
        self.assertTrue(os.path.exists(os.path.join(self.folder, "joined.mp3")))

    # -- 18: the editor's exports --------------------------------------------------------
    def choose_mp3(self, program, editor):
        choice = editor.dialog("dialog", "Export settings")
        program.press(program.find("table", "Output format for the export:", root=choice), "Return")
        settings = editor.dialog("dialog", "Configure settings for: MP3 - Audio")
        program.press(program.find("push button", "OK", root=settings), "Return")

    def test_the_editor_exports_bring_the_user_back_into_the_editor(self):
        source = media.tone(os.path.join(self.folder, "talk.wav"), seconds=30)
        mark = self.session.mark()
        program, table = self.start_listing([source])
        self.heard(mark, ["talk.wav"])
        self.session.settle()
        mark = self.session.mark()
        speech = segment_editor.Speech(os.path.join(self.folder, "unused-speech.txt"))
        editor = segment_editor.open_editor(program, table, speech, "talk.wav")
        self.heard(mark, [EDITOR + " frame", "Keep"])

        # The re-joined cut's save dialog is the editor's: cancelling it
        # lands in the editor, not in the main window's list.
        editor.keys("ctrl+e")
        self.choose_mp3(program, editor)
        dialogs = segment_editor.Dialogs(program)
        chooser = dialogs.dialog("file chooser", "Select Output File", timeout=30)
        dialogs.text_field(chooser)
        mark = self.key("Escape")
        program.wait_for(lambda: not chooser.getState().contains(self.session.pyatspi.STATE_SHOWING), 20,
                         "the save dialog closed")
        heard = self.heard(mark, [EDITOR + " frame", "Keep"])
        self.assertFalse([u for u in heard if "Audio files list" in u or u.startswith("Tovrelle frame")], heard)
        self.wait_focused(program, editor.segments, "focus back in the editor")

        # Separate files: the end box is told over the editor, and closing it
        # brings the user back to the segment list.
        editor.keys("ctrl+shift+e")
        self.choose_mp3(program, editor)
        box = program.alert("All tasks completed!", timeout=120)
        mark = self.answer(program, box, "OK")
        heard = self.heard(mark, [EDITOR + " frame", "Keep"])
        self.assertFalse([u for u in heard if u.startswith("Tovrelle frame")], heard)
        self.wait_focused(program, editor.segments, "focus back in the editor")
        self.assertTrue(os.path.exists(os.path.join(self.folder, "talk - part 01.mp3")))


if __name__ == "__main__":
    main()
