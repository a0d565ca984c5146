"""Start-up as a user meets it: the empty window, the configuration file, the
log, the second start and the interface language."""
import collections
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import E2ETestCase, main  # noqa: E402

LOG_RECORD = re.compile(r"^\d\d:\d\d:\d\d \[(DEBUG|INFO|WARNING|ERROR|CRITICAL)\] \[[^\[\]:]+:\d+\] .*$")

FORMAT_KEYS = ["mp3", "aac", "m4b", "ogg", "opus", "wma", "wav", "flac", "alac", "mp4", "mkv",
               "jpeg", "png", "webp", "tiff", "bmp"]
GLOBAL_KEYS = ["last_format_audio", "last_format_video", "last_format_image", "output_mode",
               "custom_output_path", "support_user_email", "existing_output_policy",
               "open_output_folder_after_batch", "preserve_folder_structure", "max_concurrent_jobs",
               "ffmpeg_threads", "continue_on_error", "check_updates_on_startup",
               "include_prereleases", "preserve_metadata", "cutter_announce_transport",
               "cutter_announce_position", "m4b_chapter_naming", "ui_language", "install_id",
               "seen_announcements"]


def write_config(program_appdata, text):
    folder = os.path.join(program_appdata, "Tovrelle")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        f.write(text)


def make_appdata(session, config_text=None):
    import tempfile
    appdata = tempfile.mkdtemp(prefix="appdata-", dir=session.tmp)
    if config_text is not None:
        write_config(appdata, config_text)
    return appdata


