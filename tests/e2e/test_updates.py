"""Help > Check for Updates and the update dialog against a releases server
on 127.0.0.1 that the test starts: up to date, a newer release with its notes,
the download's progress, Cancel, a release without digest, a verified
download on a system the installer is not for, and no server at all."""
import hashlib
import http.server
import json
import os
import re
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import E2ETestCase, main  # noqa: E402

VERSION_HEADER = re.compile(r'APP_VERSION = "([^"]+)"')
CHUNK = 32 * 1024
ASSET = bytes((i * 7919 + i // 251) & 0xff for i in range(40 * CHUNK))


def running_version():
    """The version the program was built with, from the build's version header."""
    binary = os.environ["TOVRELLE_BINARY"]
    header = os.path.join(os.path.dirname(os.path.abspath(binary)), "generated", "core", "app", "version.h")
    with open(header, encoding="utf-8") as f:
        return VERSION_HEADER.search(f.read()).group(1)


def free_closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ReleasesServer:
    """Stands in for GitHub: the release list and the installer, sent slowly
    in chunks so that a download can be watched and cancelled."""

    def __init__(self):
        self.releases = []
        self.asset_requests = 0
        self.list_requests = 0
        self.chunk_pause = 0.05
        self.hold_after = None      # bytes sent before waiting for `go_on`
        self.go_on = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path == "/repos/releases":
                    server.list_requests += 1
                    body = json.dumps(server.releases).encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                if self.path.startswith("/download/"):
                    server.asset_requests += 1
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(len(ASSET)))
                    self.end_headers()
                    try:
                        for offset in range(0, len(ASSET), CHUNK):
                            if server.hold_after is not None and offset >= server.hold_after:
                                server.go_on.wait(120)
                            self.wfile.write(ASSET[offset:offset + CHUNK])
                            self.wfile.flush()
                            time.sleep(server.chunk_pause)
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                    return
                self.send_error(404)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)

    def publish(self, version, notes, digest=True):
        asset = {"name": "Tovrelle-Setup.exe", "browser_download_url": self.url("/download/Tovrelle-Setup.exe")}
        if digest:
            asset["digest"] = "sha256:" + hashlib.sha256(ASSET).hexdigest()
        self.releases.insert(0, {"tag_name": "v" + version, "draft": False, "prerelease": False,
                                 "published_at": "2025-03-14T09:26:53Z",
                                 "html_url": "https://github.com/o/r/releases/tag/v" + version,
                                 "body": notes, "assets": [asset]})

    def stop(self):
        self.go_on.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class UpdatesTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.server = ReleasesServer()
        self.addCleanup(self.server.stop)
        self.local_data = tempfile.mkdtemp(prefix="localdata-", dir=self.session.tmp)
        self.downloads = os.path.join(self.local_data, "Tovrelle", "updates")

    def start_program(self, api_url, at_startup=False):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump({"check_updates_on_startup": at_startup, "update_api_url": api_url}, f)
        program = self.start(appdata=appdata, extra_env={"LOCALAPPDATA": self.local_data})
        program.find("frame", "Tovrelle", timeout=30)
        program.find("push button", "Add files", timeout=30)
        return program

    def check_for_updates(self, program):
        """Help > Check for Updates by keys: Alt+H, then the item's mnemonic."""
        self.session.key("alt+h")
        program.find("menu item", "Check for Updates...", timeout=10)
        self.session.key("u")

    def open_update_dialog(self):
        self.server.publish("1.0.0", "Old notes")
        self.server.publish("99.0.0", "<!-- TOVRELLE-RELEASE-NOTES:en:start -->\n## Highlights\r\n"
                            "* Faster **MP3** export\n- See [the guide](https://example.org/guide)\n"
                            "<!-- TOVRELLE-RELEASE-NOTES:en:end -->\n"
                            "<!-- TOVRELLE-RELEASE-NOTES:fr:start -->Notes en français"
                            "<!-- TOVRELLE-RELEASE-NOTES:fr:end -->")
        program = self.start_program(self.server.url("/repos/releases"))
        self.check_for_updates(program)
        dialog = program.find("dialog", "Update Available", timeout=30)
        return program, dialog

    def download_names(self):
        return sorted(os.listdir(self.downloads)) if os.path.isdir(self.downloads) else []

    def feedback(self, program, dialog, text, timeout=30):
        return program.wait_for(lambda: program.find("label", text, root=dialog, timeout=0.5), timeout,
                                "feedback %r" % text)

    def test_the_same_version_is_up_to_date(self):
        self.server.publish(running_version(), "Nothing new")
        program = self.start_program(self.server.url("/repos/releases"))
        self.check_for_updates(program)
        box = program.alert("You are up to date.")
        program.wait_status("You are up to date.")
        program.answer(box, "OK")
        program.wait_for(lambda: not program.find_all("alert"), message="the box closed")

    def test_a_newer_release_shows_the_dialog_with_its_notes_and_named_controls(self):
        program, dialog = self.open_update_dialog()
        self.assertEqual(program.status_text(), "Update available: 99.0.0")
        notes = program.find("text", "Release Notes", root=dialog)
        self.assertEqual(notes.description, "Release notes for the selected update.")
        self.assertEqual(program.text_of(notes),
                         "Version 99.0.0\nPublished: 2025-03-14 09:26 UTC\n\nHighlights\n"
                         "\u2022 Faster MP3 export\n\u2022 See the guide (https://example.org/guide)")
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: notes.getState().contains(focused), message="focus in the notes")
        for name, description in (("Download and Install", "Download the installer and start the update."),
                                  ("Open Release Page", "Open the GitHub release page in your browser."),
                                  ("Close", "")):
            with self.subTest(button=name):
                self.assertEqual(program.find("push button", name, root=dialog).description, description)
        for text in ("A new version of Tovrelle is available.", "Current version:", running_version(),
                     "Available version:", "99.0.0", "Published:", "2025-03-14 09:26 UTC"):
            with self.subTest(label=text):
                program.find("label", text, root=dialog)
        # Tab from the notes goes to Download and Install, Shift+Tab to Close.
        self.session.key("Tab")
        download = program.find("push button", "Download and Install", root=dialog)
        program.wait_for(lambda: download.getState().contains(focused), message="Tab to Download and Install")
        program.press(notes, "shift+Tab")
        close = program.find("push button", "Close", root=dialog)
        program.wait_for(lambda: close.getState().contains(focused), message="Shift+Tab to Close")
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), message="the dialog closed")

    def test_cancel_during_the_download_deletes_the_partial_file_and_keeps_the_dialog(self):
        self.server.hold_after = len(ASSET) // 2
        program, dialog = self.open_update_dialog()
        download = program.find("push button", "Download and Install", root=dialog)
        program.press(download, "Return")
        percent = re.compile(r"^Downloading update\.\.\. (\d+)%$")
        status = program.wait_for(
            lambda: [l for l in program.find_all("label", root=dialog)
                     if percent.match(l.name or "") and int(percent.match(l.name).group(1)) >= 40], 60,
            "a percentage in the status line")[0]
        self.assertTrue(0 < int(percent.match(status.name).group(1)) < 100, status.name)
        self.assertTrue(any(n.endswith(".part") for n in self.download_names()), self.download_names())
        # Closing is refused while the download runs.
        self.assertFalse(program.find("push button", "Close", root=dialog).getState().contains(
            self.session.pyatspi.STATE_ENABLED))
        self.session.key("Escape")
        self.feedback(program, dialog, "Please wait for the update download to finish.")
        self.assertTrue(dialog.getState().contains(self.session.pyatspi.STATE_SHOWING))
        program.press(program.find("push button", "Cancel download", root=dialog), "Return")
        feedback = self.feedback(program, dialog, "The update download was cancelled.")
        # The feedback line takes the focus, so the screen reader reads it.
        program.wait_for(lambda: feedback.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on the feedback line")
        self.assertEqual(self.download_names(), [])
        self.assertTrue(program.find("dialog", "Update Available").getState().contains(
            self.session.pyatspi.STATE_SHOWING))
        self.assertTrue(download.getState().contains(self.session.pyatspi.STATE_ENABLED))

    def test_a_release_without_digest_offers_the_release_page_and_downloads_nothing(self):
        self.server.publish("99.0.0", "Notes", digest=False)
        program = self.start_program(self.server.url("/repos/releases"))
        self.check_for_updates(program)
        dialog = program.find("dialog", "Update Available", timeout=30)
        program.press(program.find("push button", "Download and Install", root=dialog), "Return")
        self.feedback(program, dialog, "This update cannot be verified because no SHA-256 digest was published "
                      "for the installer. Open the release page to download it yourself.")
        page = program.find("push button", "Open Release Page", root=dialog)
        program.wait_for(lambda: page.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on Open Release Page")
        self.assertEqual(self.server.asset_requests, 0)
        self.assertEqual(self.download_names(), [])

    def test_a_verified_download_here_says_the_installer_is_for_windows_and_keeps_no_file(self):
        program, dialog = self.open_update_dialog()
        program.press(program.find("push button", "Download and Install", root=dialog), "Return")
        self.feedback(program, dialog, "This update's installer runs on Windows only. Open the release page to "
                      "get the update for this system.", timeout=60)
        self.assertEqual(self.server.asset_requests, 1)
        self.assertEqual(self.download_names(), [])
        page = program.find("push button", "Open Release Page", root=dialog)
        program.wait_for(lambda: page.getState().contains(self.session.pyatspi.STATE_FOCUSED),
                         message="focus on Open Release Page")

    def test_the_automatic_check_only_logs_and_only_when_the_settings_ask(self):
        self.server.publish(running_version(), "Nothing new")
        program = self.start_program(self.server.url("/repos/releases"), at_startup=True)
        program.wait_for(lambda: "Vérification automatique des mises à jour : aucune version plus récente."
                         in program.log_messages(), 30, "the automatic check's log line")
        self.assertEqual(self.server.list_requests, 1)
        self.assertEqual(program.find_all("alert"), [])
        self.assertEqual(program.status_text(), "No files loaded.")

        quiet = self.start_program(self.server.url("/repos/releases"))
        self.check_for_updates(quiet)
        quiet.answer(quiet.alert("You are up to date."), "OK")
        # The Help menu's check was the only one this second start made.
        self.assertEqual(self.server.list_requests, 2)

    def test_the_next_start_deletes_the_handed_over_installer_and_any_partial_download(self):
        root = os.path.join(self.local_data, "Tovrelle")
        os.makedirs(self.downloads)
        installer = os.path.join(self.downloads, "Tovrelle-Setup.exe")
        partial = os.path.join(self.downloads, "Tovrelle-Setup.exe.part")
        kept = os.path.join(self.downloads, "notes.txt")
        for path in (installer, partial, kept):
            with open(path, "wb") as f:
                f.write(ASSET[:CHUNK])
        state = os.path.join(root, "updater-state.json")
        with open(state, "w", encoding="utf-8") as f:
            json.dump({"downloaded_installer_path": installer, "downloaded_version": "99.0.0",
                       "cleanup_pending": True}, f)
        program = self.start_program(self.server.url("/repos/releases"))
        # The clean-up runs before the window exists: by now it is done.
        self.assertEqual(self.download_names(), ["notes.txt"])
        self.assertFalse(os.path.exists(state))
        program.wait_for(lambda: "Nettoyage des mises à jour : 2 fichier(s) supprimé(s)." in program.log_messages(),
                         10, "the clean-up's log line")

    def test_no_server_shows_the_connection_error(self):
        program = self.start_program("http://127.0.0.1:%d/repos/releases" % free_closed_port())
        self.check_for_updates(program)
        box = program.alert("Unable to contact GitHub to check for updates.")
        program.wait_status("Unable to check for updates.")
        program.answer(box, "OK")


if __name__ == "__main__":
    main()
