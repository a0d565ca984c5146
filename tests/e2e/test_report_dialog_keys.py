"""The report dialogs by keys alone: Tab reaches every input and button of
the contact form in order and never stops on a group frame, Enter writes a
line in the description while Ctrl+Enter sends, Escape is refused while a
report is on its way, and the error-report window starts in the comment when
an address was remembered."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend  # noqa: E402
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from test_support import SupportFlows  # noqa: E402

REPORT_PATH = "/api/feedback/report"
WAIT_TEXT = "Please wait for the report to finish sending."


class ReportDialogKeysTest(backend.WithBackend, SupportFlows, E2ETestCase):

    def focused_name(self, program):
        node = program.focused()
        return (node.getRoleName(), node.name) if node else None

    def tab_through(self, program, key, count):
        seen = []
        for _ in range(count):
            before = self.focused_name(program)
            self.session.key(key)
            program.wait_for(lambda: self.focused_name(program) != before, 10, "the focus moving on %s" % key)
            seen.append(self.focused_name(program))
        return seen

    def test_tab_order_enter_in_the_description_and_escape_refused_while_sending(self):
        program = self.make_program(self.quiet_config(support_user_email="user@example.org"), binary=self.binary)
        self.wait_ready(program)
        dialog = self.open_contact_support(program)
        email = program.find("text", "Your email (required)", root=dialog)
        self.wait_focus(program, email, "focus in the address at opening")

        # The group frames are never Tab stops.
        for name in ("Describe your issue", "Technical information", "Support details", "Report preview"):
            for frame in [n for n in program.find_all("panel", root=dialog) if n.name == name]:
                self.assertFalse(frame.getState().contains(self.session.pyatspi.STATE_FOCUSABLE), name)

        # Tab from the address: the drop-down (which GTK reports through its
        # button, unnamed), the description, the details button, Send, Cancel,
        # and round to the address. The description lets Tab go on.
        seen = self.tab_through(program, "Tab", 6)
        self.assertEqual([seen[i] for i in (1, 2, 3, 4, 5)],
                         [("text", "Describe your issue"), ("push button", "Show technical details"),
                          ("push button", "Send report"), ("push button", "Cancel"),
                          ("text", "Your email (required)")], seen)
        # With the details shown, their box comes after the button, both ways.
        program.press(program.find("push button", "Show technical details", root=dialog), "space")
        hide = program.find("push button", "Hide technical details", root=dialog)
        self.wait_focus(program, hide, "focus kept on the details button")
        self.assertEqual(self.tab_through(program, "Tab", 2),
                         [("text", "Technical information"), ("push button", "Send report")])
        self.assertEqual(self.tab_through(program, "shift+Tab", 2),
                         [("text", "Technical information"), ("push button", "Hide technical details")])

        # Enter in the description writes a new line; Ctrl+Enter sends.
        description = program.find("text", "Describe your issue", root=dialog)
        program.press(description, "ctrl+a")
        self.session.type_text("First line")
        self.session.key("Return")
        self.session.type_text("second line")
        program.wait_for(lambda: program.text_of(description) == "First line\nsecond line", 10, "two lines")
        self.assertEqual(self.server.received(REPORT_PATH), [])

        # The backend takes its time: while sending, the form is locked and
        # Escape is refused with the reason.
        self.server.answer(REPORT_PATH, 200, {"ok": True}, delay=4)
        self.session.key("ctrl+Return")
        program.find("label", "Sending...", root=dialog, timeout=20)
        self.server.wait_requests(REPORT_PATH, 1, timeout=30)
        for role, name in (("text", "Your email (required)"), ("text", "Describe your issue"),
                           ("push button", "Send report"), ("push button", "Cancel")):
            node = program.find(role, name, root=dialog)
            self.assertFalse(node.getState().contains(self.session.pyatspi.STATE_ENABLED), name)
        self.session.key("Escape")
        self.feedback(program, dialog, WAIT_TEXT, timeout=10)
        self.assertTrue(dialog.getState().contains(self.session.pyatspi.STATE_SHOWING))
        self.feedback(program, dialog, "Your report has been sent successfully.", timeout=30)
        program.wait_for(lambda: not program.find_all("dialog"), 20, "the dialog closed after the send")
        request, = self.server.received(REPORT_PATH)
        parts = backend.parse_multipart(request.body, request.headers["content-type"])
        self.assertIn('"summary": "First line\\nsecond line"', parts[0].content.decode("utf-8"))

    def test_the_error_report_starts_in_the_comment_when_an_address_was_remembered(self):
        folder = os.path.join(self.session.tmp, "remembered")
        os.makedirs(folder)
        broken = media.broken(os.path.join(folder, "broken.wav"))
        program = self.start_listing([broken], support_user_email="user@example.org")[0]
        self.session.key("alt+s")
        program.answer(program.alert("Batch completed."), "OK")
        dialog = program.wait_for(lambda: program._search(program.application(), "dialog", "Conversion Error", True),
                                  30, "the Conversion Error window")
        email = program.find("text", "Your email (required)", root=dialog)
        comment = program.find("text", "Comment (optional)", root=dialog)
        self.assertEqual(program.text_of(email), "user@example.org")
        self.wait_focus(program, comment, "focus in the comment")
        # Tab leaves the comment for the default button; No (Escape) closes the window.
        self.session.key("Tab")
        self.wait_focus(program, program.find("push button", "Yes, send report", root=dialog), "Tab to Yes")
        self.session.key("Escape")
        # Gone at once: a send would have refused Escape and closed the
        # window only after the backend had the report.
        program.wait_for(lambda: not program._search(program.application(), None, "Conversion Error", True), 20,
                         "the window gone on Escape")
        self.assertEqual(self.server.received(REPORT_PATH), [])


if __name__ == "__main__":
    main()
