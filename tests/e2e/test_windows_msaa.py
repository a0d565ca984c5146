#!/usr/bin/python3
"""The Windows program under Wine, read through MSAA as a Windows screen reader reads it.

Runs Tovrelle.exe on an X display and in a Wine prefix of its own, presses
real keys with xdotool and reads the windows with tovrelle-msaa-probe.exe
(AccessibleObjectFromWindow, the IAccessible tree, get_accFocus and the
EVENT_OBJECT_FOCUS events). Wine's own object for a native window is a stub
(role "client", no description): roles of native controls are checked on a
real Windows only; what the program's objects serve is checked here.

    python3 tests/e2e/test_windows_msaa.py BUILD-WIN/APP [unittest options]

or with TOVRELLE_WINDOWS_APP naming the folder that holds Tovrelle.exe.
"""
import glob
import json
import os
import queue
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from own_display import end_processes, start_xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
APP_DIR = os.environ.get("TOVRELLE_WINDOWS_APP", "")
OUTPUT_DIR = os.environ.get("TOVRELLE_TEST_OUTPUT", "")

ROLE_LIST, ROLE_LIST_ITEM, ROLE_PUSH_BUTTON, ROLE_DIALOG = 33, 34, 43, 18
STATE_FOCUSED, STATE_SELECTED = 0x4, 0x2
INVALID_ARGUMENT = "0xffffffff80070057"
MAIN_LIST = "Audio files list"
LIST_TIP = ("Use arrows to browse files. Alt+Up/Down reorders the focused file. "
            "Press Delete to remove selected entries.")


def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def wait_until(check, timeout, message):
    deadline = time.time() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.time() > deadline:
            raise AssertionError("timed out waiting for " + message)
        time.sleep(0.05)


