"""The "Cut / Split" window and the main window that opened it: an export asks
for its format, its settings and its file, and a cancel leaves the stored
settings and the plan alone, a plan with nothing kept is refused before any question, a
file with two audio streams offers them for preview, the announcement
options reach config.json, and closing the main window lets the editor ask
about its unsaved cuts first. Keys the editor does not take stay in it: the
main window behind never sees them."""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
import segment_editor  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from segment_editor import rows_of  # noqa: E402


class SegmentEditorHostTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="work-", dir=self.session.tmp)

    def open(self, source):
        program, table, speech = segment_editor.start_program(self, source)
        editor = segment_editor.open_editor(program, table, speech, os.path.basename(source))
        return program, table, editor

    def config(self, program):
        with open(os.path.join(program.config_dir, "config.json")) as f:
            return json.load(f)

    def test_an_export_asks_its_format_settings_and_file_and_a_cancel_keeps_everything(self):
        program, _, editor = self.open(media.tone(os.path.join(self.folder, "talk.wav"), seconds=20))
        stored = self.config(program)

        # Nothing kept: refused at once, spoken and shown, no format asked.
        self.assertEqual(editor.say(["k"], ["Segment 1: discard"]), ["Segment 1: discard"])
        mark = editor.speech.mark()
        editor.keys("ctrl+e")
        box = program.alert("At least one segment must be kept.")
        self.assertEqual(box.name, "Cannot export")
        self.assertEqual(editor.speech.wait_new(program, mark, 1), ["At least one segment must be kept."])
        self.assertFalse([d for d in program.find_all("dialog") if d.name == "Export settings"])
        program.answer(box, "OK")

        self.assertEqual(editor.say(["k"], ["Segment 1: keep"]), ["Segment 1: keep"])
        editor.keys("ctrl+e")
        choice = editor.dialog("dialog", "Export settings")
        formats = program.find("table", "Output format for the export:", root=choice)
        program.press(formats, "Return")
        settings = editor.dialog("dialog", "Configure settings for: MP3 - Audio")
        program.press(program.find("push button", "OK", root=settings), "Return")
        # The re-joined file is proposed beside its source; Escape cancels it.
        saving = editor.dialog("file chooser", "Select Output File")
        self.assertEqual(program.text_of(editor.text_field(saving)), "talk (cut).mp3")
        self.session.key("Escape")
        showing = self.session.pyatspi.STATE_SHOWING
        program.wait_for(lambda: not saving.getState().contains(showing), 20, "the save dialog closed")
        self.assertEqual(sorted(os.listdir(self.folder)), ["talk.wav"])

        # Back in the editor, which stays open with its plan; nothing was stored.
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: editor.segments.getState().contains(focused), 20, "focus back in the segments")
        self.assertTrue(editor.is_open())
        editor.wait_rows(rows_of((0, 20000, True)))
        self.assertEqual(self.config(program), stored)

    def test_two_audio_streams_are_offered_for_preview_and_the_options_are_saved(self):
        source = os.path.join(self.folder, "two.mka")
        media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-f", "lavfi", "-i",
                     "sine=frequency=1000:duration=20", "-map", "0", "-map", "1", "-c:a", "flac",
                     "-metadata:s:a:1", "language=fre", source)
        program, _, editor = self.open(source)
        checked = self.session.pyatspi.STATE_CHECKED
        submenu = program.find("menu", "Preview audio track", root=editor.frame, showing=False)
        tracks = [(n.name, n.getState().contains(checked))
                  for n in program.find_all("radio menu item", root=submenu)]
        self.assertEqual(tracks, [("Default track", True), ("Track 1: FLAC", False), ("Track 2: FLAC - FRE", False)])

        self.assertIs(self.config(program).get("cutter_announce_transport"), True)
        # The Options menu opens on its first check item.
        editor.keys("alt+o")
        showing = self.session.pyatspi.STATE_SHOWING
        program.wait_for(lambda: [n for n in program.find_all("check menu item", root=editor.frame)
                                  if n.name == "Announce playback actions" and n.getState().contains(showing)],
                         20, "the Options menu")
        self.session.key("Return")
        program.wait_for(lambda: self.config(program).get("cutter_announce_transport") is False, 20,
                         "the option saved")
        self.assertIn("Playback announcements off", editor.speech.lines())
        # Playback actions are silent now; moves are still announced.
        self.assertEqual(editor.say(["Right"], ["00:00:01.000 \u2014 segment 1 of 1, keep"]),
                         ["00:00:01.000 \u2014 segment 1 of 1, keep"])

    def test_closing_the_main_window_lets_the_editor_ask_about_unsaved_cuts_first(self):
        program, table, editor = self.open(media.tone(os.path.join(self.folder, "talk.wav"), seconds=20))
        editor.say(["Right", "x"], ["00:00:01.000 \u2014 segment 1 of 1, keep", "Cut added at 00:00:01.000"])
        program.press(table, "alt+F4")
        box = program.alert("Close without saving? Your cuts will be lost.")
        program.answer(box, "No")
        program.wait_for(lambda: editor.no_message_box(), 20, "the question gone")
        self.assertTrue(editor.is_open())
        self.assertIsNone(program.process.poll())

        program.press(table, "alt+F4")
        program.answer(program.alert("Close without saving? Your cuts will be lost."), "Yes")
        self.assertEqual(program.wait_exit(20), 0)

    def test_keys_the_editor_passes_on_never_reach_the_main_window(self):
        sources = [media.tone(os.path.join(self.folder, name), seconds=20) for name in ("talk.wav", "other.wav")]
        program, table = self.start_list(sources, "Audio files list", {"last_format_audio": "mp3"})
        main_window = program.find("frame", "Tovrelle")
        speech = segment_editor.Speech(os.path.join(self.session.tmp, "unused-speech.txt"))
        editor = segment_editor.open_editor(program, table, speech, "talk.wav")
        before = sorted(os.listdir(self.folder))
        status_before = program.find("status bar", root=main_window).name
        grid = table.queryTable()
        self.assertEqual([r for r in range(grid.nRows) if grid.isRowSelected(r)], [0])

        # Alt+S is the main window's Start button, Ctrl+A its Select All. The
        # move after them shows once both were handled.
        editor.keys("alt+s", "ctrl+a", "Right")
        editor.wait_position_line(1000)
        self.assertEqual(program.find("status bar", root=main_window).name, status_before)
        self.assertEqual([r for r in range(grid.nRows) if grid.isRowSelected(r)], [0])
        self.assertEqual(sorted(os.listdir(self.folder)), before, "no conversion started")
        self.assertTrue(editor.is_open())

if __name__ == "__main__":
    main()
