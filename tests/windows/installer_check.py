#!/usr/bin/env python3
"""Checks the Windows installer under Wine, as the updater and a user meet it.

In a Wine prefix and on an X display of its own:
1. installs silently with exactly the switches the updater passes;
2. checks the installed files against the layout the installer was made
   from, the Start-menu shortcut, the uninstaller and its entry in
   Add/Remove Programs;
3. starts the installed program once (its configuration turns the update
   check off and asks for French, so that the installed catalogue is read),
   waits for its main window and closes it;
4. installs again while the program runs, as the updater's hand-over does:
   the installer must wait for the program to close, then replace its files;
5. uninstalls silently: the files, the shortcut and the entry are gone, the
   user's configuration is still there.

Usage: installer_check.py [--installer EXE] [--layout DIR] [--work DIR] [--display N]
Without --display, Xvfb picks a free display itself.
"""
import argparse
import filecmp
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time
from contextlib import contextmanager

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from own_display import start_xvfb  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The updater's hand-over states the switches in the PowerShell text it builds.
UPDATER_SOURCE = os.path.join(TOP, "src", "core", "online", "updater_handover.cpp")
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrelle"
PRODUCT_KEY = r"HKLM\Software\Tovrelle"
REQUIRED_FILES = ["Tovrelle.exe", "uninstall.exe", "bin/ffmpeg.exe", "bin/ffprobe.exe",
                  "docs/en/index.html", "docs/fr/index.html", "locales/fr/LC_MESSAGES/base.mo"]
HELPER = "tovrelle-probe-worker.exe"
# Upper bounds only: every wait ends as soon as what it waits for happens.
INSTALL_DEADLINE = 300
WINDOW_DEADLINE = 120
EXIT_DEADLINE = 120


class CheckFailed(Exception):
    pass


def updater_switches():
    """The installer's switches exactly as the updater passes them, read where
    the updater states them, so that the check follows any change there."""
    with open(UPDATER_SOURCE, encoding="utf-8") as f:
        found = re.search(r"-ArgumentList ((?:'/[A-Z]+',?)+)", f.read())
    if not found:
        raise CheckFailed(f"no installer switches found in {UPDATER_SOURCE}")
    return [switch.strip("'") for switch in found.group(1).split(",")]


def wait_until(what, condition, deadline):
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise CheckFailed(f"gave up after {deadline} s waiting for {what}")
        time.sleep(0.1)


class Wine:
    def __init__(self, prefix, display):
        self.env = dict(os.environ, WINEPREFIX=prefix, DISPLAY=display, WINEDEBUG="-all",
                        # No offer to download Mono or Gecko into a fresh prefix.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("WINEPATH", None)
        self.prefix = prefix

    def run(self, args, timeout, **kwargs):
        return subprocess.run(["wine"] + args, env=self.env, timeout=timeout, stdin=subprocess.DEVNULL,
                              capture_output=True, **kwargs)

    def start(self, args, log):
        return subprocess.Popen(["wine"] + args, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT)

    def unix_path(self, windows_path):
        out = subprocess.run(["winepath", "-u", windows_path], env=self.env, capture_output=True,
                             text=True, timeout=60)
        return out.stdout.strip()

    def folder_of(self, variable):
        out = self.run(["cmd", "/c", "echo", f"%{variable}%"], timeout=60, text=True)
        return self.unix_path(out.stdout.strip())

    def registry(self, key):
        """The values of `key` as a dict, or None when the key does not exist."""
        out = self.run(["reg", "query", key], timeout=60, text=True, errors="replace")
        if out.returncode != 0:
            return None
        values = {}
        for line in out.stdout.replace("\r", "").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2]
        return values

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)


@contextmanager
def own_display(number):
    """An Xvfb of this check's own: on `number`, or on a free display Xvfb picks."""
    try:
        server, display = start_xvfb(number=number)
    except RuntimeError as error:
        raise CheckFailed(str(error))
    try:
        yield display
    finally:
        server.terminate()
        server.wait(timeout=30)


