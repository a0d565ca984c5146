"""The format settings dialog as a screen-reader user meets it: opened from the
Settings and quality button with a real key press, read through AT-SPI,
walked with Tab, cancelled with Escape and confirmed with OK."""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402

AUDIO_DIALOG = "Format settings dialog"
IMAGE_DIALOG = "Image format settings dialog"

# role, accessible name, tooltip read as the description
AUDIO_BOX = ("panel", "Audio Settings", "")  # the section's frame, a named group
VIDEO_BOX = ("panel", "Video Settings", "")
IMAGE_BOX = ("panel", "Image Settings", "")
AUDIO_PANEL = ("panel", "Audio settings panel", "Use Tab to navigate audio options.")
AUDIO_CONVERT = ("radio button", "Audio mode re-encode", "Re-encode audio with detailed settings.")
# The copy-mode warning is plain text under the buttons; the copy button carries it.
AUDIO_COPY = ("radio button", "Audio mode copy stream", "Keep original quality and speed up conversion.\n"
              "Warning: The output format must support the source codec.")
CODEC = ("combo box", "Audio Codec", "Choose the audio codec used for the container output.")
SAMPLE_RATE = ("combo box", "Sample Rate", "Target sample rate.")
CHANNELS = ("combo box", "Channels", "Target channel layout.")
RATE_MODE = ("combo box", "Rate Mode", "Choose CBR, ABR (MP3 only) or VBR mode.")
BITRATE = ("combo box", "Bitrate", "Bitrate used in CBR mode (target average in ABR).")
QUALITY = ("combo box", "Quality", "Quality scale used in VBR mode.")
BIT_DEPTH = ("combo box", "Bit Depth", "Bit depth for lossless formats.")
COMPRESSION = ("combo box", "Compression", "Compression level for FLAC.")
NORMALIZE = ("check box", "Normalize for streaming", "Apply streaming loudness normalization at -16 LUFS.")
VIDEO_PANEL = ("panel", "Video settings panel", "")
VIDEO_CONVERT = ("radio button", "Video mode re-encode", "")
VIDEO_COPY = ("radio button", "Video mode copy stream", "")
PRESET = ("combo box", "Video Preset", "")
CRF = ("combo box", "Video quality CRF", "Lower CRF means better quality and bigger file.")
ENCODER = ("combo box", "Encoder Preset", "Choose the x264 speed preset used for encoding.")
PROFILE = ("combo box", "H.264 Profile", "Choose the H.264 profile used for compatible outputs.")
PIXEL_FORMAT = ("combo box", "Pixel Format", "Choose the output pixel format.")
IMAGE_PANEL = ("panel", "Image settings panel", "Use Tab to navigate image options.")
IMAGE_QUALITY = ("spin button", "Image quality", "Quality from 1 (lowest) to 100 (highest).")
LOSSLESS = ("check box", "Lossless mode", "Enable lossless compression for WebP.")
PNG_COMPRESSION = ("spin button", "Compression level", "PNG compression from 0 (fast) to 9 (smallest).")
TIFF_COMPRESSION = ("combo box", "TIFF compression", "Choose the compression algorithm for TIFF.")
RESIZE = ("combo box", "Resize", "Choose a target resolution. Aspect ratio is preserved.")
OK = ("push button", "OK", "")
CANCEL = ("push button", "Cancel", "")

# The roles of the controls a user meets; labels are checked apart.
CONTROL_ROLES = ("panel", "radio button", "combo box", "check box", "spin button", "push button")
ROW_LABEL_ROLE = "label"

COPY_NOTE = "Copy mode warning"


class Case:
    """One format's dialog: what it shows, and the Tab stops in their order."""

    def __init__(self, tab, fmt, dialog, shown, labels, tab_stops, first_focus=None):
        self.tab, self.fmt, self.dialog = tab, fmt, dialog
        self.shown, self.labels, self.tab_stops = shown, labels, tab_stops
        self.first_focus = first_focus


def audio_case(fmt, option_rows, option_labels):
    shown = [AUDIO_BOX, AUDIO_PANEL, AUDIO_CONVERT, AUDIO_COPY, SAMPLE_RATE, CHANNELS, *option_rows, NORMALIZE, OK, CANCEL]
    labels = ["Sample Rate:", "Channels:", *option_labels]
    # A radio pair is one Tab stop, its selected button; arrows move inside it.
    stops = [AUDIO_CONVERT, SAMPLE_RATE, CHANNELS, *option_rows, NORMALIZE, OK, CANCEL]
    return Case("audio", fmt, AUDIO_DIALOG, shown, labels, stops, SAMPLE_RATE)


