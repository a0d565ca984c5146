"""Announcements from the backend at start-up, against a backend on 127.0.0.1
that the test starts: the installation id made and saved before the check,
"once" and "every" announcements with their acknowledgements, the link
button (http and https only) with its click reports, and a failing backend
that shows nothing and lets the start-up update check run."""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from test_support import SupportFlows  # noqa: E402
from test_updates import ReleasesServer, running_version  # noqa: E402

CHECK, ACK, CLICK = "/api/announce/check", "/api/announce/ack", "/api/announce/click"
JSON_TYPE = "application/json; charset=utf-8"


def body_text(*pairs):
    """A request body as the program must write it: one line, ", " and ": "."""
    return json.dumps(dict(pairs), ensure_ascii=False)


class AnnouncementsTest(backend.WithBackend, SupportFlows, E2ETestCase):

    def setUp(self):
        super().setUp()
        self.server.answer(ACK, body={"ok": True})
        self.server.answer(CLICK, body={"ok": True})

    def announce(self, record):
        self.server.answer(CHECK, body={"announcement": record})

    def start_in(self, appdata, extra_env=None):
        tmpdir = tempfile.mkdtemp(prefix="tmp-", dir=self.session.tmp)
        env = {"TMPDIR": tmpdir}
        env.update(extra_env or {})
        program = self.start(appdata=appdata, binary=self.binary, extra_env=env)
        program.tmpdir = tmpdir
        return program

    def appdata_with(self, config):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(config, f)
        return appdata

    @staticmethod
    def config_of(appdata):
        with open(os.path.join(appdata, "Tovrelle", "config.json"), encoding="utf-8") as f:
            return json.load(f)

    def assert_request(self, request, text):
        self.assertEqual(request.method, "POST")
        self.assertEqual(request.text(), text)
        self.assertEqual(request.headers.get("content-type"), JSON_TYPE)
        self.assertEqual(request.headers.get("authorization"), "Bearer " + self.secret)

    def assert_nothing_shown(self, program):
        self.assertEqual(program.find_all("alert"), [])
        self.assertEqual([d.name for d in program.find_all("dialog")], [])

    def test_a_once_announcement_shows_at_the_first_start_only_with_the_new_install_id(self):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        config_file = os.path.join(appdata, "Tovrelle", "config.json")
        saved_at_check = []

        def snapshot(request):
            if request.path == CHECK:
                try:
                    with open(config_file, encoding="utf-8") as f:
                        saved_at_check.append(json.load(f).get("install_id"))
                except (OSError, ValueError):
                    saved_at_check.append(None)
        self.server.on_request = snapshot
        self.announce({"id": "maint-1", "title": "Maintenance", "body": "The service pauses on Sunday.",
                       "mode": "once", "style": "warning"})

        program = self.start_in(appdata)
        box = program.alert("The service pauses on Sunday.", timeout=60)
        self.assertEqual(box.name, "Maintenance")
        check, = self.server.received(CHECK)
        install_id = json.loads(check.text())["install_id"]
        self.assertRegex(install_id, r"^[0-9a-f]{32}$")
        lang = json.loads(check.text())["lang"]
        self.assertRegex(lang, r"^[a-z]{2}$")
        self.assert_request(check, body_text(("app", "tovrelle"), ("install_id", install_id), ("lang", lang)))
        # Made and saved before the request left.
        self.assertEqual(saved_at_check, [install_id])
        self.assertEqual(self.config_of(appdata)["install_id"], install_id)
        self.assertEqual(self.server.received(ACK), [], "acknowledged before the user closed it")
        program.answer(box, "OK")
        ack, = self.server.wait_requests(ACK, 1)
        self.assert_request(ack, body_text(("app", "tovrelle"), ("install_id", install_id), ("id", "maint-1")))
        program.wait_for(lambda: self.config_of(appdata).get("seen_announcements") == ["maint-1"], 20,
                         "the id kept as seen")
        self.assert_secret_kept(program, self.secret)

        # The next start asks again with the same id and shows nothing.
        again = self.start_in(appdata)
        self.server.wait_requests(CHECK, 2, timeout=60)
        again.find("push button", "Add files", timeout=30)
        # The start-up update check runs only once the answer was dealt with,
        # after any box it brought.
        again.wait_for(lambda: any(m.startswith("Vérification automatique des mises à jour")
                                   for m in again.log_messages()), 60, "the start-up update check's log line")
        self.assert_nothing_shown(again)
        self.assertEqual(json.loads(self.server.received(CHECK)[1].text())["install_id"], install_id)
        self.assertEqual(len(self.server.received(ACK)), 1)
        self.assertEqual(self.config_of(appdata)["seen_announcements"], ["maint-1"])
        self.assertEqual(self.config_of(appdata)["install_id"], install_id)

    def test_an_every_announcement_shows_and_is_acknowledged_at_each_start(self):
        self.announce({"id": "tip-7", "body": "Tip: Ctrl+O adds files.", "mode": "every", "style": "info"})
        appdata = self.appdata_with({"ui_language": "en", "check_updates_on_startup": False})
        for start in (1, 2):
            with self.subTest(start=start):
                program = self.start_in(appdata)
                box = program.alert("Tip: Ctrl+O adds files.", timeout=60)
                # No title: the program's name stands in.
                self.assertEqual(box.name, "Tovrelle")
                program.answer(box, "OK")
                acks = self.server.wait_requests(ACK, start)
                install_id = self.config_of(appdata)["install_id"]
                self.assert_request(acks[-1], body_text(("app", "tovrelle"), ("install_id", install_id),
                                                        ("id", "tip-7")))
                self.assertEqual(json.loads(self.server.received(CHECK)[-1].text())["lang"], "en")
                program.close()
        self.assertNotIn("tip-7", self.config_of(appdata).get("seen_announcements") or [])
        self.assertEqual(len(self.server.received(CHECK)), 2)

    def test_a_damaged_configuration_is_kept_aside_when_the_install_id_is_first_saved(self):
        self.announce(None)
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        folder = os.path.join(appdata, "Tovrelle")
        os.makedirs(folder)
        damaged = b'{"mp3": {"audio_bitrate": "320k",'
        with open(os.path.join(folder, "config.json"), "wb") as f:
            f.write(damaged)
        program = self.start_in(appdata)
        check, = self.server.wait_requests(CHECK, 1, timeout=60)
        install_id = json.loads(check.text())["install_id"]
        self.assertEqual(self.config_of(appdata)["install_id"], install_id)
        aside = [name for name in os.listdir(folder) if name.startswith("config") and name != "config.json"]
        self.assertEqual(len(aside), 1, aside)
        self.assertRegex(aside[0], r"^config\.damaged-\d{4}-\d{2}-\d{2}\.json$")
        with open(os.path.join(folder, aside[0]), "rb") as f:
            self.assertEqual(f.read(), damaged)
        program.close()

    def test_the_link_button_reports_each_press_and_opens_only_web_addresses(self):
        path, opened = backend.recording_opener(tempfile.mkdtemp(prefix="opener-", dir=self.session.tmp))
        self.announce({"id": "guide-2", "title": "New guide", "body": "Read the new guide online.",
                       "mode": "every", "link": {"url": "https://example.org/guide", "label": "Read the guide"}})
        appdata = self.appdata_with({"ui_language": "en", "check_updates_on_startup": False})
        program = self.start_in(appdata, {"PATH": path})
        dialog = program.find("dialog", "New guide", timeout=60)
        text = program.find("text", "New guide", root=dialog)
        self.assertEqual(program.text_of(text), "Read the new guide online.")
        self.assertFalse(text.getState().contains(self.session.pyatspi.STATE_EDITABLE))
        self.wait_focus(program, text, "focus in the announcement's text")
        link = program.find("push button", "Read the guide", root=dialog)
        program.find("push button", "Close", root=dialog)
        install_id = self.config_of(appdata)["install_id"]
        for press in (1, 2):
            program.press(link, "space")
            clicks = self.server.wait_requests(CLICK, press)
            program.wait_for(lambda: len(backend.read_lines(opened)) == press, 20, "the link opened %d time(s)"
                             % press)
        for click in clicks:
            self.assert_request(click, body_text(("app", "tovrelle"), ("install_id", install_id),
                                                 ("id", "guide-2")))
        self.assertEqual(backend.read_lines(opened), ["https://example.org/guide"] * 2)
        # The dialog stays open after the link; Close ends it, and only then is it acknowledged.
        self.assertTrue(dialog.getState().contains(self.session.pyatspi.STATE_SHOWING))
        self.assertEqual(self.server.received(ACK), [])
        program.press(program.find("push button", "Close", root=dialog), "Return")
        program.wait_for(lambda: not program.find_all("dialog"), 20, "the dialog closed")
        self.server.wait_requests(ACK, 1)
        program.close()

        # A link that is not a web address: the press is reported, nothing is opened.
        self.announce({"id": "odd-3", "title": "Odd link", "body": "Look here.", "mode": "every",
                       "link": {"url": "file:///etc/passwd"}})
        program = self.start_in(appdata, {"PATH": path})
        dialog = program.find("dialog", "Odd link", timeout=60)
        program.press(program.find("push button", "Open link", root=dialog), "space")
        self.server.wait_requests(CLICK, 3)
        program.wait_for(lambda: "Lien d'annonce non ouvert : ce n'est pas une adresse web." in program.log_messages(),
                         20, "the refusal in the log")
        self.assertEqual(backend.read_lines(opened), ["https://example.org/guide"] * 2)
        self.assertTrue(dialog.getState().contains(self.session.pyatspi.STATE_SHOWING))
        program.press(program.find("push button", "Close", root=dialog), "Return")
        program.wait_for(lambda: not program.find_all("dialog"), 20, "the dialog closed")

    def test_a_failing_backend_shows_nothing_and_the_start_up_update_check_still_runs(self):
        releases = ReleasesServer()
        self.addCleanup(releases.stop)
        releases.publish(running_version(), "Nothing new")
        answers = (("an error status", 500, {"error_code": "server_error"}),
                   ("text that is not JSON", 200, "<html>maintenance</html>"),
                   ("JSON that is not an object", 200, [{"announcement": {"body": "no"}}]))
        for case, status, body in answers:
            with self.subTest(answer=case):
                self.server.answer(CHECK, status, body)
                checks = len(self.server.received(CHECK))
                lookups = releases.list_requests
                appdata = self.appdata_with({"ui_language": "en", "check_updates_on_startup": True,
                                             "update_api_url": releases.url("/repos/releases")})
                program = self.start_in(appdata)
                self.server.wait_requests(CHECK, checks + 1, timeout=60)
                program.wait_for(lambda: releases.list_requests == lookups + 1, 60, "the start-up update check")
                program.wait_for(lambda: "Vérification automatique des mises à jour : aucune version plus "
                                 "récente." in program.log_messages(), 30, "the automatic check's log line")
                self.assert_nothing_shown(program)
                self.assertEqual(self.server.received(ACK), [])
                program.close()


if __name__ == "__main__":
    main()