class StartupTest(E2ETestCase):

    def wait_for_window(self, program):
        return program.find("frame", "Tovrelle", timeout=20)

    def test_empty_window_is_readable_and_focus_is_on_add_files(self):
        program = self.start()
        self.wait_for_window(program)
        message = program.find("label", "No files selected information")
        self.assertEqual(program.text_of(message),
                         "No files selected.\n\nPress Ctrl+O to add files,\npress Ctrl+V to paste "
                         "copied files,\nor use File > Add Folder.")
        button = program.find("push button", "Add files")
        # The help beside it is plain text a screen reader passes over; the focused button carries it.
        self.assertEqual(button.description, "No files selected. Press Ctrl+O to add files, press Ctrl+V to paste "
                         "copied files, or use File > Add Folder.")
        program.wait_for(lambda: button.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on Add files")
        presets = program.find("push button", "Manage presets")
        self.assertEqual(presets.description, "Save, apply, import or export encoding presets.")
        status = program.find("status bar")
        program.wait_for(lambda: status.name == "No files loaded.", message="status text")
        # With no configuration file, starting writes none.
        self.assertFalse(os.path.exists(os.path.join(program.config_dir, "config.json")))

    def test_stored_configuration_is_normalised_and_rewritten(self):
        stored = json.dumps({
            "zzz_unknown": "caf\u00e9",
            "mp3": {"rate_mode": "abr", "audio_bitrate": "256k", "audio_normalize_streaming": 1},
            "mkv": 5,
            "max_concurrent_jobs": 9,
            "ffmpeg_threads": "AUTO",
            "continue_on_error": "false",
            "open_output_folder_after_batch": 0,
            "output_mode": "nowhere",
            "seen_announcements": "not a list",
            "debug_enabled": True,
            "ui_language": "EN ",
        })
        program = self.start(appdata=make_appdata(self.session, stored))
        self.wait_for_window(program)
        path = os.path.join(program.config_dir, "config.json")
        with open(path, "rb") as f:
            raw = f.read()
        text = raw.decode("ascii")  # pure ASCII: every other character escaped
        self.assertFalse(text.endswith("\n"))
        self.assertIn('\n    "zzz_unknown": "caf\\u00e9"', text)
        data = json.loads(text, object_pairs_hook=collections.OrderedDict)
        # The same layout a 4-space, ASCII-escaped writer gives, member for member.
        self.assertEqual(json.dumps(data, indent=4, ensure_ascii=True), text)
        self.assertEqual(list(data), FORMAT_KEYS + GLOBAL_KEYS + ["zzz_unknown"])
        self.assertEqual(data["mp3"]["summary"], "ABR 256k / Stereo / Normalized -16 LUFS")
        self.assertEqual(data["mkv"]["summary"], "H.264 CRF 22 / Audio: AAC CBR 192k")
        expected = {"max_concurrent_jobs": 4, "ffmpeg_threads": "auto", "continue_on_error": True,
                    "open_output_folder_after_batch": False, "output_mode": "source",
                    "seen_announcements": [], "ui_language": "en"}
        self.assertEqual({k: data[k] for k in expected}, expected)
        self.assertNotIn("debug_enabled", data)

    def test_unusable_configuration_behaves_as_no_file(self):
        for content in ("[]", '"just a string"', '{"mp3": {'):
            with self.subTest(content=content):
                program = self.start(appdata=make_appdata(self.session, content))
                self.wait_for_window(program)
                program.find("push button", "Add files")
                # The start-up update check comes after every step of the start.
                program.wait_for(lambda: any(m.startswith("Vérification automatique des mises à jour")
                                             for m in program.log_messages()), 60, "the start-up update check")
                with open(os.path.join(program.config_dir, "config.json"), encoding="utf-8") as f:
                    self.assertEqual(f.read(), content)
                program.close()

    def test_every_output_line_is_a_log_record(self):
        program = self.start()
        self.wait_for_window(program)
        program.close()
        lines = program.stdout_lines
        self.assertGreaterEqual(len(lines), 4)
        for line in lines:
            self.assertRegex(line, LOG_RECORD)
        messages = [line.split("] ", 2)[2] for line in lines]
        self.assertEqual(messages[0], "=== SESSION DÉMARRÉE ===")
        self.assertTrue(messages[1].startswith("Système : Linux "), messages[1])
        self.assertTrue(messages[2].startswith("Environnement d'exécution : C++"), messages[2])
        self.assertIn("Langue 'en' chargée depuis: source.", messages)

    def test_second_start_relays_existing_paths_and_exits(self):
        # A running instance as its lock file shows it: the id of a live
        # process, in a file only its owner can read and write. (A real first
        # window would take the relayed paths at once; the main window tests
        # show that side.)
        appdata = make_appdata(self.session)
        config_dir = os.path.join(appdata, "Tovrelle")
        os.makedirs(config_dir)
        holder = subprocess.Popen(["sleep", "120"])
        self.addCleanup(holder.kill)
        lock = os.open(os.path.join(config_dir, "Tovrelle"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(lock, b"%d\n" % holder.pid)
        os.close(lock)

        media = os.path.join(self.session.tmp, "media")
        os.makedirs(os.path.join(media, "folder"), exist_ok=True)
        song = os.path.join(media, "song.mp3")
        open(song, "wb").close()
        folder = os.path.join(media, "folder")
        missing = os.path.join(media, "missing.mp3")

        started = time.time()
        second = self.start(args=[song, missing, folder], appdata=appdata)
        self.assertEqual(second.wait_exit(timeout=10), 0)
        self.assertLess(time.time() - started, 5)
        self.assertIn("Instance déjà en cours : 2 chemin(s) relayé(s), sortie.", second.log_messages())
        with open(os.path.join(config_dir, "pending_open.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), song + "\n" + folder + "\n")
        self.assertFalse(os.path.exists(os.path.join(config_dir, "config.json")))
        # It never showed a window.
        desktop = self.session.pyatspi.Registry.getDesktop(0)
        pids = [desktop.getChildAtIndex(i).get_process_id() for i in range(desktop.childCount)]
        self.assertNotIn(second.process.pid, pids)

        # With no usable path it relays nothing and says so.
        os.remove(os.path.join(config_dir, "pending_open.txt"))
        third = self.start(args=[missing], appdata=appdata)
        self.assertEqual(third.wait_exit(timeout=10), 0)
        self.assertIn("Instance déjà en cours : 0 chemin(s) relayé(s), sortie.", third.log_messages())
        self.assertFalse(os.path.exists(os.path.join(config_dir, "pending_open.txt")))

    def test_interface_language(self):
        import shutil
        installed = os.environ["TOVRELLE_INSTALLED_BINARY"]
        cases = [
            # (ui_language, system locale, binary, expected button name, expected source)
            ("fr", "en_US.UTF-8", None, "Ajouter des fichiers", "po"),
            ("fr", "en_US.UTF-8", installed, "Ajouter des fichiers", "mo"),
            ("de", "fr_FR.UTF-8", None, "Ajouter des fichiers", "po"),
            ("de", "en_US.UTF-8", None, "Add files", "source"),
        ]
        for language, locale, binary, button_name, source in cases:
            with self.subTest(language=language, locale=locale, binary=binary):
                appdata = make_appdata(self.session, json.dumps({"ui_language": language}))
                program = self.start(appdata=appdata, binary=binary,
                                     extra_env={"LANG": locale, "LC_ALL": "", "LC_MESSAGES": ""})
                self.wait_for_window(program)
                program.find("push button", button_name)
                code = "en" if source == "source" else "fr"
                self.assertIn("Langue '%s' chargée depuis: %s." % (code, source),
                              program.log_messages())
                program.close()
                shutil.rmtree(appdata, ignore_errors=True)


if __name__ == "__main__":
    main()
