"""Adding a folder while the resident probe helper hangs or is killed: every
file still reaches its list, with the rows an undisturbed add shows."""
import os
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402

HELPER_NAME = "tovrelle-probe-"  # /proc cuts process names to 15 characters
TABLES = ("Audio files list", "Video files list", "Image files list")


def helpers_of(parent_pid):
    """Process ids of the probe helpers the program runs now."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        head, _, rest = stat.rpartition(")")
        fields = rest.split()
        if "(" + HELPER_NAME in head and fields[0] != "Z" and int(fields[1]) == parent_pid:
            found.append(int(name))
    return found


def has_open(pid, path):
    try:
        folder = "/proc/%d/fd" % pid
        return any(os.readlink(os.path.join(folder, fd)) == path for fd in os.listdir(folder))
    except OSError:
        return False


class ProbeHelperTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="folder-", dir=cls.session.tmp)
        f = cls.folder
        for i in range(24):
            media.tone(os.path.join(f, "tone%02d.%s" % (i, ("wav", "mp3", "flac")[i % 3])), 0.3 + 0.1 * i,
                       200 + 20 * i)
        media.video(os.path.join(f, "clip.mp4"))
        media.image(os.path.join(f, "picture.png"))
        media.broken(os.path.join(f, "noise.mp3"))
        with open(os.path.join(f, "notes.mp4"), "w") as out:
            out.write("not a film\n")
        cls.file_count = 28
        cls.hang_on = os.path.join(f, "tone13.mp3")
        cls.reference = None

    def add_folder(self, extra_env=None, binary=None):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        program = self.start(args=[self.folder], appdata=appdata, extra_env=extra_env, binary=binary)
        program.find("frame", "Tovrelle", timeout=20)
        return program

    def rows(self, program):
        shown = {}
        for name in TABLES:
            try:
                shown[name] = program.table_rows(program.find("table", name, timeout=2, showing=False))
            except AssertionError:
                shown[name] = []
        return shown

    def reference_rows(self):
        """The rows of an add nothing disturbs."""
        if ProbeHelperTest.reference is None:
            program = self.add_folder()
            program.wait_status("%d file(s) added." % self.file_count, timeout=120)
            ProbeHelperTest.reference = self.rows(program)
            program.close()
        return ProbeHelperTest.reference

    def test_killing_the_helper_in_the_middle_of_a_folder_add_loses_no_file(self):
        reference = self.reference_rows()
        self.assertEqual(sum(len(rows) for rows in reference.values()), self.file_count)

        program = self.add_folder({"TOVRELLE_PROBE_WORKER_HANG_ON": self.hang_on})
        pid = program.process.pid
        # The add is under way and one helper is stuck inside a file.
        stuck = program.wait_for(
            lambda: [h for h in helpers_of(pid) if has_open(h, self.hang_on)], timeout=60,
            message="a helper stuck on %s" % self.hang_on)
        self.assertNotEqual(program.status_text(), "%d file(s) added." % self.file_count)
        for helper in helpers_of(pid):
            os.kill(helper, signal.SIGKILL)

        # Far within the 30 s probe time-out: ffprobe answered for the killed helper.
        program.wait_status("%d file(s) added." % self.file_count, timeout=20)
        self.assertEqual(self.rows(program), reference)
        self.assertIn("Nouvel essai avec ffprobe pour %s" % self.hang_on, program.log_messages())
        self.assertTrue(stuck)
        self.assertEqual(program.process.poll(), None, "the program itself keeps running")

    def test_a_file_that_hangs_the_helper_goes_to_ffprobe_after_the_time_out(self):
        reference = self.reference_rows()
        program = self.add_folder({"TOVRELLE_PROBE_WORKER_HANG_ON": self.hang_on})
        program.wait_for(lambda: [h for h in helpers_of(program.process.pid) if has_open(h, self.hang_on)],
                         timeout=60, message="a helper stuck on %s" % self.hang_on)
        program.wait_status("%d file(s) added." % self.file_count, timeout=120)
        self.assertEqual(self.rows(program), reference)
        messages = program.log_messages()
        self.assertIn("L'assistant d'analyse ne répond pas sur %s" % self.hang_on, messages)
        self.assertIn("Nouvel essai avec ffprobe pour %s" % self.hang_on, messages)
        # The stuck helper was ended; whatever runs now answers.
        self.assertFalse([h for h in helpers_of(program.process.pid) if has_open(h, self.hang_on)])


    def test_an_installed_program_uses_the_helper_installed_beside_it(self):
        reference = self.reference_rows()
        installed = os.environ["TOVRELLE_INSTALLED_BINARY"]
        program = self.add_folder({"TOVRELLE_PROBE_WORKER_HANG_ON": self.hang_on}, binary=installed)
        stuck = program.wait_for(lambda: [h for h in helpers_of(program.process.pid) if has_open(h, self.hang_on)],
                                 timeout=60, message="an installed helper stuck on %s" % self.hang_on)
        self.assertEqual(os.path.realpath("/proc/%d/exe" % stuck[0]),
                         os.path.join(os.path.dirname(os.path.realpath(installed)), "tovrelle-probe-worker"))
        os.kill(stuck[0], signal.SIGKILL)
        program.wait_status("%d file(s) added." % self.file_count, timeout=20)
        self.assertEqual(self.rows(program), reference)


if __name__ == "__main__":
    main()