class Check:
    def __init__(self, wine, installer, layout, work):
        self.wine, self.installer, self.layout, self.work = wine, installer, layout, work
        self.timings = []
        self.windows_installer = "Z:" + installer.replace("/", "\\")
        self.switches = updater_switches()

    def step(self, name, action):
        started = time.monotonic()
        action()
        self.timings.append((name, time.monotonic() - started))
        print(f"installer check: {name}: ok ({self.timings[-1][1]:.1f} s)", flush=True)

    # ---- the steps ----
    def prepare_prefix(self):
        shutil.rmtree(self.wine.prefix, ignore_errors=True)
        self.wine.run(["wineboot", "-i"], timeout=INSTALL_DEADLINE)
        self.install_dir = os.path.join(self.wine.unix_path(r"C:\Program Files"), "Tovrelle")
        self.appdata = self.wine.folder_of("APPDATA")
        self.temp = self.wine.folder_of("TEMP")
        self.shortcut = os.path.join(self.wine.folder_of("ProgramData"),
                                     "Microsoft", "Windows", "Start Menu", "Programs", "Tovrelle.lnk")
        if not os.path.isdir(self.appdata):
            raise CheckFailed(f"the prefix has no APPDATA folder ({self.appdata})")

    def install_silently(self):
        result = self.wine.run([self.windows_installer] + self.switches, timeout=INSTALL_DEADLINE)
        if result.returncode != 0:
            raise CheckFailed(f"the installer ended with {result.returncode}: {result.stdout!r} {result.stderr!r}")
        print(f"installer check: installed with {' '.join(self.switches)}", flush=True)

    def check_installed(self):
        missing = [f for f in REQUIRED_FILES if not os.path.isfile(os.path.join(self.install_dir, f))]
        if missing:
            raise CheckFailed(f"not installed: {missing}")
        for folder, _, files in os.walk(self.layout):
            for name in files:
                source = os.path.join(folder, name)
                installed = os.path.join(self.install_dir, os.path.relpath(source, self.layout))
                if not os.path.isfile(installed) or not filecmp.cmp(source, installed, shallow=False):
                    raise CheckFailed(f"{installed} differs from the layout's {source}")
        if not os.path.isfile(self.shortcut):
            raise CheckFailed(f"no Start-menu shortcut at {self.shortcut}")
        entry = self.wine.registry(UNINSTALL_KEY)
        if entry is None:
            raise CheckFailed("no uninstall entry in the registry")
        with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as f:
            declared = next(line for line in f if line.startswith("project(Tovrelle VERSION"))
        wanted = {
            "DisplayName": "Tovrelle",
            "InstallLocation": r"C:\Program Files\Tovrelle",
            "UninstallString": '"C:\\Program Files\\Tovrelle\\uninstall.exe"',
            "QuietUninstallString": '"C:\\Program Files\\Tovrelle\\uninstall.exe" /S',
        }
        for key, value in wanted.items():
            if entry.get(key) != value:
                raise CheckFailed(f"uninstall entry {key} is {entry.get(key)!r}, not {value!r}")
        version = entry.get("DisplayVersion", "")
        if not version or version.split("-")[0] not in declared:
            raise CheckFailed(f"uninstall entry DisplayVersion {version!r} is not the project's version")

    def write_user_config(self):
        folder = os.path.join(self.appdata, "Tovrelle")
        os.makedirs(folder, exist_ok=True)
        self.config_path = os.path.join(folder, "config.json")
        with open(self.config_path, "w", encoding="utf-8") as f:
            json.dump({"check_updates_on_startup": False, "ui_language": "fr"}, f)

    def start_program(self, log_name):
        log_path = os.path.join(self.work, log_name)
        log = open(log_path, "wb")
        program = self.wine.start([r"C:\Program Files\Tovrelle\Tovrelle.exe"], log)
        log.close()

        def main_window():
            if program.poll() is not None:
                raise CheckFailed(f"the program ended with {program.returncode} before showing a window")
            found = subprocess.run(["xdotool", "search", "--name", "^Tovrelle$"], env=self.wine.env,
                                   capture_output=True, text=True)
            return found.stdout.split()

        wait_until("the main window", main_window, WINDOW_DEADLINE)
        return program, log_path

    def close_program(self, program, log_path):
        # WM_CLOSE to its windows, as closing the main window does.
        self.wine.run(["taskkill", "/IM", "Tovrelle.exe"], timeout=60)
        try:
            program.wait(timeout=EXIT_DEADLINE)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the program did not end after its main window was closed")
        with open(log_path, encoding="utf-8", errors="replace") as f:
            log = f.read()
        if "=== APPLICATION FERMÉE PROPREMENT ===" not in log:
            raise CheckFailed(f"the program did not close cleanly; its log:\n{log}")
        return log

    def run_installed_program(self):
        program, log_path = self.start_program("program.log")
        log = self.close_program(program, log_path)
        # The installed catalogue: only an installation reads the compiled one.
        if "Langue 'fr' chargée depuis: mo." not in log:
            raise CheckFailed(f"the installed French catalogue was not loaded; the log:\n{log}")

    def install_over_running_program(self):
        # A file the new installation must restore, to show it really ran.
        manual = os.path.join(self.install_dir, "docs", "en", "index.html")
        with open(manual, "w") as f:
            f.write("stale")
        program, log_path = self.start_program("program-during-update.log")
        plugin_folders = set(glob.glob(os.path.join(self.temp, "ns*.tmp")))
        with open(os.path.join(self.work, "installer-during-update.log"), "wb") as log:
            installer = self.wine.start([self.windows_installer] + self.switches, log)
        # The installer unpacks its System plugin when it first asks whether
        # the program still runs: from then on it must be waiting, not failing.
        wait_until("the installer to look for the running program", lambda: [
            folder for folder in glob.glob(os.path.join(self.temp, "ns*.tmp"))
            if folder not in plugin_folders and os.path.isfile(os.path.join(folder, "System.dll"))
        ] or installer.poll() is not None, INSTALL_DEADLINE)
        if installer.poll() is not None:
            raise CheckFailed(f"the installer ended with {installer.returncode} while the program ran")
        self.close_program(program, log_path)
        try:
            code = installer.wait(timeout=INSTALL_DEADLINE)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the installer did not finish after the program closed")
        if code != 0:
            raise CheckFailed(f"the installer ended with {code} once the program had closed")
        self.check_installed()

    def uninstall_silently(self):
        entry = self.wine.registry(UNINSTALL_KEY)
        quiet = entry["QuietUninstallString"]
        uninstaller = quiet[1:quiet.index('"', 1)]
        result = self.wine.run([uninstaller, "/S"], timeout=INSTALL_DEADLINE)
        if result.returncode != 0:
            raise CheckFailed(f"the uninstaller ended with {result.returncode}")
        # The uninstaller hands over to a copy of itself outside the folder it
        # removes and returns at once: wait for what that copy does.
        wait_until("the installation folder to go", lambda: not os.path.exists(self.install_dir), EXIT_DEADLINE)
        wait_until("the uninstall entry to go", lambda: self.wine.registry(UNINSTALL_KEY) is None, EXIT_DEADLINE)
        if self.wine.registry(PRODUCT_KEY) is not None:
            raise CheckFailed(f"{PRODUCT_KEY} is left in the registry")
        if os.path.exists(self.shortcut):
            raise CheckFailed("the Start-menu shortcut is left")
        if not os.path.isfile(self.config_path):
            raise CheckFailed("the uninstaller removed the user's configuration")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--installer", default=os.path.join(TOP, "build-win", "Tovrelle-Setup.exe"))
    parser.add_argument("--layout", default=os.path.join(TOP, "build-win", "installer", "layout"))
    parser.add_argument("--work", default=os.path.join(TOP, "build-win", "installer-check"))
    parser.add_argument("--display", type=int, help="start Xvfb on this display number")
    args = parser.parse_args()
    installer, layout, work = (os.path.abspath(p) for p in (args.installer, args.layout, args.work))
    for path in (installer, layout):
        if not os.path.exists(path):
            print(f"installer check: {path} is missing (run scripts/windows/make-installer.sh)", file=sys.stderr)
            return 1
    os.makedirs(work, exist_ok=True)
    started = time.monotonic()
    with own_display(args.display) as display:
        wine = Wine(os.path.join(work, "wineprefix"), display)
        try:
            check = Check(wine, installer, layout, work)
            check.step("fresh Wine prefix", check.prepare_prefix)
            check.step("silent installation with the updater's switches", check.install_silently)
            check.step("installed files, shortcut and uninstall entry", check.check_installed)
            if not os.path.isfile(os.path.join(layout, HELPER)):
                print(f"installer check: note: {HELPER} is not in this build's layout", flush=True)
            check.write_user_config()
            check.step("the installed program starts and closes", check.run_installed_program)
            check.step("installation while the program runs waits for it", check.install_over_running_program)
            check.step("silent uninstallation", check.uninstall_silently)
        except (CheckFailed, subprocess.TimeoutExpired) as failure:
            print(f"installer check: FAILED: {failure}", file=sys.stderr, flush=True)
            return 1
        finally:
            wine.stop()
    # A failed run keeps its prefix to be looked at; a passed one frees the space.
    shutil.rmtree(wine.prefix, ignore_errors=True)
    print(f"installer check: passed in {time.monotonic() - started:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
