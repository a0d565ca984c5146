"""How the main window hands problem reports on: Contact Support during a
conversion opens at once without looking for a release (the run is what
matters), and the address given in the error-report window, which that
window does not save itself, reaches config.json when the program closes."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend  # noqa: E402
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from held_converter import HeldConverter  # noqa: E402
from test_support import SupportFlows, read_config  # noqa: E402
from test_updates import ReleasesServer  # noqa: E402

REPORT_PATH = "/api/feedback/report"


class ReportWiringTest(backend.WithBackend, SupportFlows, E2ETestCase):

    def exit_by_menu(self, program):
        self.session.key("alt+f")
        program.find("menu item", "Exit", timeout=10)
        self.session.key("x")
        program.wait_exit(30)

    def test_contact_support_during_a_run_opens_at_once_without_a_release_lookup(self):
        releases = ReleasesServer()
        self.addCleanup(releases.stop)
        # A newer release would hold the report back, were it looked up.
        releases.publish("99.0.0", "Notes")
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        long_tone = media.tone(os.path.join(folder, "long.wav"), 900)
        held = HeldConverter(self.session.tmp)
        program, table = self.start_listing([long_tone], extra_env=held.env,
                                            update_api_url=releases.url("/repos/releases"))
        self.session.key("alt+s")
        program.wait_for(lambda: any(r[2].startswith("Converting") for r in program.table_rows(table)), 60,
                         "the job running")
        self.choose_contact_support(program)
        program.find("dialog", "Contact Support", timeout=30)
        self.assertEqual(releases.list_requests, 0)
        self.assertEqual(program.find_all("alert"), [])
        self.session.key("Escape")
        program.wait_for(lambda: not program._search(program.application(), "dialog", "Contact Support", True),
                         20, "Escape closed the dialog")
        self.assertTrue(any(r[2].startswith("Converting") for r in program.table_rows(table)))
        held.wait_held(1)
        program.press(program.find("push button", "Stop conversion"), "Return")
        program.answer(program.alert("A partially generated file was found"), "Yes")
        program.wait_status("Batch stopped by user.")
        self.assertEqual(releases.list_requests, 0)

    def test_the_address_given_for_an_error_report_is_saved_when_the_program_closes(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        broken = media.broken(os.path.join(folder, "broken.wav"))
        self.server.answer(REPORT_PATH, 200, {"ok": True})
        program, _table = self.start_listing([broken])
        self.session.key("alt+s")
        program.answer(program.alert("Batch completed."), "OK")
        dialog = program.wait_for(lambda: program._search(program.application(), None, "Conversion Error", True),
                                  30, "the error-report window")
        email = program.find("text", "Your email (required)", root=dialog)
        self.wait_focus(program, email, "focus in the address")
        self.session.type_text("user@example.org")
        program.press(program.find("push button", "Yes, send report", root=dialog), "Return")
        self.server.wait_requests(REPORT_PATH, 1, timeout=60)
        program.wait_for(lambda: not program._search(program.application(), None, "Conversion Error", True), 30,
                         "the window gone after the send")
        # The window keeps the address in its settings; the file has it only
        # once the program saves, here when it closes.
        self.assertEqual(read_config(program).get("support_user_email", ""), "")
        self.exit_by_menu(program)
        self.assertEqual(read_config(program)["support_user_email"], "user@example.org")
        self.assert_secret_kept(program, self.secret, extra_roots=[folder])


if __name__ == "__main__":
    main()
