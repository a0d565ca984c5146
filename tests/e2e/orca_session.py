"""A headless desktop with the real Orca screen reader listening, for tests
that check what a blind user hears rather than what AT-SPI holds.

On top of the harness's desktop (Xvfb, session bus, accessibility bus) this
starts a window manager (without one dialogs never get the focus), a
speech-dispatcher whose only voice writes each utterance to a file, and Orca
with its debug log, where every utterance shows as a "SPEECH OUTPUT" line.
Orca is started by hand, as many users do: the desktop's "screen reader
enabled" flag stays off. As on a desktop, Orca is in a window of another
program (a small launcher) when the program under test starts: an Orca that
follows nothing yet takes the first focus event of a window that is not
active yet for the start, and never says that window's name. Only one Orca
per user can run: the desktop first takes the machine-wide Orca lock, which
every Orca run of this user holds (flock /tmp/tovrelle-orca.lock ...), and
with another Orca running all the same, the start fails at once and says so.
"""
import fcntl
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DesktopSession  # noqa: E402

# One utterance a line; a text with line breaks shows only its first line.
SPEECH_LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(?: ?\{.*)?$|SPEECH OUTPUT: '?(.*)$")

# Orca writes its debug log through a buffer; opened line-buffered, each
# utterance is on disk as it is spoken. Loaded by Python at Orca's start.
LINE_BUFFERED_DEBUG_LOG = '''
import builtins
_open = builtins.open
def _line_buffered(file, mode="r", *args, **kwargs):
    if isinstance(file, str) and file.endswith("orca-debug.out") and "w" in mode:
        return _open(file, mode, buffering=1, encoding="utf-8")
    return _open(file, mode, *args, **kwargs)
builtins.open = _line_buffered
'''

SPEECH_MODULE = '''GenericExecuteSynth "exec {say} \\'$DATA\\'"
GenericCmdDependency "sh"
GenericMaxChunkLength 5000
GenericDelimiters "\u00a7"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "default"
DefaultVoice "default"
'''

SPEECHD_CONF = '''LogLevel 3
LogDir "{logs}"
DefaultLanguage "en"
AddModule "logger" "sd_generic" "logger.conf"
DefaultModule logger
AudioOutputMethod "alsa"
AudioALSADevice "null"
'''

# The voice takes about as long as a real one would, so queued speech behaves
# as it does for a user.
SAY = '''#!/bin/sh
printf '%s\\n' "$1" >> "{log}"
sleep $(awk -v n="$(printf '%s' "$1" | wc -c)" 'BEGIN{{printf "%.2f", 0.1 + n*0.02}}')
'''


ANOTHER_ORCA = ("another Orca of this user is running (process %s) and Orca refuses to start beside it: "
                "run the Orca tests one at a time (flock /tmp/tovrelle-orca.lock ctest ...)")


ORCA_LOCK = "/tmp/tovrelle-orca.lock"
# Another user's Orca run (a few modules in a row) ends well within this.
ORCA_LOCK_WAIT = 20 * 60


def _ancestors():
    pids, pid = set(), os.getpid()
    while pid > 1:
        try:
            with open("/proc/%d/stat" % pid) as f:
                stat = f.read()
        except OSError:
            break
        pid = int(stat[stat.rindex(")") + 2:].split()[1])
        pids.add(pid)
    return pids


def _lock_holders(fd):
    """Process ids that hold a flock on the file open as `fd`, from /proc/locks."""
    st = os.fstat(fd)
    wanted = (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino)
    holders = set()
    with open("/proc/locks") as f:
        for line in f:
            fields = line.split()
            # "1: FLOCK ADVISORY WRITE pid maj:min:inode ..."; "1: -> FLOCK ..." is a waiter.
            if len(fields) < 6 or fields[1] != "FLOCK":
                continue
            major, minor, inode = fields[5].split(":")
            if (int(major, 16), int(minor, 16), int(inode)) == wanted:
                holders.add(int(fields[4]))
    return holders


def take_orca_lock():
    """Waits for the machine-wide Orca lock and returns its descriptor, held
    until closed; None when a process this one runs under holds it already
    (a whole test run started under flock)."""
    fd = os.open(ORCA_LOCK, os.O_RDONLY | os.O_CREAT, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return fd
    except BlockingIOError:
        pass
    try:
        if _lock_holders(fd) & _ancestors():
            os.close(fd)
            return None
    except (OSError, ValueError):
        pass

    def waited_too_long(*_):
        raise TimeoutError

    previous = signal.signal(signal.SIGALRM, waited_too_long)
    signal.alarm(ORCA_LOCK_WAIT)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd
    except TimeoutError:
        os.close(fd)
        raise RuntimeError("another Orca run held %s for %d minutes" % (ORCA_LOCK, ORCA_LOCK_WAIT // 60))
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def other_orcas():
    """Process ids of the Orcas this user runs, as Orca itself looks for them."""
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return ", ".join(found.stdout.split())


# The window the program is started from, as a desktop's launcher would be.
LAUNCHER = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Launcher")
window.add(Gtk.Button(label="Run a program"))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


def without_full_stop(text):
    """Orca ends most items with a full stop, not all."""
    return text[:-1] if text.endswith(".") else text


def plain(utterances):
    """Utterances without the closing full stop Orca adds to each item."""
    return [without_full_stop(u) for u in utterances]


class OrcaDesktop(DesktopSession):

    def start(self):
        self._orca_lock = take_orca_lock()
        try:
            super().start()
            return self._start_speech()
        except BaseException:
            # unittest skips tearDownClass when setUpClass fails.
            self.stop()
            raise

    def stop(self):
        try:
            super().stop()
        finally:
            lock, self._orca_lock = getattr(self, "_orca_lock", None), None
            if lock is not None:
                os.close(lock)

    def _start_speech(self):
        env = self.env
        base = self.tmp
        for name in ("xdg-config", "xdg-data", "xdg-cache", "orca-prefs", "spd-log", "spd-conf/modules",
                     "runtime/speech-dispatcher", "python-start"):
            os.makedirs(os.path.join(base, name), exist_ok=True)
        env.update({"XDG_CONFIG_HOME": os.path.join(base, "xdg-config"),
                    "XDG_DATA_HOME": os.path.join(base, "xdg-data"),
                    "XDG_CACHE_HOME": os.path.join(base, "xdg-cache"),
                    "GSETTINGS_BACKEND": "memory", "GTK_A11Y": "atspi", "LANG": "C.UTF-8", "LANGUAGE": "en"})
        self.said_log = os.path.join(base, "said.log")
        open(self.said_log, "w").close()
        say = os.path.join(base, "say.sh")
        with open(say, "w") as f:
            f.write(SAY.format(log=self.said_log))
        os.chmod(say, 0o755)
        with open(os.path.join(base, "spd-conf/modules/logger.conf"), "w") as f:
            f.write(SPEECH_MODULE.format(say=say))
        with open(os.path.join(base, "spd-conf/speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF.format(logs=os.path.join(base, "spd-log")))
        socket = os.path.join(base, "runtime/speech-dispatcher/speechd.sock")
        env["SPEECHD_ADDRESS"] = "unix_socket:" + socket

        self._spawn(["openbox"])
        self._spawn(["speech-dispatcher", "-s", "-t", "0", "-C", os.path.join(base, "spd-conf"), "-S", socket,
                     "-L", os.path.join(base, "spd-log")])
        deadline = time.time() + 20
        while not os.path.exists(socket):
            if time.time() > deadline:
                raise RuntimeError("speech-dispatcher did not start")
            time.sleep(0.1)

        with open(os.path.join(base, "python-start", "sitecustomize.py"), "w") as f:
            f.write(LINE_BUFFERED_DEBUG_LOG)
        self.debug_log = os.path.join(base, "orca-debug.out")
        orca_env = dict(env, PYTHONPATH=os.path.join(base, "python-start"))
        refused_by = other_orcas()
        if refused_by:
            raise RuntimeError(ANOTHER_ORCA % refused_by)
        orca_output = os.path.join(base, "orca-output.txt")
        with open(orca_output, "wb") as output:
            orca = self._spawn(["/usr/bin/python3", "/usr/bin/orca", "-u", os.path.join(base, "orca-prefs"),
                                "--debug-file", self.debug_log], orca_env, output)
        deadline = time.time() + 120
        while "Screen reader on" not in self._utterance_text():
            if orca.poll() is not None:
                with open(orca_output, encoding="utf-8", errors="replace") as f:
                    said = f.read().strip()
                refused_by = other_orcas()
                if refused_by:
                    raise RuntimeError(ANOTHER_ORCA % refused_by + " (Orca said: %r)" % said)
                raise RuntimeError("Orca exited with status %s before it spoke: %r" % (orca.returncode, said))
            if time.time() > deadline:
                raise RuntimeError("Orca did not start")
            time.sleep(0.2)
        mark = self.mark()
        self._spawn(["/usr/bin/python3", "-c", LAUNCHER])
        self.wait_heard(mark, ["Run a program push button"], timeout=60)
        return self

    def _spawn(self, command, env=None, output=subprocess.DEVNULL):
        process = subprocess.Popen(command, env=env or self.env, stdout=output, stderr=output)
        self.processes.append(process)
        return process

    def _utterance_text(self):
        return "\n".join(self.orca_said())

    # -- what was said ------------------------------------------------------
    def orca_said(self, since=0):
        """Orca's utterances, in order, from number `since` on."""
        try:
            with open(self.debug_log, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        said = []
        for line in lines:
            match = SPEECH_LINE.search(line)
            if match:
                said.append((match.group(1) if match.group(1) is not None else match.group(2)).strip())
        return said[since:]

    def wait_heard_in_order(self, since, texts, timeout=60):
        """Waits until each text was part of what Orca said from utterance
        `since` on, in this order; returns what was said, or raises
        AssertionError with it."""
        deadline = time.time() + timeout
        while True:
            heard = self.orca_said(since)
            positions = []
            for text in texts:
                start = positions[-1] if positions else 0
                found = next((i for i in range(start, len(heard)) if text in heard[i]), None)
                if found is None:
                    break
                positions.append(found)
            if len(positions) == len(texts):
                return heard
            if time.time() > deadline:
                raise AssertionError("wanted %r in this order; Orca said %r" % (texts, heard))
            time.sleep(0.3)

    def voice_said(self, since=0):
        """Everything the voice spoke (Orca's speech and the program's own), from line `since` on."""
        with open(self.said_log, encoding="utf-8", errors="replace") as f:
            return [line.strip() for line in f.read().splitlines()][since:]

    def mark(self):
        return len(self.orca_said()), len(self.voice_said())

    def program_said(self, mark):
        """What the program itself sent to the voice since the mark."""
        orca = set(self.orca_said())
        return [line for line in self.voice_said(mark[1]) if line not in orca]

    def wait_heard(self, mark, wanted, timeout=30, by_program=False):
        """Waits until every text in `wanted` was said since the mark (each as one
        utterance); returns what was said, for further checks."""
        deadline = time.time() + timeout
        while True:
            heard = self.program_said(mark) if by_program else self.orca_said(mark[0])
            missing = [text for text in wanted if without_full_stop(text) not in map(without_full_stop, heard)]
            if not missing:
                return heard
            if time.time() > deadline:
                raise AssertionError("never heard %r; heard %r" % (missing, heard))
            time.sleep(0.2)

    def settle(self, quiet=1.5, timeout=20):
        """Waits until Orca has said nothing for `quiet` seconds."""
        deadline = time.time() + timeout
        count, since = len(self.orca_said()), time.time()
        while time.time() < deadline:
            time.sleep(0.2)
            now = len(self.orca_said())
            if now != count:
                count, since = now, time.time()
            elif time.time() - since >= quiet:
                return