class WineDesktop:
    """An X server on a free display and a Wine prefix, both the module's own."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="tovrelle-wine-")
        self.processes = []
        self.env = dict(os.environ)

    def start(self):
        # The server keeps its screen in an XWD file there: the pictures come from it.
        self.screen_dir = os.path.join(self.tmp, "screen")
        os.makedirs(self.screen_dir)
        xvfb, display = start_xvfb(["-fbdir", self.screen_dir])
        self.processes.append(xvfb)
        env = self.env
        env["DISPLAY"] = display
        env["WINEPREFIX"] = os.path.join(self.tmp, "wineprefix")
        env["WINEDEBUG"] = "-all"
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml="  # no Mono or Gecko installer dialogs
        # No test reaches the Internet: every address goes to a proxy where nothing listens.
        for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env[name] = "http://127.0.0.1:9"
        subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        # The prefix is complete once its server has ended with the set-up.
        subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=120)
        prefix_lib = os.path.join(APP_DIR, "..", "prefix", "lib")
        ffmpeg_bin = os.path.join(APP_DIR, "..", "ffmpeg", "bin")
        env["WINEPATH"] = ";".join(windows_path(p) for p in (prefix_lib, ffmpeg_bin) if os.path.isdir(p))
        return self

    def roaming_folder(self):
        """The prefix user's APPDATA, which only this module's runs use."""
        found = [p for p in glob.glob(os.path.join(self.env["WINEPREFIX"], "drive_c", "users", "*", "AppData",
                                                   "Roaming")) if "/Public/" not in p]
        if not found:
            raise RuntimeError("the Wine prefix has no user folder")
        return found[0]

    def key(self, *keys):
        for k in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", k], env=self.env, check=True)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=self.env, check=True)

    def picture(self, path):
        """The whole screen (the main window on it) as PNG, from the server's own
        copy of its screen (XWD, 32 bits per pixel), with no image tool needed."""
        with open(os.path.join(self.screen_dir, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        header = struct.unpack(">25I", data[:100])
        header_size, width, height = header[0], header[4], header[5]
        bits_per_pixel, bytes_per_line, colours = header[11], header[12], header[19]
        if bits_per_pixel != 32:
            raise RuntimeError("unexpected screen depth %d" % bits_per_pixel)
        pixels = header_size + colours * 12
        big_endian = header[7] == 1  # byte order
        rows = bytearray()
        for y in range(height):
            line = data[pixels + y * bytes_per_line:pixels + y * bytes_per_line + width * 4]
            rows.append(0)
            if big_endian:
                rows += bytes(b for i in range(0, len(line), 4) for b in line[i + 1:i + 4])
            else:
                rows += bytes(b for i in range(0, len(line), 4) for b in (line[i + 2], line[i + 1], line[i]))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False, timeout=60)
        end_processes(self.processes)
        shutil.rmtree(self.tmp, ignore_errors=True)


class Probe:
    """tovrelle-msaa-probe.exe: commands in, one JSON object per line out."""

    def __init__(self, desktop):
        self.process = subprocess.Popen(["wine", os.path.join(APP_DIR, "tovrelle-msaa-probe.exe"), "Tovrelle.exe"],
                                        env=desktop.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, encoding="utf-8", bufsize=1)
        self.lines = queue.Queue()
        self.events = []  # every line, in order
        self.marks = 0
        threading.Thread(target=self._read, daemon=True).start()
        ready = self._next(lambda line: line.get("kind") == "ready" or "error" in line, 90, "the probe")
        if "error" in ready or not ready.get("hook"):
            raise RuntimeError("probe: %r" % ready)

    def _read(self):
        for raw in self.process.stdout:
            raw = raw.strip()
            if raw.startswith("{"):
                self.lines.put(json.loads(raw))
        self.lines.put({"end": "probe"})

    def _next(self, accept, timeout, what):
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("timed out waiting for " + what)
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            self.events.append(line)
            if line.get("end") == "probe":
                raise AssertionError("the probe ended while waiting for " + what)
            if accept(line):
                return line

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def ask(self, command, end, timeout=120):
        """Runs a command and returns the lines it answered with."""
        start = len(self.events)
        self.send(command)
        self._next(lambda line: line.get("end") == end, timeout, command)
        return [line for line in self.events[start:-1] if line.get("kind") not in ("focus_event",)]

    def windows(self):
        return self.ask("windows", "windows")

    def walk(self, title=""):
        return self.ask(("walk " + title) if title else "walk", "walk")

    def focus(self):
        start = len(self.events)
        self.send("focus")
        line = self._next(lambda line: line.get("kind") == "focus", 120, "focus")
        element = [l for l in self.events[start:] if l.get("kind") == "focus_element"]
        return line, (element[0] if element else None)

    def mark(self):
        """Every focus event after this call came after what the test does next."""
        self.marks += 1
        name = "m%d" % self.marks
        self.send("mark " + name)
        self._next(lambda line: line.get("mark") == name, 120, "mark")

    def event(self, accept, what, timeout=60):
        return self._next(lambda line: "kind" in line and accept(line), timeout, what)

    def focus_event(self, accept, what, timeout=60):
        return self._next(lambda line: line.get("kind") == "focus_event" and accept(line), timeout, what)

    def close(self):
        try:
            self.send("quit")
            self.process.wait(20)
        except (OSError, subprocess.TimeoutExpired, ValueError):
            self.process.kill()


def media(folder):
    files = []
    for name, source in (("first tone.wav", "sine=frequency=440:duration=1"),
                         ("second tone.flac", "sine=frequency=660:duration=2"),
                         ("third tone.wav", "sine=frequency=880:duration=1")):
        path = os.path.join(folder, name)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, path], check=True)
        files.append(path)
    return files


class WindowsMsaa(unittest.TestCase):
    desktop = None

    @classmethod
    def setUpClass(cls):
        # unittest ends no class whose set-up failed: this one ends what it started.
        try:
            cls._start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def _start(cls):
        cls.program = cls.probe = None
        started = time.time()
        cls.desktop = WineDesktop()
        cls.desktop.start()
        cls.files = media(cls.desktop.tmp)
        config = os.path.join(cls.desktop.roaming_folder(), "Tovrelle")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "config.json"), "w") as f:
            json.dump({"check_updates_on_startup": False, "last_format_audio": "mp3"}, f)
        cls.program = subprocess.Popen(["wine", os.path.join(APP_DIR, "Tovrelle.exe")] +
                                       [windows_path(p) for p in cls.files], env=cls.desktop.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.probe = Probe(cls.desktop)
        cls.main = wait_until(lambda: cls._main_window(), 90, "the main window")
        # Every file is in, as the status bar says (its details may come later).
        wait_until(lambda: [w for w in cls.probe.walk("Tovrelle") if w.get("class") == "msctls_statusbar32"
                            and w.get("name", "").startswith("3 file(s)")], 90, "the three files")
        sys.stderr.write("started in %.1f s\n" % (time.time() - started))

    @classmethod
    def _main_window(cls):
        tops = [w for w in cls.probe.windows() if w.get("kind") == "top" and w.get("title") == "Tovrelle"]
        return tops[0] if tops else None

    def walk_with_ready_rows(self):
        """The main window's walk once the list's three rows say "Ready" (the
        details of each file are read after it is added)."""
        def ready():
            walk = self.probe.walk("Tovrelle")
            lists = {w["hwnd"] for w in walk if w.get("kind") == "window" and w.get("name") == MAIN_LIST}
            rows = [e for e in walk if e.get("kind") == "element" and e["hwnd"] in lists]
            return walk if rows and all("Status: Ready" in r.get("description", "") for r in rows) else None
        return wait_until(ready, 60, "the list's rows to be read as ready")

    @classmethod
    def tearDownClass(cls):
        if cls.desktop is None:
            return
        if cls.probe:
            cls.probe.close()
        if cls.program and cls.program.poll() is None:
            cls.program.terminate()
        cls.desktop.stop()

    def give_main_window_the_focus(self):
        """No window manager runs: a click on the status bar (which takes no
        focus itself) gives the main window the keyboard focus back."""
        bar = [w for w in self.probe.walk("Tovrelle") if w.get("class") == "msctls_statusbar32"][0]
        left, top, right, bottom = bar["rect"]
        self.desktop.click((left + right) // 2, (top + bottom) // 2)

    def focus_list(self):
        self.give_main_window_the_focus()
        for _ in range(25):
            focused, _ = self.probe.focus()
            if focused.get("class") == "wxDataView" and focused.get("name") == MAIN_LIST:
                return
            self.probe.mark()
            self.desktop.key("Tab")
            self.probe.focus_event(lambda e: e.get("child", 0) == 0, "the focus to move on Tab")
        self.fail("Tab never reached the list")

    def test_main_window_walk_reads_names_and_rows(self):
        walk = self.walk_with_ready_rows()
        with open(os.path.join(self.output_dir(), "main-window-walk.json"), "w") as f:
            json.dump(walk, f, indent=1, ensure_ascii=False)
        frame = walk[0]
        self.assertEqual(frame["name"], "Tovrelle")
        by_name = {w.get("name"): w for w in walk if w.get("kind") == "window" and w.get("visible")}
        for name in ("Start conversion", "Merge files", "Settings and quality", "Manage presets"):
            self.assertIn(name, by_name)
            self.assertEqual(by_name[name]["role"], ROLE_PUSH_BUTTON, name)
        self.assertEqual(by_name["Merge files"]["description"],
                         "Merge the listed files into one, using the selected output format.")
        self.assertEqual(by_name["Convert to"]["role_text"], "combo box")
        self.assertTrue(by_name["Convert to"]["value"].startswith("MP3"), by_name["Convert to"])
        # The window that takes the focus in the list reads as the list.
        inner = [w for w in walk if w.get("class") == "wxDataView" and w.get("visible")][0]
        self.assertEqual(inner["name"], MAIN_LIST)
        self.assertEqual(inner["role"], ROLE_LIST)
        self.assertEqual(inner["description"], LIST_TIP)
        self.assertFalse([w for w in walk if w.get("name") == "wxdataviewctrlmainwindow"])
        # Its rows: list items, the first cell as name, the others in the description.
        rows = [e for e in walk if e.get("kind") == "element" and e["hwnd"] == inner["hwnd"]]
        self.assertEqual([r["name"] for r in rows], ["first tone.wav", "second tone.flac", "third tone.wav"])
        self.assertEqual(rows[1]["description"], "Details (Codec/Bitrate): FLAC, Status: Ready")
        self.assertTrue(all(r["role"] == ROLE_LIST_ITEM for r in rows))
        # Every row id the lists hand out answers.
        lists = {w["hwnd"] for w in walk if w.get("kind") == "window" and w.get("role") == ROLE_LIST}
        broken = [e for e in walk if e.get("kind") == "element" and e["hwnd"] in lists and "name_error" in e]
        self.assertFalse(broken, "row ids that answer nothing: %r" % broken[:3])
        self.assert_children_answer(walk, "Main panel")
        # The program's own objects answer role and state themselves.
        unanswered = [w for w in walk if w.get("kind") == "window" and "role_error" in w]
        self.assertFalse(unanswered)
        self.desktop.picture(os.path.join(self.output_dir(), "main-window.png"))
        self.assertGreater(os.path.getsize(os.path.join(self.output_dir(), "main-window.png")), 1000)

    def assert_children_answer(self, walk, name):
        """Every child a window the program names hands out reads as an object or answers for its id."""
        window = [w for w in walk if w.get("kind") == "window" and w.get("name") == name][0]
        broken = [e for e in walk if e.get("kind") == "element" and e["hwnd"] == window["hwnd"] and "name_error" in e]
        self.assertFalse(broken, "%s: child ids that answer nothing: %r" % (name, broken[:3]))

    def output_dir(self):
        folder = OUTPUT_DIR or os.path.join(os.getcwd(), "test_windows_msaa.output")
        os.makedirs(folder, exist_ok=True)
        return folder

    def test_arrows_move_the_focus_through_readable_rows(self):
        self.walk_with_ready_rows()
        self.focus_list()
        focused, element = self.probe.focus()
        self.assertEqual(focused["name"], MAIN_LIST)
        self.assertIsNotNone(element, "the list names no focused row")
        start = element["child"]
        self.probe.mark()
        self.desktop.key("Down" if start < 3 else "Up")
        event = self.probe.focus_event(lambda e: e.get("child", 0) > 0, "a row's focus event")
        self.assertNotIn("name_error", event, event)
        self.assertEqual(event["role"], ROLE_LIST_ITEM)
        expected = ["first tone.wav", "second tone.flac", "third tone.wav"][event["child"] - 1]
        self.assertEqual(event["name"], expected)
        self.assertIn("Status: Ready", event["description"])
        self.assertTrue(event["state"] & STATE_FOCUSED, event)
        focused, element = self.probe.focus()
        self.assertEqual(element["child"], event["child"])

    def test_moving_a_file_tells_the_screen_reader_both_rows_changed(self):
        walk = self.walk_with_ready_rows()
        inner = [w for w in walk if w.get("class") == "wxDataView" and w.get("visible")][0]
        rows = [e["name"] for e in walk if e.get("kind") == "element" and e["hwnd"] == inner["hwnd"]]
        self.focus_list()
        _, element = self.probe.focus()
        start = element["child"]
        other = start + 1 if start < 3 else start - 1
        for key, first, second in (("alt+Down" if other > start else "alt+Up", start, other),
                                   ("alt+Down" if other < start else "alt+Up", other, start)):
            changed = {}

            def both_told(event):
                if event["kind"] == "description_change" and event.get("child") in (first, second):
                    changed[event["child"]] = event
                return len(changed) == 2
            self.probe.mark()
            self.desktop.key(key)
            self.probe.event(both_told, "both rows' change events")
            # Each row now reads the other file, with its own details.
            self.assertEqual(changed[first]["name"], rows[second - 1])
            self.assertEqual(changed[second]["name"], rows[first - 1])
            self.assertIn("Status: Ready", changed[second]["description"])
            rows[first - 1], rows[second - 1] = rows[second - 1], rows[first - 1]
            focused, element = self.probe.focus()
            self.assertEqual(element["child"], second)
            self.assertEqual(element["name"], rows[second - 1])

    def tab_cycle(self, backwards=False, limit=25):
        """The names the focus events read while Tab (or Shift+Tab) goes once round."""
        names = []
        first = None
        for _ in range(limit):
            self.probe.mark()
            self.desktop.key("shift+Tab" if backwards else "Tab")
            event = self.probe.focus_event(lambda e: e.get("child", 0) == 0, "the focus to move")
            key = event["hwnd"]
            if key == first:
                return names
            first = first or key
            self.assertTrue(event["state"] & STATE_FOCUSED, event)
            names.append(event.get("name", event.get("text")))
        self.fail("Tab never came round: %r" % names)

    def test_tab_and_shift_tab_read_every_control_by_name(self):
        self.focus_list()
        forward = self.tab_cycle()
        for name in ("Convert to", "Settings and quality", "Manage presets", "Start conversion", "Merge files",
                     MAIN_LIST):
            self.assertIn(name, forward)
        self.assertNotIn("wxdataviewctrlmainwindow", forward)
        backward = self.tab_cycle(backwards=True)
        # Shift+Tab visits the same controls in the opposite order.
        reverse = list(reversed(forward))
        self.assertTrue(any(backward == reverse[i:] + reverse[:i] for i in range(len(reverse))),
                        "%r is not %r backwards" % (backward, forward))

    def open_dialog_from(self, button, title_part):
        self.give_main_window_the_focus()
        for _ in range(20):
            focused, _ = self.probe.focus()
            if focused.get("name") == button:
                break
            self.probe.mark()
            self.desktop.key("Tab")
            self.probe.focus_event(lambda e: True, "the focus to move on Tab")
        self.assertEqual(focused.get("name"), button)
        self.desktop.key("space")
        return wait_until(lambda: [w for w in self.probe.windows() if w.get("kind") == "top"
                                   and title_part in w.get("title", "")], 60, "the dialog")[0]

    def test_format_settings_dialog_reads_its_controls(self):
        dialog = self.open_dialog_from("Settings and quality", "Configure settings for: ")
        walk = self.probe.walk(dialog["title"])
        self.assertEqual(walk[0]["name"], dialog["title"])
        self.assertEqual(walk[0]["role"], ROLE_DIALOG)
        with open(os.path.join(self.output_dir(), "settings-dialog-walk.json"), "w") as f:
            json.dump(walk, f, indent=1, ensure_ascii=False)
        self.assert_children_answer(walk, "Audio settings panel")
        names = self.tab_cycle()
        self.assertGreaterEqual(len(names), 3, names)
        self.assertTrue(all(names), names)
        self.assertIn("Cancel", [n.replace("&", "") for n in names])
        self.probe.mark()
        self.desktop.key("Escape")
        back = self.probe.focus_event(lambda e: e.get("name") == "Settings and quality", "the focus back")
        self.assertTrue(back["state"] & STATE_FOCUSED)

    def test_message_box_reads_its_text_and_button(self):
        self.give_main_window_the_focus()
        self.desktop.key("alt+h")
        self.desktop.key("a")
        box = wait_until(lambda: [w for w in self.probe.windows() if w.get("kind") == "top"
                                  and w.get("title") == "About"], 60, "the About box")[0]
        walk = self.probe.walk("About")
        self.assertEqual(walk[0]["name"], "About")
        texts = " ".join(w.get("name", "") for w in walk)
        self.assertIn("Tovrelle", texts)
        focused, _ = self.probe.focus()
        self.assertEqual(focused.get("name", "").replace("&", ""), "OK")
        self.probe.mark()
        self.desktop.key("Return")
        self.probe.focus_event(lambda e: e.get("name") != "OK", "the focus back in the main window")
        wait_until(lambda: not [w for w in self.probe.windows() if w.get("title") == "About"], 30, "the box to close")
        del box


def main():
    global APP_DIR
    args = sys.argv[1:]
    if args and not args[0].startswith("-"):
        APP_DIR = args.pop(0)
    if not APP_DIR or not os.path.isfile(os.path.join(APP_DIR, "Tovrelle.exe")):
        print("usage: test_windows_msaa.py BUILD-WIN/APP (the folder with Tovrelle.exe)", file=sys.stderr)
        sys.exit(2)
    APP_DIR = os.path.realpath(APP_DIR)
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
