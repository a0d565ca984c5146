"""The error report offered after a batch in which a conversion failed, as a
screen-reader user meets it: the "Conversion Error" window once the batch
has ended, the report sent with the failed command's verbose output to a
backend on 127.0.0.1, Escape refused while sending, nothing left behind by
the diagnostic re-run, and no offer after a batch the user stopped."""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend  # noqa: E402
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from held_converter import HeldConverter  # noqa: E402
from test_support import EMAIL, SupportFlows  # noqa: E402

DIALOG = "Conversion Error"
REPORT_PATH = "/api/feedback/report"
COMMENT = ("text", "Comment (optional)", "Optionally describe what you were doing when the error occurred.")
YES = ("push button", "Yes, send report", "Run a diagnostic and send an error report to support.")
NO = ("push button", "No", None)


def not_audio(path):
    """A file named as audio that ffmpeg refuses the same way every time."""
    with open(path, "wb") as f:
        f.write(b"not audio at all\n" * 256)
    return path


class ErrorReportTest(backend.WithBackend, SupportFlows, E2ETestCase):

    def error_dialog(self, program, timeout=30):
        return program.wait_for(lambda: program._search(program.application(), "dialog", DIALOG, True) or
                                program._search(program.application(), "frame", DIALOG, True),
                                timeout, "the %r window" % DIALOG)

    def test_a_failed_file_offers_a_report_after_the_batch_that_carries_the_verbose_rerun(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        broken = not_audio(os.path.join(folder, "broken.wav"))
        # A second failure in the same batch offers no second window.
        other = not_audio(os.path.join(folder, "other.wav"))
        before = media.checksums(folder)
        # The backend takes its time, so the sending state can be watched.
        self.server.answer(REPORT_PATH, 200, {"ok": True}, delay=4)
        program, table = self.start_listing([broken, other], max_concurrent_jobs=1)
        self.session.key("alt+s")
        box = program.alert("Batch completed.")
        # Nothing is offered while the end-of-run message is up.
        self.assertIsNone(program._search(program.application(), None, DIALOG, True))
        program.answer(box, "OK")

        dialog = self.error_dialog(program)
        self.assertEqual(program.status_text(), "Ready. Add files to begin.")
        question = program.wait_for(lambda: self.wrapped_text(
            program, dialog, "The conversion of broken.wav to MP3 failed.\nWould you like to send an error report "
            "to support?"), 10, "the question")
        self.assertIn("failed.\nWould", program.text_of(question))
        # What the window asks is its description, which a screen reader reads on opening.
        self.assertEqual(dialog.description, "The conversion of broken.wav to MP3 failed. Would you like to send an "
                         "error report to support?")
        for entry in (EMAIL, COMMENT, YES, NO):
            with self.subTest(control=entry[1]):
                node = self.control(program, dialog, entry)
                if entry[2] is not None:
                    self.assertEqual(node.description, entry[2])
        email = self.control(program, dialog, EMAIL)
        # No address remembered: the focus starts in the address.
        self.wait_focus(program, email, "focus in the address")
        yes = self.control(program, dialog, YES)

        # An invalid address is refused with the focus back in the address.
        self.session.type_text("someone")
        program.press(yes, "Return")
        self.feedback(program, dialog, "Please enter a valid email address.")
        self.wait_focus(program, email, "focus back in the address")
        self.assertEqual(self.server.received(REPORT_PATH), [])

        program.press(email, "ctrl+a")
        self.session.type_text("user@example.org")
        program.press(self.control(program, dialog, COMMENT), "ctrl+a")
        self.session.type_text("It was a recording from my phone.")
        program.press(yes, "Return")
        self.feedback(program, dialog, "Running diagnostic and sending report...")
        self.server.wait_requests(REPORT_PATH, 1, timeout=60)
        # While the report is on its way, Escape does not close the window: it says why.
        self.session.key("Escape")
        self.feedback(program, dialog, "Please wait for the report to finish sending.")
        self.assertTrue(dialog.getState().contains(self.session.pyatspi.STATE_SHOWING))
        self.assertFalse(yes.getState().contains(self.session.pyatspi.STATE_ENABLED))
        self.feedback(program, dialog, "Your report has been sent successfully.", timeout=30)
        program.wait_for(lambda: not program._search(program.application(), None, DIALOG, True), 20,
                         "the window gone after the send")
        self.assert_no_offer_before_contact_support(program)

        request, = self.server.received(REPORT_PATH)
        self.assertEqual(request.headers.get("authorization"), "Bearer " + self.secret)
        parts = backend.parse_multipart(request.body, request.headers["content-type"])
        self.assertEqual([(p.name, p.filename) for p in parts], [("report", None), ("log_file", "debug.log")])
        self.assertEqual(parts[1].headers, ['Content-Disposition: form-data; name="log_file"; filename="debug.log"',
                                            "Content-Type: text/plain; charset=utf-8"])
        report = json.loads(parts[0].content.decode("utf-8"))
        self.assertEqual(report["email"], "user@example.org")
        summary = report["summary"]
        self.assertTrue(summary.startswith("Automatic error report \u2014 conversion failure\nFile: broken.wav\n"
                                           "Target format: mp3\n\nFFmpeg error output:\n"), summary)
        self.assertTrue(summary.endswith("\n\nUser comment:\nIt was a recording from my phone."), summary)
        self.assertNotIn("(no output captured)", summary)
        self.assertIn(broken + ": Invalid data found when processing input", summary)
        self.assertNotIn("other.wav", summary)
        self.assertNotIn("] Statistics:", summary, "the kept output is the failed run's own, not the verbose one")
        self.assertEqual(report["sections"]["Informations techniques"]["Type de demande"], "Problème de conversion")
        self.assertEqual(report["sections"]["Informations techniques"]["Fichiers audio chargés"], "2")
        log = parts[1].content.decode("utf-8")
        # Only a verbose run prints the input's read statistics.
        self.assertRegex(log, r"\[AVIOContext @ [^\]]+\] Statistics: \d+ bytes read")
        self.assertIn("broken.wav", log)
        # The re-run wrote nothing beside the source and changed nothing.
        self.assertEqual(media.checksums(folder), before)
        self.assert_secret_kept(program, self.secret, extra_roots=[folder])

    def test_a_batch_stopped_by_the_user_offers_no_report(self):
        folder = tempfile.mkdtemp(prefix="src-", dir=self.session.tmp)
        long_tone = media.tone(os.path.join(folder, "long.wav"), 900)
        held = HeldConverter(self.session.tmp)
        program, table = self.start_listing([long_tone], extra_env=held.env)
        self.session.key("alt+s")
        held.wait_held(1)
        program.wait_for(lambda: any(r[2].startswith("Converting") and not r[2].startswith("Converting... 0%")
                                     for r in program.table_rows(table)), 60, "the job writing")
        program.press(program.find("push button", "Stop conversion"), "Return")
        program.answer(program.alert("A partially generated file was found"), "Yes")
        program.wait_status("Batch stopped by user.")
        self.assertEqual([r[2] for r in program.table_rows(table)], ["Stopped by user"])
        self.assertEqual(program.status_text(), "Batch stopped by user.")
        self.assert_no_offer_before_contact_support(program)
        self.assertEqual(self.server.received(REPORT_PATH), [])

    def assert_no_offer_before_contact_support(self, program):
        """An offer is decided when the batch ends and goes through the same
        gate as Contact Support, which refuses to start a second lookup while
        one runs: once Contact Support, asked for by keys now, has opened,
        any offer would have shown before it."""
        contact = self.open_contact_support(program)
        self.assertIsNone(program._search(program.application(), None, DIALOG, True))
        self.session.key("Escape")
        program.wait_for(lambda: not contact.getState().contains(self.session.pyatspi.STATE_SHOWING), 20,
                         "Contact Support closed")


if __name__ == "__main__":
    main()
