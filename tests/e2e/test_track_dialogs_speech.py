"""What Orca says in the track manager and the audio-track window, opened from
a video row's context menu with real keys: each window by its title, then
what it is and the instruction at its top; the first track current from the
start, so that Tab from the list reaches the Move buttons; every flag check
box by its own name, not by the "Attributes:" text above it."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import item_menu  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from orca_session import OrcaDesktop, plain  # noqa: E402
from test_track_dialogs import film  # noqa: E402



class TrackDialogsSpeechTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = OrcaDesktop().start()

    def open_from_menu(self, fmt, entry):
        folder = tempfile.mkdtemp(prefix="tracks-", dir=self.session.tmp)
        program, table = self.start_list([film(folder)], "Video files list",
                                         {"last_format_video": fmt, "check_updates_on_startup": False})
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: table.getState().contains(focused), 30, "focus on the list")
        self.session.settle()
        mark = self.session.mark()
        item_menu.open_menu(program, table)
        item_menu.choose(program, entry)
        return program, mark

    def wait_active(self, program, dialog):
        """Waits until the window manager has given the dialog the keyboard:
        Orca reads the dialog's focused control as soon as it shows, before
        keys reach it rather than the main window."""
        active = self.session.pyatspi.STATE_ACTIVE
        program.wait_for(lambda: dialog.getState().contains(active), 30, "the dialog active")

    def heard_after(self, keys, wanted):
        """Presses the keys once Orca is quiet; what Orca said, once every wanted text was heard."""
        self.session.settle()
        mark = self.session.mark()
        self.session.key(*keys)
        self.session.wait_heard_in_order(mark[0], wanted)
        self.session.settle()
        return plain(self.session.orca_said(mark[0]))

    def test_the_track_manager_opens_on_its_first_track(self):
        program, mark = self.open_from_menu("mkv", "Manage Tracks...")
        # The title first, then what the window is; then the list and its current row.
        self.session.wait_heard_in_order(mark[0], ["Track Manager - film.mkv dialog Track manager dialog",
                                                   "Video tracks list", "H264"])
        dialog = program.find("dialog", "Track Manager - film.mkv")
        self.wait_active(program, dialog)
        video = program.find("table", "Video tracks list", root=dialog)
        self.assertEqual(list(video.queryTable().getSelectedRows()), [0])

        # Tab from the list lands on Move Up, live because a track is current.
        said = self.heard_after(["Tab"], ["Move selected track up push button"])
        self.assertFalse([u for u in said if "Apply track settings" in u], said)
        self.heard_after(["Tab"], ["Move selected track down push button"])
        self.heard_after(["Tab"], ["Language combo box", "Undetermined"])
        self.heard_after(["Tab"], ["Track title"])
        self.heard_after(["Tab"], ["Default check box"])
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_each_flag_check_box_is_read_by_its_own_name(self):
        program, mark = self.open_from_menu("mkv", "Manage Tracks...")
        self.session.wait_heard_in_order(mark[0], ["Track Manager - film.mkv dialog", "Video tracks list"])
        dialog = program.find("dialog", "Track Manager - film.mkv")
        self.wait_active(program, dialog)
        # The audio page, its first track current; Tab round its details to the flags.
        self.heard_after(["ctrl+Page_Down"], ["Audio tracks list", "Main"])
        audio = program.find("table", "Audio tracks list", root=dialog)
        self.assertEqual(list(audio.queryTable().getSelectedRows()), [0])
        # (Orca reads a field whose text is all selected by its text.)
        for heard in ("Move selected track up push button", "Move selected track down push button",
                      "Language combo box", "Main"):
            self.heard_after(["Tab"], [heard])
        # Each flag by its own name, not by the "Attributes:" text above them.
        said = self.heard_after(["Tab"], ["check box checked"])
        self.assertIn("Default check box checked", said)
        self.assertFalse([u for u in said if "Attributes" in u], said)
        said = self.heard_after(["Tab"], ["check box not checked"])
        self.assertIn("Audio Description check box not checked", said)
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_the_audio_track_window_reads_its_instruction_on_opening(self):
        program, mark = self.open_from_menu("mp3", "Choose Audio Track...")
        self.session.wait_heard_in_order(
            mark[0], ["Choose Audio Track... - film.mkv dialog Audio extract track dialog. Select the audio track "
                      "to extract. Only one track can be kept", "Audio extraction tracks list"])
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")


if __name__ == "__main__":
    main()
