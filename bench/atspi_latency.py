"""How quickly the window answers a screen reader while four conversions run.

Starts the program under the end-to-end harness (Xvfb, private session and
accessibility buses), lists four long tones, starts a conversion with four
converters at once and then reads one row at a time as a screen reader does
on a key press (three cells, by method calls never served from a cache),
while a stand-in screen reader listens to the program's events and asks each
event's source for its name and role, as Orca does. Prints p50/p95/max of a
row read in milliseconds (the idle window first, as the reference) and the
number of accessibility events per second during the run.

    /usr/bin/python3 bench/atspi_latency.py PROGRAM [PROGRAM...] [--samples N] [--rounds R]

With several programs (say a build before and after a change) the rounds
alternate between them so that other load on the machine falls on both.
"""
import argparse
import json
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import media  # noqa: E402
from harness import DesktopSession, RunningProgram  # noqa: E402


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


class ScreenReaderStandIn:
    """Listens to the events a screen reader listens to and, like one, asks the
    source of each event for its name and role, so the program pays for every
    event it emits as it does with Orca running."""

    EVENTS = ("object:property-change:accessible-name", "object:property-change:accessible-value",
              "object:state-changed", "object:children-changed", "object:visible-data-changed",
              "object:text-changed", "object:value-changed")

    def __init__(self, pyatspi):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.pyatspi = pyatspi
        self.count = 0
        for name in self.EVENTS:
            pyatspi.Registry.registerEventListener(self.on_event, name)

    def on_event(self, event):
        self.count += 1
        try:
            event.source.name
            event.source.getRoleName()
        except Exception:
            pass

    def pump(self):
        while self.context.iteration(False):
            pass

    def close(self):
        for name in self.EVENTS:
            self.pyatspi.Registry.deregisterEventListener(self.on_event, name)


def time_queries(program, table, samples, reader):
    """Each sample reads one row as a screen reader does on a key press: the
    three cells (method calls, never served from a cache) and their texts."""
    grid = table.queryTable()
    durations = []
    reader.count = 0
    began_all = time.perf_counter()
    for i in range(samples):
        reader.pump()
        began = time.perf_counter()
        for column in range(3):
            cell = grid.getAccessibleAt(i % 4, column)
            cell.queryText().getText(0, -1)
        durations.append(time.perf_counter() - began)
        time.sleep(0.05)
    reader.pump()
    rate = reader.count / (time.perf_counter() - began_all)
    return [d * 1000 for d in durations], rate


def one_round(session, binary, files, samples):
    appdata = tempfile.mkdtemp(prefix="appdata-", dir=session.tmp)
    os.makedirs(os.path.join(appdata, "Tovrelle"))
    with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
        json.dump({"last_format_audio": "mp3", "max_concurrent_jobs": 4}, f)
    program = RunningProgram(session, args=files, appdata=appdata, binary=binary)
    try:
        program.find("frame", "Tovrelle", timeout=30)
        table = program.find("table", "Audio files list")
        program.wait_for(lambda: len(program.table_rows(table)) == 4, timeout=60, message="rows")
        reader = ScreenReaderStandIn(session.pyatspi)
        idle, _ = time_queries(program, table, samples // 4, reader)
        session.key("alt+s")
        program.wait_for(lambda: sum(r[2].startswith("Converting") for r in program.table_rows(table)) == 4,
                         timeout=60, message="four jobs running")
        time.sleep(1)
        busy, rate = time_queries(program, table, samples, reader)
        return idle, busy, rate
    finally:
        if 'reader' in locals():
            reader.close()
        program.close()
        for path in files:
            out = path[:-4] + ".mp3"
            if os.path.exists(out):
                os.remove(out)


def describe(values):
    return "p50 %6.1f ms  p95 %6.1f ms  max %6.1f ms  (n=%d)" % (
        statistics.median(values), percentile(values, 0.95), max(values), len(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--samples", type=int, default=150)
    parser.add_argument("--rounds", type=int, default=2)
    options = parser.parse_args()

    session = DesktopSession().start()
    try:
        folder = tempfile.mkdtemp(prefix="src-", dir=session.tmp)
        files = [media.tone(os.path.join(folder, "tone%d.wav" % i), 900, 300 + 60 * i) for i in range(4)]
        results = {p: {"idle": [], "busy": [], "rates": []} for p in options.programs}
        for _ in range(options.rounds):
            for program in options.programs:
                idle, busy, rate = one_round(session, os.path.abspath(program), files, options.samples)
                results[program]["idle"] += idle
                results[program]["busy"] += busy
                results[program]["rates"].append(rate)
        for program, values in results.items():
            print(program)
            print("  idle window    " + describe(values["idle"]))
            print("  four jobs      " + describe(values["busy"]))
            print("  accessibility events per second during the jobs: " +
                  ", ".join("%.0f" % r for r in values["rates"]))
    finally:
        session.stop()


if __name__ == "__main__":
    main()
