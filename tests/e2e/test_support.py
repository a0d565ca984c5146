"""Help > Contact Support as a screen-reader user meets it (real keys, read
through AT-SPI), against a backend on 127.0.0.1 that the test starts: the
named controls, the validation and focus rules, the remembered address, a
refused report with the fallback panel and its copy buttons, a sent report,
a program without a backend, and the update gate that comes first."""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend  # noqa: E402
from harness import E2ETestCase, main, program_path  # noqa: E402
from test_updates import ReleasesServer, running_version  # noqa: E402

DIALOG = "Contact Support"
REPORT_PATH = "/api/feedback/report"

# role, accessible name, description (the tooltip; None: none asked for)
EMAIL = ("text", "Your email (required)", "Enter the email address that support should reply to.")
ISSUE = ("combo box", "Issue type", "Choose the type of issue you want to report.")
DESCRIPTION = ("text", "Describe your issue", "Describe the issue you want to report to support.")
DETAILS = ("push button", "Show technical details", None)
SEND = ("push button", "Send report", "Send the support report directly to support.")
CANCEL = ("push button", "Cancel", None)
TECHNICAL = ("text", "Technical information", "Technical information that will be included in the report.")
CONTACT = ("text", "Contact address", None)
SUBJECT = ("text", "Subject", None)
PREVIEW = ("text", "Report preview", "Full report text that can be copied manually if needed.")
COPY_ADDRESS = ("push button", "Copy address", None)
COPY_SUBJECT = ("push button", "Copy subject", None)
COPY_REPORT = ("push button", "Copy report", None)

FALLBACK_TEXT = ("The report could not be sent automatically. You can copy the details below and send them "
                 "manually.")
FRENCH_KEYS = ["Type de demande", "Version de l'application", "Mode d'exécution", "Système d'exploitation",
               "Langue", "Onglet courant", "Format de sortie sélectionné", "Fichiers audio chargés",
               "Fichiers vidéo chargés", "Vérification auto des mises à jour", "Politique de sortie existante",
               "Conversions simultanées max", "Threads FFmpeg"]


def support_email():
    """The support address the program was built with."""
    cache = os.path.join(os.path.dirname(os.path.abspath(os.environ["TOVRELLE_BINARY"])), "CMakeCache.txt")
    with open(cache, encoding="utf-8") as f:
        return re.search(r"^TOVRELLE_SUPPORT_EMAIL:STRING=(.*)$", f.read(), re.M).group(1)


def read_config(program):
    with open(os.path.join(program.config_dir, "config.json"), encoding="utf-8") as f:
        return json.load(f)


def ordered_keys(text):
    return json.loads(text, object_pairs_hook=lambda pairs: [k for k, _v in pairs])


class SupportFlows:
    """What the support tests share with the other modules of the feature."""

    def make_program(self, config, binary=None, extra_env=None):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(config, f)
        # A temporary folder of its own, so the test can look at what it left there.
        tmpdir = tempfile.mkdtemp(prefix="tmp-", dir=self.session.tmp)
        env = {"TMPDIR": tmpdir}
        env.update(extra_env or {})
        program = self.start(appdata=appdata, binary=binary, extra_env=env)
        program.tmpdir = tmpdir
        return program

    @staticmethod
    def quiet_config(**extra):
        """No start-up update check, and a releases address where nothing
        listens, so the gate's lookup fails and lets reports through."""
        config = {"ui_language": "en", "check_updates_on_startup": False,
                  "update_api_url": "http://127.0.0.1:%d/repos/releases" % backend.closed_port()}
        config.update(extra)
        return config

    def wait_ready(self, program, focused=False):
        program.find("frame", "Tovrelle", timeout=30)
        add = program.find("push button", "Add files", timeout=30)
        if focused:  # where a window manager hands out the focus
            program.wait_for(lambda: add.getState().contains(self.session.pyatspi.STATE_FOCUSED), 30,
                             "focus on Add files")

    def choose_contact_support(self, program):
        """Help > Contact Support by keys: Alt+H, then the item's mnemonic."""
        self.session.key("alt+h")
        program.find("menu item", "Contact Support...", timeout=10)
        self.session.key("s")

    def open_contact_support(self, program):
        self.choose_contact_support(program)
        dialog = program.find("dialog", DIALOG, timeout=30)
        # The gate's lookup failed and let the dialog through.
        self.assertEqual(program.status_text(), "Ready. Add files to begin.")
        return dialog

    def control(self, program, dialog, entry, timeout=10):
        role, name, _description = entry
        return program.find(role, name, root=dialog, timeout=timeout)

    def shown(self, program, dialog, role, name):
        return program._search(dialog, role, name, True) is not None

    def is_focused(self, accessible):
        return accessible.getState().contains(self.session.pyatspi.STATE_FOCUSED)

    def wait_focus(self, program, accessible, message):
        program.wait_for(lambda: self.is_focused(accessible), 10, message)

    def feedback(self, program, dialog, text, timeout=30):
        return program.wait_for(lambda: self.wrapped_text(program, dialog, text), timeout, "feedback %r" % text)

    def wrapped_text(self, program, dialog, text):
        """The shown accessible whose name is `text`, however its lines were wrapped."""
        def same(name):
            return " ".join((name or "").split()) == " ".join(text.split())
        showing = self.session.pyatspi.STATE_SHOWING
        for node in program.find_all(root=dialog):
            try:
                if same(node.name) and node.getState().contains(showing):
                    return node
            except Exception:
                continue
        return None

    def fallback_shown(self, program, dialog):
        return self.wrapped_text(program, dialog, FALLBACK_TEXT) is not None

    def clipboard(self):
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.session.env,
                              capture_output=True, timeout=10).stdout.decode("utf-8")

    def assert_secret_kept(self, program, secret, extra_roots=()):
        """The secret is in no file the program could have written and in none of its output."""
        program.close()
        roots = [program.appdata, program.tmpdir, self.session.env["HOME"], *extra_roots]
        self.assertEqual(backend.files_holding(secret, roots), [])
        output = "\n".join(program.stdout_lines + program.stderr_lines)
        self.assertTrue(output, "the program wrote no log at all")
        self.assertNotIn(secret, output)


