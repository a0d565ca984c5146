"""A presets file that cannot be written: each change of the presets window
is reported in one error box that says why, and nothing changes (the list on
screen, the presets file, the spoken confirmations); once the folder can be
written again, the same change goes through."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
import presets as P  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402

FAILURE = "Could not save the presets."
CONFIRMATIONS = ('Preset "Talk" saved.', "Preset renamed.", "Preset deleted.", "Metadata updated.")


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class PresetsSaveFailureTest(E2ETestCase):

    def lock(self, folder):
        """Makes the folder refuse new and renamed files, even to root; skips
        the test where the file system has no such flag."""
        done = subprocess.run(["chattr", "+i", folder], capture_output=True)
        if done.returncode != 0:
            self.skipTest("chattr +i is not available here: %s" % done.stderr.decode(errors="replace").strip())
        self.addCleanup(self.unlock, folder)

    @staticmethod
    def unlock(folder):
        subprocess.run(["chattr", "-i", folder], check=False)

    def test_a_change_that_cannot_be_written_is_reported_and_leaves_list_and_file_as_they_were(self):
        folder = tempfile.mkdtemp(prefix="presets-", dir=self.session.tmp)
        song = media.tone(os.path.join(folder, "song.wav"), 1.0)
        stored = [P.preset("Voice", "flac", metadata={"album": "Talks"}),
                  P.preset("Film", "mkv", category="video")]
        program, _, speech = P.start_speech(self, [song], {"last_format_audio": "mp3"}, presets=stored)
        presets_file = os.path.join(program.config_dir, "presets.json")
        before = file_bytes(presets_file)

        window = P.PresetsWindow(program, speech)
        window.open_from_button()
        rows = [P.row_text("Voice", "FLAC - Audio (Lossless)", "Lossless")]
        window.wait_rows(rows, selected=0)

        entries = sorted(os.listdir(program.config_dir))
        self.lock(program.config_dir)
        changes = (
            ("save", lambda: window.save_as("Talk")),
            ("rename", lambda: window.rename_to("Speech")),
            ("delete", lambda: (window.push(P.DELETE), window.answer_box("Delete the preset", "Yes"))),
        )
        for what, change in changes:
            with self.subTest(change=what):
                mark = speech.mark()
                change()
                box = program.alert(FAILURE)
                self.assertEqual(box.name, "Manage Presets")
                text = [label.name for label in program.find_all("label", root=box) if label.name]
                first, _, reason = text[0].partition("\n")
                self.assertEqual(first, FAILURE)
                self.assertTrue(reason.strip(), "the box says why: %r" % text)
                program.answer(box, "OK")
                program.wait_for(lambda: not box.getState().contains(self.session.pyatspi.STATE_SHOWING), 20,
                                 "the box closed")
                window.wait_rows(rows, selected=0)
                self.assertEqual(file_bytes(presets_file), before)
                self.assertEqual(sorted(os.listdir(program.config_dir)), entries)
                self.assertFalse([line for line in speech.lines()[mark:] if line in CONFIRMATIONS],
                                 speech.lines()[mark:])
        self.assertTrue(window.is_open())

        # Writable again: the same save goes through, after the presets that were there.
        self.unlock(program.config_dir)
        window.said(lambda: window.save_as("Talk"), 'Preset "Talk" saved.')
        window.wait_rows(rows + [P.row_text("Talk", "MP3 - Audio", "CBR 192k / Stereo")], selected=1)
        self.assertEqual(P.stored_names(program), ["Voice", "Film", "Talk"])


if __name__ == "__main__":
    main()