def image_case(fmt, rows, labels):
    return Case("image", fmt, IMAGE_DIALOG, [IMAGE_BOX, IMAGE_PANEL, *rows, OK, CANCEL], labels, [*rows, OK, CANCEL])


VIDEO_ROWS = [PRESET, CRF, ENCODER, PROFILE, PIXEL_FORMAT]
VIDEO_LABELS = ["Video Preset:", "Quality (CRF):", "Encoder Preset:", "H.264 Profile:", "Pixel Format:"]

CASES = [
    audio_case("mp3", [RATE_MODE, BITRATE], ["Rate Mode:", "Bitrate:"]),
    audio_case("aac", [RATE_MODE, BITRATE], ["Rate Mode:", "Bitrate:"]),
    audio_case("ogg", [QUALITY], ["Quality (OGG):"]),
    audio_case("opus", [BITRATE], ["Bitrate:"]),
    audio_case("flac", [BIT_DEPTH, COMPRESSION], ["Bit Depth:", "Compression Level:"]),
    audio_case("wav", [BIT_DEPTH], ["Bit Depth:"]),
    Case("video", "mkv", AUDIO_DIALOG,
         [AUDIO_BOX, AUDIO_PANEL, AUDIO_CONVERT, AUDIO_COPY, CODEC, SAMPLE_RATE, CHANNELS, RATE_MODE, BITRATE,
          NORMALIZE, VIDEO_BOX, VIDEO_PANEL, VIDEO_CONVERT, VIDEO_COPY, *VIDEO_ROWS, OK, CANCEL],
         ["Audio Codec:", "Sample Rate:", "Channels:", "Rate Mode:", "Bitrate:", *VIDEO_LABELS],
         [AUDIO_CONVERT, CODEC, SAMPLE_RATE, CHANNELS, RATE_MODE, BITRATE, NORMALIZE, VIDEO_CONVERT, *VIDEO_ROWS,
          OK, CANCEL], CODEC),
    image_case("jpeg", [IMAGE_QUALITY, RESIZE], ["Quality (1-100):", "Resize:"]),
    image_case("png", [PNG_COMPRESSION, RESIZE], ["Compression Level (0-9):", "Resize:"]),
    image_case("webp", [IMAGE_QUALITY, LOSSLESS, RESIZE], ["Quality (1-100):", "Resize:"]),
    image_case("tiff", [TIFF_COMPRESSION, RESIZE], ["Compression:", "Resize:"]),
    image_case("bmp", [RESIZE], ["Resize:"]),
]


class FocusTracker:
    """The control that last took the keyboard focus, as a screen reader learns
    it: from focus events. A GTK drop-down hands the focus to an unnamed toggle
    button inside it that is not among its children, so no node of the tree
    carries the focused state; the event's ancestors name the control."""

    ROLES = ("radio button", "combo box", "check box", "spin button", "push button")

    def __init__(self, pyatspi):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.last = None
        pyatspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")

    def _on_focus(self, event):
        if event.detail1 != 1:
            return
        node = event.source
        for _ in range(4):
            if node is None:
                return
            if node.getRoleName() in self.ROLES and node.name:
                self.last = (node.getRoleName(), node.name)
                return
            node = node.parent

    def current(self):
        while self.context.pending():
            self.context.iteration(False)
        return self.last

    def wait(self, predicate, timeout, message, fail=True):
        deadline = time.time() + timeout
        while time.time() < deadline:
            focus = self.current()
            if predicate(focus):
                return focus
            time.sleep(0.05)
        if fail:
            raise AssertionError("timed out waiting for %s (focus on %r)" % (message, self.current()))
        return self.current()


class SettingsDialogTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session_focus = FocusTracker(cls.session.pyatspi)
        folder = tempfile.mkdtemp(prefix="media-", dir=cls.session.tmp)
        cls.inputs = {
            "audio": media.tone(os.path.join(folder, "tone.wav"), 1.0),
            "video": media.video(os.path.join(folder, "clip.mp4")),
            "image": media.image(os.path.join(folder, "picture.png")),
        }
        cls.stereo = os.path.join(folder, "stereo.wav")
        media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=500:duration=2", "-ac", "2", "-ar", "44100", cls.stereo)

    # -- helpers ---------------------------------------------------------------------

    def start_with(self, tab, fmt, media_path):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump({"last_format_" + tab: fmt}, f)
        program = self.start(args=[media_path], appdata=appdata)
        program.find("frame", "Tovrelle", timeout=20)
        table = program.find("table", "%s files list" % tab.capitalize())
        program.wait_for(lambda: len(program.table_rows(table)) == 1, timeout=30, message="the media row")
        return program

    def config(self, program):
        with open(os.path.join(program.config_dir, "config.json"), encoding="utf-8") as f:
            return json.load(f)

    def config_bytes(self, program):
        with open(os.path.join(program.config_dir, "config.json"), "rb") as f:
            return f.read()

    def open_dialog(self, program, purpose):
        """Focuses the Settings and quality button and presses Space, as a user does.
        The dialog is announced by its title; what it is for is its description."""
        program.press(program.find("push button", "Settings and quality"), "space")
        dialog = program.wait_for(lambda: self.shown_dialog(program, purpose), timeout=15, message="the dialog")
        self.assertTrue(dialog.name.startswith("Configure settings for: "), dialog.name)
        program.wait_for(lambda: program.find("push button", "OK", root=dialog, timeout=1), message="dialog built")
        return dialog

    def shown_dialog(self, program, purpose):
        for dialog in program.find_all("dialog"):
            if dialog.description == purpose and dialog.getState().contains(self.session.pyatspi.STATE_SHOWING):
                return dialog
        return None

    def dialog_gone(self, program, purpose):
        program.wait_for(lambda: self.shown_dialog(program, purpose) is None, message="the dialog closed")

    def showing(self, node):
        return node.getState().contains(self.session.pyatspi.STATE_SHOWING)

    def shown_controls(self, program, dialog):
        """(role, name, description) of every named control the dialog shows."""
        found = []
        for role in CONTROL_ROLES:
            for node in program.find_all(role, root=dialog):
                if node.name and self.showing(node):
                    found.append((role, node.name, node.description))
        return found

    def shown_labels(self, program, dialog):
        return [node.name for node in program.find_all(ROW_LABEL_ROLE, root=dialog)
                if node.name and self.showing(node)]

    def wait_focus(self, control, timeout=5):
        expected = control[:2]
        return self.session_focus.wait(lambda focus: focus == expected, timeout,
                                       "focus on %s %r" % expected)

    def tab_to(self, control, key="Tab"):
        """Moves the focus with Tab (or the key given) until it is on the control."""
        for _ in range(25):
            if self.session_focus.current() == control[:2]:
                return
            before = self.session_focus.current()
            self.session.key(key)
            self.session_focus.wait(lambda focus: focus != before, 3, "the next stop", fail=False)
        self.wait_focus(control, timeout=0.5)

    def tab_cycle(self, count):
        stops = []
        for _ in range(count):
            before = self.session_focus.current()
            self.session.key("Tab")
            stops.append(self.session_focus.wait(lambda focus: focus != before, 3, "the next Tab stop",
                                                 fail=False))
        return stops

    def dropdown_entry(self, program):
        """The text of the format drop-down's selected entry, as the screen reader reads it."""
        combo = program.find("combo box", "Convert to")
        return combo.querySelection().getSelectedChild(0).name

    # -- must show: rows, names, Tab, Escape ----------------------------------------------

    def test_each_format_shows_its_rows_and_tab_reaches_them(self):
        for case in CASES:
            with self.subTest(format=case.fmt):
                program = self.start_with(case.tab, case.fmt, self.inputs[case.tab])
                try:
                    self.check_dialog(program, case)
                finally:
                    program.close()

    def check_dialog(self, program, case):
        before = self.config_bytes(program)
        status = program.status_text()
        entry = self.dropdown_entry(program)
        dialog = self.open_dialog(program, case.dialog)

        self.assertCountEqual(self.shown_controls(program, dialog), case.shown)
        labels = self.shown_labels(program, dialog)
        for label in case.labels:
            self.assertIn(label, labels)
        hidden_labels = {"Audio Codec:", "Rate Mode:", "Bitrate:", "Quality (VBR):", "Quality (OGG):",
                         "Bit Depth:", "Compression Level:", *VIDEO_LABELS} - set(case.labels)
        self.assertFalse(hidden_labels & set(labels), labels)
        self.assertNotIn(COPY_NOTE, labels)

        # The dialog opens on the first audio control.
        if case.first_focus:
            self.wait_focus(case.first_focus)
        # Without a window manager the dialog owns the keyboard once a control
        # in it asks. A GTK drop-down cannot take the focus through AT-SPI, so
        # the walk starts from OK.
        program.find(*OK[:2], root=dialog).queryComponent().grabFocus()
        self.wait_focus(OK)
        stops = self.tab_cycle(len(case.tab_stops))
        after_ok = case.tab_stops.index(OK) + 1
        expected = [(role, name) for role, name, _ in case.tab_stops[after_ok:] + case.tab_stops[:after_ok]]
        self.assertEqual(stops, expected)

        # A change, then Escape: the dialog closes and nothing is kept.
        changed = RESIZE if case.tab == "image" else SAMPLE_RATE
        self.tab_to(changed)
        self.session.key("Down")
        self.session.key("Escape")
        self.dialog_gone(program, case.dialog)
        time.sleep(0.3)
        self.assertEqual(self.config_bytes(program), before)
        self.assertEqual(program.status_text(), status)
        self.assertEqual(self.dropdown_entry(program), entry)

    def test_copy_mode_disables_the_audio_options_and_shows_the_note(self):
        program = self.start_with("audio", "flac", self.inputs["audio"])
        dialog = self.open_dialog(program, AUDIO_DIALOG)
        convert = program.find(*AUDIO_CONVERT[:2], root=dialog)
        # Arrows move inside the radio pair and choose.
        program.press(convert, "Right")
        copy = program.find(*AUDIO_COPY[:2], root=dialog)
        checked = self.session.pyatspi.STATE_CHECKED
        program.wait_for(lambda: copy.getState().contains(checked), message="copy chosen")
        note = program.wait_for(lambda: program.find("label", COPY_NOTE, root=dialog, timeout=1), message="note")
        self.assertEqual(program.text_of(note), "Keep original quality and speed up conversion.\n"
                         "Warning: The output format must support the source codec.")
        enabled = self.session.pyatspi.STATE_ENABLED
        for control in (SAMPLE_RATE, CHANNELS, NORMALIZE):
            node = program.find(*control[:2], root=dialog)
            self.assertFalse(node.getState().contains(enabled), control)
        shown = [(r, n) for r, n, _ in self.shown_controls(program, dialog)]
        self.assertNotIn(BIT_DEPTH[:2], shown)
        self.assertNotIn(COMPRESSION[:2], shown)

        # Back to re-encode: the options return and the focus stays on the radio button.
        program.press(copy, "Left")
        self.wait_focus(AUDIO_CONVERT)
        self.assertTrue(program.find(*BIT_DEPTH[:2], root=dialog).getState().contains(enabled))

    def test_mkv_codec_and_pixel_format_changes_follow_the_keys(self):
        program = self.start_with("video", "mkv", self.inputs["video"])
        dialog = self.open_dialog(program, AUDIO_DIALOG)
        codec = program.find(*CODEC[:2], root=dialog)
        self.wait_focus(CODEC)
        # AAC, MP3, Opus: two steps down reach Opus, which has a bitrate and no rate mode.
        self.session.key("Down", "Down")
        program.wait_for(lambda: not self.is_shown(program, dialog, RATE_MODE), message="rate mode hidden")
        self.assertEqual(self.selected_entry(codec), "Opus")
        self.assertTrue(self.is_shown(program, dialog, BITRATE))
        time.sleep(0.3)
        self.wait_focus(CODEC)
        self.assertEqual(codec.name, "Audio Codec")

        pixel_format = program.find(*PIXEL_FORMAT[:2], root=dialog)
        self.tab_to(PIXEL_FORMAT)
        self.session.key("Down")
        enabled = self.session.pyatspi.STATE_ENABLED
        profile = program.find(*PROFILE[:2], root=dialog)
        program.wait_for(lambda: not profile.getState().contains(enabled), message="profile disabled")
        preset = program.find(*PRESET[:2], root=dialog)
        program.wait_for(lambda: self.selected_entry(preset) == "Custom", message="preset Custom")
        self.assertEqual(preset.name, "Video Preset")

        # Choosing a preset writes its values back: 4:2:0 again and the profile usable.
        self.tab_to(PRESET, "shift+Tab")
        self.session.key("Home")
        program.wait_for(lambda: self.selected_entry(preset) == "Compatible", message="preset Compatible")
        program.wait_for(lambda: profile.getState().contains(enabled), message="profile enabled")
        self.assertEqual(self.selected_entry(pixel_format), "YUV 4:2:0 (Compatible)")
        self.assertEqual(self.selected_entry(program.find(*CRF[:2], root=dialog)),
                         "CRF 23 (Balanced - Recommended)")

    def is_shown(self, program, dialog, control):
        return any(self.showing(n) for n in program.find_all(control[0], root=dialog) if n.name == control[1])

    @staticmethod
    def selected_entry(combo):
        return combo.querySelection().getSelectedChild(0).name

    # -- must show: OK stores, shows and is used --------------------------------------------

    def test_ok_stores_the_record_refreshes_the_entry_and_drives_the_next_conversion(self):
        program = self.start_with("audio", "mp3", self.stereo)
        self.assertEqual(self.dropdown_entry(program), "MP3 - Audio [CBR 192k / Stereo]")
        dialog = self.open_dialog(program, AUDIO_DIALOG)
        sample_rate = program.find(*SAMPLE_RATE[:2], root=dialog)
        self.wait_focus(SAMPLE_RATE)
        # Original, 44.1, 48, 96, 22.05 kHz.
        self.session.key("End")
        self.assertEqual(self.selected_entry(sample_rate), "22.05 kHz")
        self.session.key("Tab", "Down")  # Channels: Mono
        self.wait_focus(CHANNELS)
        self.assertEqual(self.selected_entry(program.find(*CHANNELS[:2], root=dialog)), "Mono")
        self.session.key("Tab", "End")  # Rate Mode: Variable Bitrate (VBR)
        self.wait_focus(RATE_MODE)
        program.wait_for(lambda: self.is_shown(program, dialog, QUALITY), message="quality row")
        self.assertFalse(self.is_shown(program, dialog, BITRATE))
        self.assertIn("Quality (VBR):", self.shown_labels(program, dialog))
        self.session.key("Tab", "Down", "Down")  # Quality: V0 -> V2
        self.wait_focus(QUALITY)
        self.assertEqual(self.selected_entry(program.find(*QUALITY[:2], root=dialog)), "V2 (High Quality)")
        self.session.key("Tab", "Tab")
        self.wait_focus(OK)
        self.session.key("Return")
        self.dialog_gone(program, AUDIO_DIALOG)

        program.wait_status("Settings updated for format: MP3 - Audio")
        self.assertEqual(self.dropdown_entry(program), "MP3 - Audio [VBR Q2 / Mono]")
        record = self.config(program)["mp3"]
        for key, value in {"audio_mode": "convert", "rate_mode": "vbr", "audio_qscale": 2, "audio_channels": "1",
                           "audio_sample_rate": "22050", "summary": "VBR Q2 / Mono"}.items():
            self.assertEqual(record[key], value, key)

        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=60)
        program.answer(box, "OK")
        output = self.stereo[:-4] + ".mp3"
        probe = json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-show_streams", "-of", "json", output],
            capture_output=True, text=True, check=True).stdout)["streams"][0]
        self.assertEqual((probe["codec_name"], probe["channels"], probe["sample_rate"]), ("mp3", 1, "22050"))
        # LAME marks a VBR stream with a Xing header (an "Info" header when constant).
        with open(output, "rb") as f:
            head = f.read(4096)
        self.assertIn(b"Xing", head)

    def test_opus_chosen_by_keys_writes_opus_in_ogg(self):
        folder = tempfile.mkdtemp(prefix="opus-", dir=self.session.tmp)
        source = media.tone(os.path.join(folder, "voice.wav"), 2.0)
        program = self.start_with("audio", "ogg", source)
        self.tab_to(("combo box", "Convert to"))
        # Opus follows OGG in the list, and its entry says its settings.
        self.session.key("Down")
        program.wait_for(lambda: self.dropdown_entry(program).startswith("Opus"), 10,
                         "Opus chosen (now %r)" % self.dropdown_entry(program))
        self.assertEqual(self.dropdown_entry(program), "Opus - Audio [Bitrate 128k / Stereo]")
        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=60)
        program.answer(box, "OK")
        report = json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", source[:-4] + ".opus"],
            capture_output=True, text=True, check=True).stdout)
        self.assertEqual(report["format"]["format_name"], "ogg")
        self.assertEqual([(s["codec_type"], s["codec_name"]) for s in report["streams"]], [("audio", "opus")])
        stream = report["streams"][0]
        self.assertEqual((stream["channels"], stream["sample_rate"]), (2, "48000"))
        self.assertAlmostEqual(float(report["format"]["duration"]), 2.0, delta=0.2)
        self.assertEqual(self.config(program)["last_format_audio"], "opus")


if __name__ == "__main__":
    main()
