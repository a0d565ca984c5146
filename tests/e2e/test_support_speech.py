"""What a blind user hears in Help > Contact Support with the real Orca: the
dialog by its name, then the address field that holds the focus, and the
error after a refused address."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import E2ETestCase, main  # noqa: E402
from orca_session import OrcaDesktop  # noqa: E402
from test_support import SupportFlows  # noqa: E402


class SupportSpeechTest(SupportFlows, E2ETestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = OrcaDesktop().start()

    def heard_in_order(self, mark, texts, timeout=60):
        return self.session.wait_heard_in_order(mark[0], texts, timeout)

    def voice_heard(self, mark, text, timeout=30):
        """Waits until the voice spoke a line holding `text` (read by Orca or said by the program)."""
        deadline = time.time() + timeout
        while True:
            heard = self.session.voice_said(mark[1])
            if any(text in line for line in heard):
                return heard
            if time.time() > deadline:
                self.fail("never heard %r; heard %r" % (text, heard))
            time.sleep(0.3)

    def test_the_dialog_is_heard_by_name_with_the_address_field_and_a_refusal_is_spoken(self):
        program = self.make_program(self.quiet_config())
        self.wait_ready(program, focused=True)
        self.session.settle()
        mark = self.session.mark()
        self.choose_contact_support(program)
        # The instruction at the top, which the focus never reaches, is read with the title.
        self.heard_in_order(mark, ["Contact Support dialog Describe your issue below. The report will be sent "
                                   "directly to support", "Your email (required)"])
        dialog = program.find("dialog", "Contact Support")
        self.session.settle()
        mark = self.session.mark()
        self.session.type_text("nobody")
        program.press(program.find("push button", "Send report", root=dialog), "Return")
        self.voice_heard(mark, "Please enter a valid email address.")
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")


if __name__ == "__main__":
    main()
