"""The libraries only some commands need are loaded by those commands: the
program itself names none of them, so the loader never maps or relocates
them before the first window. Fails on a program that links one directly
again (a library named in its NEEDED entries, or a function of one left
undefined for the loader to find, which would also mean the on-demand
definitions were bypassed).

Usage: check_start_libraries.py PROGRAM
"""
import re
import subprocess
import sys

# What each library is for, as the failure tells it.
ON_DEMAND = {
    "libcurl": "online services (update checks, reports)",
    "libportaudio": "the preview player",
}
# Functions those libraries export, as their names begin.
ON_DEMAND_FUNCTIONS = re.compile(r"^(curl_|Pa_)")


def needed_libraries(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def undefined_functions(program):
    out = subprocess.run(["nm", "-D", "--undefined-only", program], capture_output=True, text=True,
                         check=True).stdout
    return [line.split()[-1] for line in out.splitlines() if line.strip()]


def faults(needed, undefined):
    found = []
    for library in needed:
        for prefix, purpose in ON_DEMAND.items():
            if library.startswith(prefix + ".") or library.startswith(prefix + "-"):
                found.append(f"{library} is loaded at start; it is for {purpose} and must be loaded on demand")
    for name in undefined:
        symbol = name.split("@")[0]
        if ON_DEMAND_FUNCTIONS.match(symbol):
            found.append(f"{symbol} is left to the loader instead of the on-demand definition")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    found = faults(needed_libraries(program), undefined_functions(program))
    for fault in found:
        print(f"start libraries: {fault}")
    if not found:
        print(f"start libraries: {program} loads none of {', '.join(sorted(ON_DEMAND))} at start")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