class SupportTest(backend.WithBackend, SupportFlows, E2ETestCase):

    def report_of(self, request):
        """Checks the request's form and returns its report object and text."""
        self.assertEqual(request.method, "POST")
        self.assertEqual(request.headers.get("authorization"), "Bearer " + self.secret)
        self.assertEqual(request.headers.get("accept"), "application/json")
        self.assertEqual(request.headers.get("user-agent"), "Tovrelle/" + running_version())
        self.assertRegex(backend.boundary_of(request.headers.get("content-type")), r"^[0-9a-f]{32}$")
        parts = backend.parse_multipart(request.body, request.headers["content-type"])
        self.assertEqual(parts[0].headers, ['Content-Disposition: form-data; name="report"'])
        text = parts[0].content.decode("utf-8")
        report = json.loads(text)
        # One line, ", " and ": " between elements, non-ASCII unescaped.
        self.assertEqual(text, json.dumps(report, ensure_ascii=False))
        return report, text, parts

    def test_the_form_validates_by_keys_refuses_into_the_fallback_panel_and_then_sends(self):
        program = self.make_program(self.quiet_config(), binary=self.binary)
        self.wait_ready(program)
        dialog = self.open_contact_support(program)

        # Every control is named, with its tooltip as description.
        for entry in (EMAIL, ISSUE, DESCRIPTION, DETAILS, SEND, CANCEL):
            with self.subTest(control=entry[1]):
                node = self.control(program, dialog, entry)
                if entry[2] is not None:
                    self.assertEqual(node.description, entry[2])
        for text in ("Describe your issue below. The report will be sent directly to support.",):
            program.find("label", text, root=dialog)
        issue = self.control(program, dialog, ISSUE)
        self.assertEqual(issue.name, "Issue type")
        # The technical details and the fallback panel start hidden.
        for role, name, _d in (TECHNICAL, PREVIEW, COPY_ADDRESS, COPY_SUBJECT, COPY_REPORT):
            self.assertFalse(self.shown(program, dialog, role, name), name)
        self.assertFalse(self.fallback_shown(program, dialog))
        email = self.control(program, dialog, EMAIL)
        self.wait_focus(program, email, "focus in the address at opening")
        self.assertEqual(program.text_of(email), "")

        # An invalid address: the error, the focus back in the address with its text selected.
        self.session.type_text("not-an-address")
        send = self.control(program, dialog, SEND)
        program.press(send, "Return")
        self.feedback(program, dialog, "Please enter a valid email address.")
        self.wait_focus(program, email, "focus back in the address")
        text = email.queryText()
        self.assertEqual(text.getNSelections(), 1)
        self.assertEqual(tuple(text.getSelection(0)), (0, len("not-an-address")))
        self.assertEqual(self.server.received(REPORT_PATH), [])
        self.assertEqual(read_config(program).get("support_user_email", ""), "")

        # Typing over the selection: a valid address is saved at once, and the error goes.
        self.session.type_text("user@example.org")
        program.wait_for(lambda: read_config(program).get("support_user_email") == "user@example.org", 20,
                         "the address saved in config.json")
        program.wait_for(lambda: not self.wrapped_text(program, dialog, "Please enter a valid email address."),
                         10, "the feedback line hidden after a change")

        # An empty description: the error and the focus in the description.
        program.press(send, "Return")
        self.feedback(program, dialog, "Please describe your issue before sending the report.")
        description = self.control(program, dialog, DESCRIPTION)
        self.wait_focus(program, description, "focus in the description")
        self.assertEqual(self.server.received(REPORT_PATH), [])
        self.session.type_text("The MP3 export stops at 10 percent.")
        program.wait_for(lambda: program.text_of(description) == "The MP3 export stops at 10 percent.", 10,
                         "the description typed")

        # The technical details show and hide by their button.
        details = self.control(program, dialog, DETAILS)
        program.press(details, "space")
        hide = program.find("push button", "Hide technical details", root=dialog)
        technical = self.control(program, dialog, TECHNICAL)
        self.assertEqual(technical.description, TECHNICAL[2])
        lines = program.text_of(technical).split("\n")
        self.assertEqual(len(lines), 12, lines)
        self.assertEqual(lines[0], "App version: " + running_version())
        self.assertEqual(lines[4], "Current tab: Audio")
        self.assertEqual(lines[8], "Automatic update checks: No")
        self.assertEqual(lines[9], "Existing output policy: Rename automatically")
        self.assertEqual(lines[11], "FFmpeg threads: Automatic")
        self.assertFalse(technical.getState().contains(self.session.pyatspi.STATE_EDITABLE))
        program.press(hide, "space")
        program.find("push button", "Show technical details", root=dialog)
        program.wait_for(lambda: not self.shown(program, dialog, "text", "Technical information"), 10,
                         "the technical panel hidden")

        # The backend refuses: the fallback panel, and the report as sent.
        self.server.answer(REPORT_PATH, 500, {"error_code": "server_error"})
        program.press(send, "Return")
        self.feedback(program, dialog, "Unable to send the support report right now.")
        program.wait_for(lambda: self.fallback_shown(program, dialog), 10, "the fallback panel")
        request, = self.server.received(REPORT_PATH)
        report, text, parts = self.report_of(request)
        self.assertEqual(len(parts), 1, "no debug log goes with a contact request")
        self.assertEqual(ordered_keys(text), ["app", "email", "summary", "subject_hint", "sections"])
        self.assertEqual(report["app"], "tovrelle")
        self.assertEqual(report["email"], "user@example.org")
        self.assertEqual(report["summary"], "The MP3 export stops at 10 percent.")
        self.assertEqual(report["subject_hint"], "Problème de conversion \u2014 v" + running_version())
        self.assertEqual(list(report["sections"]), ["Informations techniques"])
        self.assertIn('"Informations techniques": {"Type de demande": "Problème de conversion", ', text)
        french = report["sections"]["Informations techniques"]
        self.assertEqual(list(french), FRENCH_KEYS)
        self.assertTrue(all(isinstance(v, str) for v in french.values()), french)
        self.assertEqual(french["Version de l'application"], running_version())
        self.assertEqual(french["Langue"], "en")
        self.assertEqual(french["Onglet courant"], "audio")
        self.assertEqual(french["Fichiers audio chargés"], "0")
        self.assertEqual(french["Fichiers vidéo chargés"], "0")
        self.assertEqual(french["Vérification auto des mises à jour"], "non")
        self.assertEqual(french["Politique de sortie existante"], "renommer automatiquement")
        self.assertEqual(french["Conversions simultanées max"], "2")
        self.assertEqual(french["Threads FFmpeg"], "automatique")
        self.assertIn(french["Mode d'exécution"], ("packagé", "source"))
        self.assertTrue(french["Système d'exploitation"].startswith(os.uname().sysname), french)

        # The fallback panel: read-only fields, each copyable.
        subject = "Tovrelle - Conversion problem - v" + running_version()
        expected = {CONTACT: support_email(), SUBJECT: subject}
        for entry, value in expected.items():
            field = self.control(program, dialog, entry)
            self.assertEqual(program.text_of(field), value)
            self.assertFalse(field.getState().contains(self.session.pyatspi.STATE_EDITABLE), entry[1])
        preview = self.control(program, dialog, PREVIEW)
        self.assertEqual(preview.description, PREVIEW[2])
        self.assertFalse(preview.getState().contains(self.session.pyatspi.STATE_EDITABLE))
        report_text = program.text_of(preview)
        self.assertTrue(report_text.startswith(
            "Issue type: Conversion problem\nUser email: user@example.org\n\nYour message:\n"
            "The MP3 export stops at 10 percent.\n\nTechnical information:\nApp version: " + running_version()),
            report_text)
        self.assertEqual(report_text.split("Technical information:\n", 1)[1], "\n".join(lines))
        for entry, said, value in ((COPY_ADDRESS, "Support email address copied to clipboard.", support_email()),
                                  (COPY_SUBJECT, "Support subject copied to clipboard.", subject),
                                  (COPY_REPORT, "Support report copied to clipboard.", report_text)):
            with self.subTest(button=entry[1]):
                program.press(self.control(program, dialog, entry), "space")
                self.feedback(program, dialog, said)
                program.wait_for(lambda: self.clipboard() == value, 10, "the clipboard holding %r" % value)

        # Sent again to a backend that accepts: the confirmation, then the dialog closes by itself.
        self.server.answer(REPORT_PATH, 200, {"ok": True})
        program.press(send, "Return")
        self.feedback(program, dialog, "Your report has been sent successfully.")
        program.wait_for(lambda: not program.find_all("dialog"), 20, "the dialog closed after the send")
        first, second = self.server.received(REPORT_PATH)
        again, _text, _parts = self.report_of(second)
        self.assertEqual((again["email"], again["summary"]), ("user@example.org", "The MP3 export stops at 10 percent."))
        self.assertNotEqual(backend.boundary_of(first.headers["content-type"]),
                            backend.boundary_of(second.headers["content-type"]))

        # Reopened: the address is there; an invalid one typed after it is not remembered.
        dialog = self.open_contact_support(program)
        email = self.control(program, dialog, EMAIL)
        self.assertEqual(program.text_of(email), "user@example.org")
        program.press(email, "End")
        self.session.type_text("@x")
        # The address is kept, and saved, in the step that takes the change:
        # once the field reads the change, a save would be on disk.
        program.wait_for(lambda: program.text_of(email) == "user@example.org@x", 10, "the address changed")
        self.assertEqual(read_config(program)["support_user_email"], "user@example.org")
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), 20, "Escape closed the dialog")
        self.assertEqual(len(self.server.received(REPORT_PATH)), 2)

        # The secret went in the header, and nowhere else.
        self.assert_secret_kept(program, self.secret)

    def test_without_a_backend_the_fallback_panel_shows_at_once_and_nothing_is_sent(self):
        plain = program_path()
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(plain), backend.BACKEND_FILENAME)))
        program = self.make_program(self.quiet_config(support_user_email="user@example.org"), binary=plain)
        self.wait_ready(program)
        dialog = self.open_contact_support(program)
        program.wait_for(lambda: self.fallback_shown(program, dialog), 10, "the fallback panel")
        for entry in (CONTACT, SUBJECT, PREVIEW, COPY_ADDRESS, COPY_SUBJECT, COPY_REPORT):
            self.control(program, dialog, entry)
        self.assertEqual(program.text_of(self.control(program, dialog, CONTACT)), support_email())
        self.assertEqual(program.text_of(self.control(program, dialog, EMAIL)), "user@example.org")
        program.press(self.control(program, dialog, DESCRIPTION), "ctrl+a")
        self.session.type_text("Nothing converts.")
        program.press(self.control(program, dialog, SEND), "Return")
        self.feedback(program, dialog, "Unable to send the support report right now.")
        program.wait_for(lambda: self.fallback_shown(program, dialog), 10, "the fallback panel")
        self.assertEqual(self.server.requests, [])
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), 20, "Escape closed the dialog")

    def test_a_newer_release_asks_to_update_first_and_neither_answer_opens_the_form(self):
        releases = ReleasesServer()
        self.addCleanup(releases.stop)
        releases.publish("99.0.0", "Notes")
        program = self.make_program(self.quiet_config(update_api_url=releases.url("/repos/releases")),
                                    binary=self.binary)
        self.wait_ready(program)
        self.choose_contact_support(program)
        box = program.alert("A new version (99.0.0) is available. Your problem may already be fixed in it, "
                            "so please update before sending a report.")
        self.assertEqual(box.name, "Update required")
        program.find("push button", "Update now", root=box)
        program.answer(box, "Cancel")
        program.wait_status("Please update before reporting a problem.")
        self.assertEqual(releases.list_requests, 1)
        # Asked for again by keys: its question comes after anything the
        # first answer could have opened.
        self.assert_only_the_update_question(program, releases, 2)

        # "Update now" opens the update dialog instead, and the form still does not open.
        program.answer(program.alert("A new version (99.0.0) is available."), "Update now")
        program.find("dialog", "Update Available", timeout=30)
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), 20, "the update dialog closed")
        self.assert_only_the_update_question(program, releases, 3)
        program.answer(program.alert("A new version (99.0.0) is available."), "Cancel")
        program.wait_status("Please update before reporting a problem.")
        self.assertEqual(self.server.received(REPORT_PATH), [])

    def assert_only_the_update_question(self, program, releases, lookups):
        self.choose_contact_support(program)
        program.alert("A new version (99.0.0) is available.")
        self.assertEqual([d.name for d in program.find_all("dialog")], [])
        self.assertEqual(len(program.find_all("alert")), 1)
        self.assertEqual(releases.list_requests, lookups)


if __name__ == "__main__":
    main()
