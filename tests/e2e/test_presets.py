"""Presets as a screen-reader user meets them: the presets window opened from
the Presets button or a row's context menu with real keys, read through
AT-SPI, every confirmation heard through the program's recorded speech, and
what the program wrote checked in its files (the presets file, config.json,
exchange files, and the tags ffprobe finds in the converted outputs)."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
import presets as P  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from test_metadata_editor import Locked  # noqa: E402
from test_settings_dialog import FocusTracker  # noqa: E402

MP3_LABEL = "MP3 - Audio"
FLAC_LABEL = "FLAC - Audio (Lossless)"
OGG_LABEL = "OGG - Audio (Vorbis)"
AAC_LABEL = "AAC - Audio (M4A)"
MP3_DEFAULT = "CBR 192k / Stereo"
MONO_VBR = {"rate_mode": "vbr", "audio_qscale": 2, "audio_channels": "1"}
PRESET_KEYS = ["name", "category", "format", "settings", "output", "metadata"]


def tags_of(path):
    report = subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", path],
                            capture_output=True, text=True, check=True).stdout
    data = json.loads(report)
    return {k.lower(): v for k, v in data["format"].get("tags", {}).items()}, data["streams"][0]


def config_of(program):
    return P.read_json(os.path.join(program.config_dir, "config.json"))


class QuietFocusTracker(FocusTracker):
    """Focus events can name controls of a dialog already gone; those say nothing."""

    def _on_focus(self, event):
        try:
            super()._on_focus(event)
        except Exception:
            pass


def words(texts):
    """Labels' texts joined with their wrapping undone."""
    return " ".join(" ".join(texts).split())


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class PresetsTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="presets-", dir=self.session.tmp)

    def path(self, name):
        return os.path.join(self.folder, name)

    def dropdown_entry(self, program):
        combo = program.find("combo box", "Convert to")
        return combo.querySelection().getSelectedChild(0).name

    def statuses(self, program, table):
        return [row[2] for row in program.table_rows(table)]

    def wait_statuses(self, program, table, wanted):
        try:
            program.wait_for(lambda: self.statuses(program, table) == wanted, 20, "statuses")
        except AssertionError:
            raise AssertionError("statuses %r; wanted %r" % (self.statuses(program, table), wanted))

    def apply(self, window, row, applied):
        """Selects `row`, presses Apply and hears the preset applied, once."""
        window.select(row)
        self.heard_once(window, lambda: window.push(P.APPLY), applied)

    def heard_once(self, window, action, applied):
        """The main window says what it applied, and nothing else says it: the
        dialog, which closes first, no longer speaks its own sentence."""
        said = window.said(action, applied)
        window.wait_gone(P.DIALOG)
        self.assertEqual([line for line in said if "applied" in line], [applied], said)

    # -- 1. save, apply, and the template on every item or the chosen rows ----------------------

    def test_a_saved_preset_brings_its_format_back_and_templates_tag_all_items_or_the_chosen_rows(self):
        sources = [media.tone(self.path(name + ".wav"), 1.0, 300 + 100 * i)
                   for i, name in enumerate(("one", "two", "three"))]
        out = tempfile.mkdtemp(prefix="out-", dir=self.session.tmp)
        chosen = P.preset("Chosen", output={"output_mode": "custom", "custom_output_path": out},
                          metadata={"album": "Chosen Album"})
        everyone = P.preset("Everyone", metadata={"artist": "Every Artist", "genre": "Speech"})
        config = {"last_format_audio": "mp3", "mp3": MONO_VBR, "output_mode": "source"}
        program, table, speech = P.start_speech(self, sources, config, presets=[chosen, everyone])
        window = P.PresetsWindow(program, speech)

        # Save the current MP3 settings under a new name: appended and selected.
        window.open_from_button()
        listed = [P.row_text("Chosen", MP3_LABEL, MP3_DEFAULT), P.row_text("Everyone", MP3_LABEL, MP3_DEFAULT)]
        window.wait_rows(listed, selected=0)
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: window.list().getState().contains(focused), 10, "focus in the list")
        window.said(lambda: window.save_as("Voice"), 'Preset "Voice" saved.')
        window.wait_rows(listed + [P.row_text("Voice", MP3_LABEL, "VBR Q2 / Mono")], selected=2)
        stored = P.stored_presets(program)
        self.assertEqual(list(stored), ["version", "presets"])
        voice = stored["presets"][2]
        self.assertEqual(list(voice), PRESET_KEYS)
        self.assertEqual((voice["name"], voice["category"], voice["format"]), ("Voice", "audio", "mp3"))
        for key, value in dict(MONO_VBR, summary="VBR Q2 / Mono").items():
            self.assertEqual(voice["settings"][key], value, key)
        self.assertEqual(voice["output"], {"output_mode": "source", "custom_output_path": "",
                                           "preserve_folder_structure": False})
        self.assertEqual(voice["metadata"], {})
        window.close()
        self.assertEqual(config_of(program)["last_format_audio"], "mp3")

        # Change the MP3 settings (Stereo) and the format (AAC) by keys.
        focus = QuietFocusTracker(self.session.pyatspi)
        program.press(program.find("push button", "Settings and quality"), "space")
        settings = window.wait_dialog("Format settings dialog")
        channels = program.find("combo box", "Channels", root=settings)
        # The focus starts on the sample rate; the channels come next.
        focus.wait(lambda now: now == ("combo box", "Sample Rate"), 20, "focus on the sample rate")
        self.session.key("Tab")
        focus.wait(lambda now: now == ("combo box", "Channels"), 10, "focus on the channels")
        self.session.key("Up")
        self.session.pyatspi.Registry.deregisterEventListener(focus._on_focus, "object:state-changed:focused")
        program.wait_for(lambda: channels.querySelection().getSelectedChild(0).name == "Stereo (Downmix)", 10,
                         "Stereo (Downmix) chosen (now %r)" % channels.querySelection().getSelectedChild(0).name)
        program.press(program.find("push button", "OK", root=settings), "Return")
        window.wait_gone("Format settings dialog")
        program.wait_status("Settings updated for format: MP3 - Audio")
        self.assertEqual(self.dropdown_entry(program), "MP3 - Audio [VBR Q2 / Stereo]")
        # Tab from the file list reaches the format drop-down; Down picks AAC.
        program.press(table, "Tab", "Down")
        program.wait_for(lambda: program.status_text().startswith("Output format selected: " + AAC_LABEL),
                         20, "the format changed")
        self.assertEqual(config_of(program)["last_format_audio"], "aac")

        # Applying the preset brings MP3 and its settings back; no template, no tags.
        window.open_from_button()
        self.apply(window, 2, 'Preset "Voice" applied (MP3 - Audio).')
        program.wait_status('Preset "Voice" applied (MP3 - Audio).')
        self.assertEqual(self.dropdown_entry(program), "MP3 - Audio [VBR Q2 / Mono]")
        config = config_of(program)
        self.assertEqual(config["last_format_audio"], "mp3")
        for key, value in dict(MONO_VBR, summary="VBR Q2 / Mono").items():
            self.assertEqual(config["mp3"][key], value, key)
        self.assertEqual(config["output_mode"], "source")
        self.assertEqual(self.statuses(program, table), ["Ready"] * 3)

        # From the context menu of the second of two selected rows: both rows
        # get the template, the third does not; the preset's output is poured in.
        program.press(table, "Home", "shift+Down")
        program.wait_for(lambda: [r for r in range(3) if table.queryTable().isRowSelected(r)] == [0, 1], 10,
                         "two rows selected")
        window.open_from_menu(table)
        self.apply(window, 0, 'Preset "Chosen" applied (MP3 - Audio); metadata set on 2 file(s).')
        program.wait_status('Preset "Chosen" applied (MP3 - Audio); metadata set on 2 file(s).')
        self.wait_statuses(program, table, ["Ready (+Metadata)", "Ready (+Metadata)", "Ready"])
        self.assertEqual(self.dropdown_entry(program), "MP3 - Audio [CBR 192k / Stereo]")
        config = config_of(program)
        self.assertEqual((config["output_mode"], config["custom_output_path"]), ("custom", out))

        # From the Presets button, with Enter on the row: every item; an empty
        # output record leaves the destination alone.
        window.open_from_button()
        window.select(1)
        self.heard_once(window, lambda: program.press(window.list(), "Return"),
                        'Preset "Everyone" applied (MP3 - Audio); metadata set on 3 file(s).')
        program.wait_status('Preset "Everyone" applied (MP3 - Audio); metadata set on 3 file(s).')
        self.wait_statuses(program, table, ["Ready (+Metadata)"] * 3)
        config = config_of(program)
        self.assertEqual((config["output_mode"], config["custom_output_path"]), ("custom", out))

        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=90)
        program.answer(box, "OK")
        expected = {"one": "Chosen Album", "two": "Chosen Album", "three": None}
        for name, album in expected.items():
            with self.subTest(output=name):
                tags, stream = tags_of(os.path.join(out, name + ".mp3"))
                self.assertEqual((tags.get("artist"), tags.get("genre"), tags.get("album")),
                                 ("Every Artist", "Speech", album))
                self.assertEqual((stream["codec_name"], stream["channels"]), ("mp3", 2))

    # -- 2. rename, delete, template and names ----------------------------------------------------

    def test_rename_delete_and_template_edits_by_keys_are_confirmed_and_every_control_is_named(self):
        source = media.tone(self.path("talk.wav"), 1.0)
        stock = [P.preset("Voice"), P.preset("Music", fmt="flac", metadata={"genre": "Jazz"}),
                 P.preset("Photo", fmt="jpeg", category="image")]
        program, table, speech = P.start_speech(self, [source], {"last_format_audio": "mp3"}, presets=stock)
        window = P.PresetsWindow(program, speech)
        window.open_from_button()
        voice_row, music_row = P.row_text("Voice", MP3_LABEL, MP3_DEFAULT), P.row_text("Music", FLAC_LABEL, "Lossless")
        # The image preset belongs to another tab: not listed here.
        window.wait_rows([voice_row, music_row], selected=0)
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: window.list().getState().contains(focused), 10, "focus in the list")
        self.assertEqual(window.enabled_buttons(), P.BUTTONS)

        # Every control is named; the buttons by their labels.
        named = P.controls(program, window.dialog)
        self.assertEqual([n for r, n in named if not n], [], named)
        for label in P.BUTTONS:
            self.assertIn(("push button", label), named)
        self.assertIn(P.LIST, [n for r, n in named if r in ("table", "list")])

        # The template editor: its fields named by their labels, prefilled, trimmed on OK.
        window.push(P.EDIT)
        editor = window.wait_dialog(P.TEMPLATE_EDITOR)
        program.wait_for(lambda: program.find("push button", "OK", root=editor, timeout=1), 20, "editor built")
        fields = P.controls(program, editor)
        self.assertEqual([n for r, n in fields if r == "text"], P.AUDIO_TEMPLATE_FIELDS)
        self.assertEqual([n for r, n in fields if not n], [], fields)
        self.assertIn(("push button", "Cancel"), fields)
        self.assertIn("These tags are applied to every file when the preset is used. "
                      "Leave a field empty to leave it unchanged.",
                      words(n.name for n in program.find_all("label", root=editor)))
        window.fill(program.find("text", "Artist", root=editor), "  Band  ")
        window.fill(program.find("text", "Album", root=editor), "Record")
        window.said(lambda: program.press(program.find("push button", "OK", root=editor), "Return"),
                    "Metadata updated.")
        window.wait_gone(P.TEMPLATE_EDITOR)
        window.wait_rows([voice_row, music_row], selected=0)
        self.assertEqual(P.stored_presets(program)["presets"][0]["metadata"], {"artist": "Band", "album": "Record"})
        # Opened again it shows the template; Escape keeps it.
        window.push(P.EDIT)
        editor = window.wait_dialog(P.TEMPLATE_EDITOR)
        artist = program.find("text", "Artist", root=editor)
        program.wait_for(lambda: program.text_of(artist) == "Band", 10, "the template shown")
        self.assertEqual(program.text_of(program.find("text", "Album", root=editor)), "Record")
        self.assertEqual(program.text_of(program.find("text", "Genre", root=editor)), "")
        program.press(artist, "Escape")
        window.wait_gone(P.TEMPLATE_EDITOR)
        before = file_bytes(os.path.join(program.config_dir, "presets.json"))

        # A rename to another tab's preset is refused; a change of letter case alone does nothing.
        window.rename_to("PHOTO")
        window.answer_box('A preset named "PHOTO" already exists.', "OK")
        mark = speech.mark()
        window.rename_to("VOICE")
        self.assertTrue(window.is_open())
        self.assertEqual(file_bytes(os.path.join(program.config_dir, "presets.json")), before)
        window.said(lambda: window.rename_to("Narration"), "Preset renamed.")
        self.assertEqual(speech.lines()[mark:], ["Preset renamed."])
        window.wait_rows([P.row_text("Narration", MP3_LABEL, MP3_DEFAULT), music_row], selected=0)
        stored = P.stored_presets(program)["presets"]
        self.assertEqual([p["name"] for p in stored], ["Narration", "Music", "Photo"])
        self.assertEqual(stored[0]["metadata"], {"artist": "Band", "album": "Record"})

        # Delete asks first; No keeps the preset.
        window.push(P.DELETE)
        window.answer_box('Delete the preset "Narration"?', "No")
        self.assertEqual(P.stored_names(program), ["Narration", "Music", "Photo"])
        window.push(P.DELETE)
        window.said(lambda: window.answer_box('Delete the preset "Narration"?', "Yes"), "Preset deleted.")
        window.wait_rows([music_row], selected=0)
        self.assertEqual(P.stored_names(program), ["Music", "Photo"])

        # Saving under a namesake's name asks, then replaces it in place with
        # the new letter case, the current format, and its template kept.
        window.push(P.SAVE)
        window.enter_name("Preset name:", "music")
        window.said(lambda: window.answer_box('A preset named "music" already exists. Replace it?', "Yes"),
                    'Preset "music" saved.')
        window.wait_rows([P.row_text("music", MP3_LABEL, MP3_DEFAULT)], selected=0)
        stored = P.stored_presets(program)["presets"]
        self.assertEqual([(p["name"], p["format"]) for p in stored], [("music", "mp3"), ("Photo", "jpeg")])
        self.assertEqual(stored[0]["metadata"], {"genre": "Jazz"})

        # Replace with current settings asks, then confirms.
        window.push(P.REPLACE)
        window.said(lambda: window.answer_box('Replace the settings of "music" with the current ones?', "Yes"),
                    'Preset "music" updated.')

        # Close ends the window without applying anything.
        status = program.status_text()
        window.push(P.CLOSE)
        window.wait_gone(P.DIALOG)
        self.assertEqual(program.status_text(), status)
        self.assertEqual(config_of(program).get("last_format_audio"), "mp3")

    # -- 3. export and import ---------------------------------------------------------------------

    def test_export_with_and_without_output_and_metadata_and_import_into_another_configuration(self):
        destination = {"output_mode": "custom", "custom_output_path": "/srv/audio",
                       "preserve_folder_structure": True}
        stock = [P.preset("Voice", output=destination, metadata={"artist": "Band"}), P.preset("Music", fmt="flac")]
        program, _, speech = P.start_speech(self, [], {"last_format_audio": "mp3"}, presets=stock)
        window = P.PresetsWindow(program, speech)
        window.open_from_button()
        window.wait_rows([P.row_text("Voice", MP3_LABEL, MP3_DEFAULT), P.row_text("Music", FLAC_LABEL, "Lossless")],
                         selected=0)

        def inspect_options(options):
            named = P.controls(program, options)
            self.assertEqual([n for r, n in named if not n], [], named)
            self.assertEqual([n for r, n in named if r == "check box"], [P.INCLUDE_OUTPUT, P.INCLUDE_METADATA])
            self.assertIn(("push button", "Cancel"), named)
            checked = self.session.pyatspi.STATE_CHECKED
            for label in (P.INCLUDE_OUTPUT, P.INCLUDE_METADATA):
                self.assertTrue(program.find("check box", label, root=options).getState().contains(checked), label)
            self.assertIn("Choose what to include in the export. The format and encoding settings are always "
                          "included.", words(n.name for n in program.find_all("label", root=options)))
            first = program.find("check box", P.INCLUDE_OUTPUT, root=options)
            program.wait_for(lambda: first.getState().contains(self.session.pyatspi.STATE_FOCUSED), 10,
                             "focus on the first check box")

        full = self.path("everything.json")
        mark = speech.mark()
        proposed = window.export_to(full, inspect=inspect_options)
        speech.wait_said(program, mark, "1 preset(s) exported.")
        self.assertEqual(proposed, "Voice_presets.json")
        exported = P.read_json(full)
        self.assertEqual(list(exported), ["app", "kind", "version", "presets"])
        self.assertEqual((exported["app"], exported["kind"], exported["version"]), ("tovrelle", "presets", 1))
        self.assertEqual(len(exported["presets"]), 1)
        voice = exported["presets"][0]
        self.assertEqual(list(voice), PRESET_KEYS)
        self.assertEqual((voice["name"], voice["category"], voice["format"]), ("Voice", "audio", "mp3"))
        self.assertEqual(voice["settings"]["summary"], MP3_DEFAULT)
        self.assertEqual((voice["output"], voice["metadata"]), (destination, {"artist": "Band"}))
        self.assertTrue(file_bytes(full).startswith(b'{\n    "app": "tovrelle",\n    "kind": "presets",'))

        bare = self.path("bare.json")
        mark = speech.mark()
        window.export_to(bare, include_output=False, include_metadata=False)
        speech.wait_said(program, mark, "1 preset(s) exported.")
        bare_voice = P.read_json(bare)["presets"][0]
        # The keys stay, emptied; format and settings always go.
        self.assertEqual(list(bare_voice), PRESET_KEYS)
        self.assertEqual((bare_voice["output"], bare_voice["metadata"]), ({}, {}))
        self.assertEqual((bare_voice["format"], bare_voice["settings"]), ("mp3", voice["settings"]))

        # A folder where nothing can be written: the failure is shown, nothing is left there.
        locked = tempfile.mkdtemp(prefix="locked-", dir=self.session.tmp)
        with Locked(locked) as lock:
            if lock.how:
                window.export_to(os.path.join(locked, "voice.json"))
                window.answer_box("Could not write the export file.", "OK")
                self.assertEqual(os.listdir(locked), [])
                self.assertTrue(window.is_open())
        window.close()
        program.close()

        # Another configuration folder that already holds Voice and Talk.
        mixed = self.path("mixed.json")
        with open(mixed, "w", encoding="utf-8") as f:
            json.dump({"app": "tovrelle", "kind": "presets", "version": 1, "presets": [
                voice,
                P.preset("Talk", metadata={"album": "Imported"}),
                P.preset("   "),                                  # no name
                P.preset("Pic", fmt="mp3", category="image"),     # a format the tab does not offer
                {"name": "Broken", "category": "audio"},          # no format
                P.preset("New", fmt="ogg"),
            ]}, f)
        other, _, speech = P.start_speech(self, [], {"last_format_audio": "mp3"},
                                          presets=[P.preset("Voice", fmt="aac"), P.preset("Talk")])
        window = P.PresetsWindow(other, speech)
        window.open_from_button()
        aac_voice = P.row_text("Voice", AAC_LABEL, MP3_DEFAULT)
        talk = P.row_text("Talk", MP3_LABEL, MP3_DEFAULT)
        window.wait_rows([aac_voice, talk])

        # No: asked once, the clashing presets come in renamed, the invalid ones dropped.
        mark = speech.mark()
        window.import_file(mixed)
        window.answer_box('Some presets already exist (e.g. "Voice"). Overwrite existing presets? '
                          'Choose No to keep both (imported ones are renamed).', "No")
        speech.wait_said(other, mark, "3 preset(s) imported.")
        self.assertEqual([a for a in other.find_all("alert")
                          if a.getState().contains(self.session.pyatspi.STATE_SHOWING)], [])
        new = P.row_text("New", OGG_LABEL, "VBR Q6 / Stereo")
        window.wait_rows([aac_voice, talk, P.row_text("Voice (2)", MP3_LABEL, MP3_DEFAULT),
                          P.row_text("Talk (2)", MP3_LABEL, MP3_DEFAULT), new])
        stored = P.stored_presets(other)["presets"]
        self.assertEqual([p["name"] for p in stored], ["Voice", "Talk", "Voice (2)", "Talk (2)", "New"])
        self.assertEqual((stored[2]["output"], stored[2]["metadata"]), (destination, {"artist": "Band"}))
        self.assertEqual(stored[0]["format"], "aac")

        # Yes: the namesakes are replaced in place, and counted.
        mark = speech.mark()
        window.import_file(mixed)
        window.answer_box('Some presets already exist (e.g. "Voice").', "Yes")
        speech.wait_said(other, mark, "3 preset(s) imported.")
        window.wait_rows([P.row_text("Voice", MP3_LABEL, MP3_DEFAULT), talk,
                          P.row_text("Voice (2)", MP3_LABEL, MP3_DEFAULT), P.row_text("Talk (2)", MP3_LABEL,
                                                                                      MP3_DEFAULT), new])
        stored = P.stored_presets(other)["presets"]
        self.assertEqual([p["name"] for p in stored], ["Voice", "Talk", "Voice (2)", "Talk (2)", "New"])
        self.assertEqual((stored[0]["format"], stored[0]["metadata"]), ("mp3", {"artist": "Band"}))
        self.assertEqual(stored[1]["metadata"], {"album": "Imported"})

        # Files that are not presets files, or hold no usable preset, are refused and change nothing.
        refused = [
            ("settings.json", json.dumps({"kind": "settings", "presets": []}), "This file is not a valid presets file."),
            ("object.json", json.dumps({"hello": 1}), "This file is not a valid presets file."),
            ("list.json", json.dumps([P.preset("Listed")]), "This file is not a valid presets file."),
            ("text.json", "not json at all", "This file is not a valid presets file."),
            ("invalid.json", json.dumps({"presets": [P.preset(" "), P.preset("Pic", category="image")]}),
             "No valid preset found in this file."),
        ]
        before = file_bytes(os.path.join(other.config_dir, "presets.json"))
        for name, content, message in refused:
            with self.subTest(file=name):
                with open(self.path(name), "w", encoding="utf-8") as f:
                    f.write(content)
                window.import_file(self.path(name))
                window.answer_box(message, "OK")
                self.assertEqual(file_bytes(os.path.join(other.config_dir, "presets.json")), before)
        self.assertTrue(window.is_open())

    # -- 4. a damaged presets file ----------------------------------------------------------------

    def test_a_damaged_presets_file_loads_empty_and_is_kept_aside_by_the_next_save(self):
        # On the image tab, which also shows what an image preset leaves out.
        damaged = b"{not json"
        picture = media.image(self.path("picture.png"))
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        config_dir = os.path.join(appdata, "Tovrelle")
        os.makedirs(config_dir)
        with open(os.path.join(config_dir, "config.json"), "w") as f:
            json.dump({"last_format_image": "jpeg"}, f)
        with open(os.path.join(config_dir, "presets.json"), "wb") as f:
            f.write(damaged)
        speech = P.Speech(os.path.join(appdata, "speech.txt"))
        program = self.start(args=[picture], appdata=appdata, extra_env={"TOVRELLE_SPEECH_RECORD": speech.path})
        program.find("frame", "Tovrelle", timeout=30)
        table = program.find("table", "Image files list", timeout=30)
        program.wait_for(lambda: len(program.table_rows(table)) == 1, 60, "the picture listed")
        window = P.PresetsWindow(program, speech)
        window.open_from_button()
        window.wait_rows([])
        # With no preset only Save, Import and Close can act; an image preset has no template.
        self.assertEqual(window.enabled_buttons(), [P.SAVE, P.IMPORT, P.CLOSE])
        self.assertNotIn(("push button", P.EDIT), P.controls(program, window.dialog))
        self.assertEqual(file_bytes(os.path.join(config_dir, "presets.json")), damaged)

        window.said(lambda: window.save_as("Fresh"), 'Preset "Fresh" saved.')
        window.wait_rows([P.row_text("Fresh", "JPEG - Image", "Quality 85")], selected=0)
        kept = [name for name in os.listdir(config_dir) if "damaged" in name]
        self.assertEqual(len(kept), 1, os.listdir(config_dir))
        self.assertEqual(file_bytes(os.path.join(config_dir, kept[0])), damaged)
        stored = P.read_json(os.path.join(config_dir, "presets.json"))
        self.assertEqual(stored["version"], 1)
        self.assertEqual([(p["name"], p["category"], p["format"], p["metadata"]) for p in stored["presets"]],
                         [("Fresh", "image", "jpeg", {})])
        # A second save writes over a good file: nothing more is kept aside.
        window.said(lambda: window.save_as("Second"), 'Preset "Second" saved.')
        self.assertEqual([name for name in os.listdir(config_dir) if "damaged" in name], kept)
        self.assertEqual(P.stored_names(program), ["Fresh", "Second"])

        # A configuration folder that cannot be written: the save is refused
        # aloud and the list and the file stay as they were.
        rows = window.rows()
        before = file_bytes(os.path.join(config_dir, "presets.json"))
        with Locked(config_dir) as lock:
            if lock.how:
                mark = speech.mark()
                window.save_as("Third")
                window.answer_box("Could not save the presets.", "OK")
                self.assertEqual(window.rows(), rows)
                self.assertNotIn('Preset "Third" saved.', speech.lines()[mark:])
        self.assertEqual(file_bytes(os.path.join(config_dir, "presets.json")), before)

        # The export options of an image preset offer no metadata box, and the file has no template.
        def no_metadata_box(options):
            boxes = [n for r, n in P.controls(program, options) if r == "check box"]
            self.assertEqual(boxes, [P.INCLUDE_OUTPUT])
        target = self.path("image.json")
        mark = speech.mark()
        window.export_to(target, expect_metadata_box=False, inspect=no_metadata_box)
        speech.wait_said(program, mark, "1 preset(s) exported.")
        self.assertEqual(P.read_json(target)["presets"][0]["metadata"], {})

if __name__ == "__main__":
    main()
