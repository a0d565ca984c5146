"""Adding a folder while the resident probe helper hangs or is killed: every
file still reaches its list, with the rows an undisturbed add shows."""
import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402

HELPER_NAME = "tovrelle-probe-"  # /proc cuts process names to 15 characters
TABLES = ("Audio files list", "Video files list", "Image files list")
MOST_HELPERS = 8  # running at once, whatever the number of files and processors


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


def ended(pid):
    """The process is gone, or dead and waiting only to be reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0] == "Z"
    except OSError:
        return True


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
            # Idle now and kept for the next add, but never more than the limit,
            # however many processors the machine has.
            self.assertLessEqual(len(helpers_of(program.process.pid)), MOST_HELPERS)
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


    def stuck_program(self, appdata=None):
        """A program adding the folder while one helper stands still inside a file."""
        program = self.start(args=[self.folder], appdata=appdata,
                             extra_env={"TOVRELLE_PROBE_WORKER_HANG_ON": self.hang_on})
        program.find("frame", "Tovrelle", timeout=20)
        program.wait_for(lambda: [h for h in helpers_of(program.process.pid) if has_open(h, self.hang_on)],
                         timeout=60, message="a helper stuck on %s" % self.hang_on)
        return program

    def test_a_killed_program_leaves_no_helper_behind(self):
        program = self.stuck_program()
        helpers = helpers_of(program.process.pid)
        self.assertTrue(helpers)
        os.kill(program.process.pid, signal.SIGKILL)
        program.wait_exit(10)
        program.wait_for(lambda: all(ended(h) for h in helpers), timeout=20,
                         message="every helper of the killed program ended")

    def test_closing_while_a_probe_is_stuck_closes_at_once_and_keeps_relayed_files(self):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        relay = os.path.join(appdata, "Tovrelle", "pending_open.txt")
        late = media.tone(os.path.join(self.session.tmp, "late arrival.wav"), 0.5)
        program = self.stuck_program(appdata)
        helpers = helpers_of(program.process.pid)

        # A second start while the first is busy reading: it hands its file over and exits.
        second = self.start(args=[late], appdata=appdata)
        self.assertEqual(second.wait_exit(10), 0)
        self.assertIn("Instance déjà en cours : 1 chemin(s) relayé(s), sortie.", second.log_messages())

        began = time.time()
        self.session.key("alt+F4")
        self.assertEqual(program.wait_exit(20), 0)
        closing_took = time.time() - began
        messages = program.log_messages()
        self.assertIn("=== APPLICATION FERMÉE PROPREMENT ===", messages)
        self.assertIn("Analyse des fichiers interrompue", messages)
        # It did not sit out the probe time-out, nor hand the stuck file to ffprobe.
        self.assertNotIn("L'assistant d'analyse ne répond pas sur %s" % self.hang_on, messages)
        self.assertNotIn("Nouvel essai avec ffprobe pour %s" % self.hang_on, messages)
        program.wait_for(lambda: all(ended(h) for h in helpers), timeout=20, message="the helpers ended")

        # The closing program left the relayed file for the next start, which lists it.
        with open(relay, encoding="utf-8") as f:
            self.assertEqual(f.read(), late + "\n")
        third = self.start(appdata=appdata)
        third.find("frame", "Tovrelle", timeout=20)
        table = third.find("table", "Audio files list", timeout=30)
        third.wait_for(lambda: [r[0] for r in third.table_rows(table)] == ["late arrival.wav"], timeout=30,
                       message="the relayed file listed by the next start")
        self.assertFalse(os.path.exists(relay))
        self.assertLess(closing_took, 20)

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
