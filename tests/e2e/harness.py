"""End-to-end harness: runs the real program under Xvfb with its own D-Bus
session and accessibility bus, presses real keys with xdotool and reads the
interface through AT-SPI, as a screen reader does.

One desktop session per test process: pyatspi binds to the accessibility bus
when first imported, so the environment is set before that import.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from own_display import end_processes, start_xvfb

AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def program_path():
    path = os.environ.get("TOVRELLE_BINARY")
    if not path:
        raise RuntimeError("TOVRELLE_BINARY must name the built program")
    return os.path.abspath(path)


class DesktopSession:
    """Xvfb + private session bus + accessibility bus, shared by a test module."""

    def __init__(self):
        self.processes = []
        self.tmp = tempfile.mkdtemp(prefix="tovrelle-e2e-")
        self.env = None
        self.pyatspi = None

    def start(self):
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        # The program checks for updates after start-up unless its settings
        # say otherwise; no test may reach the Internet, so every address
        # but this computer's goes to a proxy where nothing listens (servers
        # the tests start on 127.0.0.1 are reached directly).
        for name in ("no_proxy", "NO_PROXY"):
            env.pop(name, None)
        for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env[name] = "http://127.0.0.1:9"
        env["HOME"] = os.path.join(self.tmp, "home")
        os.makedirs(env["HOME"])
        # No sound card here: a null ALSA device lets audio code run for real.
        with open(os.path.join(env["HOME"], ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")

        xvfb, env["DISPLAY"] = start_xvfb()
        self.processes.append(xvfb)

        bus = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            env=env, capture_output=True, text=True, check=True)
        address, pid = bus.stdout.strip().splitlines()[:2]
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.dbus_pid = int(pid)

        launcher = subprocess.Popen([AT_SPI_BUS_LAUNCHER, "--launch-immediately"], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(launcher)
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                               "XDG_RUNTIME_DIR")})
        self.env = env
        # pyatspi binds to the accessibility bus once, on import: it must find
        # the launcher's bus, which is up once the launcher owns its name.
        deadline = time.time() + 30
        while not self._session_name_owned("org.a11y.Bus"):
            if launcher.poll() is not None or time.time() > deadline:
                raise RuntimeError("the accessibility bus launcher never took its name")
            time.sleep(0.1)
        import pyatspi  # noqa: E402  (needs the bus address above)
        self.pyatspi = pyatspi
        return self

    def _session_name_owned(self, name):
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:" + name],
            env=self.env, capture_output=True, text=True)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    def stop(self):
        end_processes(self.processes)
        try:
            os.kill(self.dbus_pid, signal.SIGTERM)
        except (AttributeError, ProcessLookupError):
            pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- keys -------------------------------------------------------------
    def key(self, *keys):
        for k in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", k], env=self.env, check=True)
            time.sleep(0.15)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", "--", text], env=self.env, check=True)


class RunningProgram:
    """One start of the program, with its own configuration folder and captured log."""

    def __init__(self, session, args=(), appdata=None, extra_env=None, binary=None, cwd=None):
        self.session = session
        self.appdata = appdata or tempfile.mkdtemp(prefix="appdata-", dir=session.tmp)
        env = dict(session.env)
        env["APPDATA"] = self.appdata
        env.update(extra_env or {})
        self._command = [binary or program_path(), *args]
        self._env = env
        self._cwd = cwd
        self._relaunched = False
        self._app = None
        self._launch()

    def _launch(self):
        self.process = subprocess.Popen(self._command, env=self._env, cwd=self._cwd,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.stdout_lines = []
        self.stderr_lines = []
        self._readers = [
            threading.Thread(target=self._pump, args=(self.process.stdout, self.stdout_lines), daemon=True),
            threading.Thread(target=self._pump, args=(self.process.stderr, self.stderr_lines), daemon=True),
        ]
        for reader in self._readers:
            reader.start()

    def _relaunch_after_display_refusal(self):
        """The X server of a loaded machine now and then refuses a connection;
        that says nothing about the program, so it gets one more start."""
        if self._relaunched or self.process.returncode != 255:
            return False
        self._finish_readers()
        if not any("Unable to initialize GTK+" in line for line in self.stderr_lines):
            return False
        self._relaunched = True
        time.sleep(1)
        self._launch()
        return True

    @staticmethod
    def _pump(stream, sink):
        for raw in iter(stream.readline, b""):
            sink.append(raw.decode("utf-8", "replace").rstrip("\n"))

    @property
    def config_dir(self):
        return os.path.join(self.appdata, "Tovrelle")

    def wait_exit(self, timeout=10):
        code = self.process.wait(timeout)
        self._finish_readers()
        return code

    def _finish_readers(self):
        for reader in self._readers:
            reader.join(2)
        for stream in (self.process.stdout, self.process.stderr):
            if stream and not stream.closed:
                stream.close()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        self._finish_readers()

    def log_messages(self):
        """The message part of every log record written so far."""
        return [line.split("] ", 2)[2] for line in self.stdout_lines if line.count("] ") >= 2]

    # -- accessibility tree -----------------------------------------------
    def application(self, timeout=20):
        if self._app is not None:
            return self._app
        desktop = self.session.pyatspi.Registry.getDesktop(0)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.process.poll() is not None:
                if self._relaunch_after_display_refusal():
                    continue
                raise AssertionError("program exited with %s: %s" % (
                    self.process.returncode, "\n".join(self.stderr_lines[-20:])))
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        self._app = app
                        return app
                except Exception:
                    continue
            time.sleep(0.2)
        raise AssertionError("program never appeared on the accessibility bus")

    def find(self, role=None, name=None, timeout=10, root=None, showing=True):
        """First accessible below root with the role name and accessible name given."""
        deadline = time.time() + timeout
        while True:
            found = self._search(root or self.application(), role, name, showing)
            if found is not None or time.time() >= deadline:
                if found is None:
                    raise AssertionError("no %s named %r; the tree held: %s" % (
                        role, name, self.outline(root or self.application())))
                return found
            time.sleep(0.2)

    def outline(self, root, limit=60):
        """What a failed search found instead: the named or windowed nodes below
        root, with whether each shows, so a failure says what was on screen."""
        lines = []
        showing = self.session.pyatspi.STATE_SHOWING

        def visit(node, depth):
            if len(lines) >= limit:
                return
            try:
                role_name, name = node.getRoleName(), node.name
                shown = node.getState().contains(showing)
                if name or role_name in ("frame", "dialog", "alert", "table", "page tab", "page tab list"):
                    lines.append("%s%s %r%s" % ("  " * depth, role_name, name, "" if shown else " (hidden)"))
                for i in range(node.childCount):
                    child = node.getChildAtIndex(i)
                    if child is not None:
                        visit(child, depth + 1)
            except Exception as failure:
                lines.append("%s<unreadable: %s>" % ("  " * depth, failure))
        visit(root, 0)
        return "\n" + "\n".join(lines)

    def find_all(self, role=None, root=None):
        results = []
        self._collect(root or self.application(), role, results)
        return results

    def _search(self, node, role, name, showing):
        try:
            if ((role is None or node.getRoleName() == role) and (name is None or node.name == name)
                    and (not showing or node.getState().contains(self.session.pyatspi.STATE_SHOWING)
                         or node.getRoleName() in ("application", "frame"))):
                return node
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None:
                    hit = self._search(child, role, name, showing)
                    if hit is not None:
                        return hit
        except Exception:
            return None
        return None

    def _collect(self, node, role, results):
        try:
            if role is None or node.getRoleName() == role:
                results.append(node)
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None:
                    self._collect(child, role, results)
        except Exception:
            pass

    @staticmethod
    def table_rows(table):
        """Cell names of a table, row by row, as a screen reader reads them."""
        grid = table.queryTable()
        return [[grid.getAccessibleAt(r, c).name for c in range(grid.nColumns)] for r in range(grid.nRows)]

    def press(self, accessible, *keys):
        """Moves the keyboard focus to the control, then presses real keys."""
        focused = self.session.pyatspi.STATE_FOCUSED
        for _ in range(3):
            accessible.queryComponent().grabFocus()
            try:
                self.wait_for(lambda: accessible.getState().contains(focused), timeout=3, message="focus")
                break
            except AssertionError:
                continue
        time.sleep(0.2)
        self.session.key(*keys)

    def status_text(self):
        return self.find("status bar").name

    def wait_status(self, text, timeout=20):
        return self.wait_for(lambda: self.status_text() == text, timeout, "status %r (now %r)" % (
            text, self.status_text()))

    def wait_status_seen(self, text, timeout=20):
        """For a status that later events overwrite at once (progress during a
        run): samples the status bar quickly until the text has shown."""
        bar = self.find("status bar")
        deadline = time.time() + timeout
        seen = []
        while time.time() < deadline:
            name = bar.name
            if name == text:
                return
            if not seen or seen[-1] != name:
                seen.append(name)
            time.sleep(0.02)
        raise AssertionError("status %r never shown; saw %r" % (text, seen[-5:]))

    def alert(self, containing, timeout=30):
        """The message box whose text contains the words given."""
        def match():
            for dialog in self.find_all("alert"):
                for label in self.find_all("label", root=dialog):
                    if containing in (label.name or ""):
                        return dialog
            return None
        return self.wait_for(match, timeout, "a message box saying %r" % containing)

    def answer(self, dialog, button_name):
        """Presses a message box's button by keyboard, as a user does."""
        button = self.find("push button", button_name, root=dialog)
        self.press(button, "Return")

    @staticmethod
    def text_of(accessible):
        text = accessible.queryText()
        return text.getText(0, text.characterCount)

    def focused(self, timeout=5):
        """The accessible that has the keyboard focus."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for node in self.find_all(root=self.application()):
                try:
                    if node.getState().contains(self.session.pyatspi.STATE_FOCUSED):
                        return node
                except Exception:
                    continue
            time.sleep(0.2)
        return None

    def wait_for(self, predicate, timeout=10, message="condition"):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                value = predicate()
                if value:
                    return value
            except Exception:
                pass
            time.sleep(0.2)
        raise AssertionError("timed out waiting for " + message)


class E2ETestCase(unittest.TestCase):
    """Gives each test module one desktop session and closes every program it started."""

    session = None

    @classmethod
    def setUpClass(cls):
        cls.session = DesktopSession().start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self._programs = []

    def tearDown(self):
        failed = self._failed()
        for program in self._programs:
            program.close()
        if failed:
            self._print_program_logs()

    def _failed(self):
        """Whether this test has failed or errored so far (read in tearDown)."""
        outcome = getattr(self, "_outcome", None)
        if outcome is None:
            return True
        if any(error for _test, error in getattr(outcome, "errors", [])):  # before Python 3.11
            return True
        result = getattr(outcome, "result", None)
        if result is None:
            return True
        return any(test is self for test, _trace in result.errors + result.failures)

    def _print_program_logs(self, lines=300):
        """A failed test shows what each program it started wrote, so the
        failure says why without a rerun."""
        for number, program in enumerate(self._programs, 1):
            sys.stderr.write("\n--- program %d of %s: %s (pid %s, exit %s) ---\n" % (
                number, self.id(), " ".join(program._command), program.process.pid, program.process.returncode))
            for title, captured in (("output (log)", program.stdout_lines), ("errors", program.stderr_lines)):
                shown = captured[-lines:]
                sys.stderr.write("--- %s, last %d of %d lines ---\n" % (title, len(shown), len(captured)))
                sys.stderr.write("".join(line + "\n" for line in shown))
        sys.stderr.flush()

    def scratch_mount(self, size):
        """A small tmpfs (the tests run as root), unmounted when the test ends:
        a disk to fill up, or to remount read-only."""
        where = tempfile.mkdtemp(prefix="mount-", dir=self.session.tmp)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", where], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", where], check=False)
        return where

    def start(self, *args, **kwargs):
        program = RunningProgram(self.session, *args, **kwargs)
        self._programs.append(program)
        return program

    def start_list(self, files, table_name, config, rows=None, extra_env=None):
        """Starts the program on `files` with `config` as its config.json, in a
        configuration folder of its own (and `extra_env` added to its
        environment); returns it and the named list once that list holds
        `rows` rows (every file by default)."""
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(config, f)
        program = self.start(args=list(files), appdata=appdata, extra_env=extra_env)
        program.find("frame", "Tovrelle", timeout=30)
        table = program.find("table", table_name, timeout=30)
        expected = len(files) if rows is None else rows
        program.wait_for(lambda: len(program.table_rows(table)) == expected, timeout=60, message="rows")
        return program, table

    def start_audio_list(self, files, extra_env=None, **settings):
        """Starts the program on audio `files` with `settings` (MP3 unless told otherwise)."""
        config = {"last_format_audio": "mp3"}
        config.update(settings)
        return self.start_list(files, "Audio files list", config, extra_env=extra_env)


def main():
    unittest.main(verbosity=2)
