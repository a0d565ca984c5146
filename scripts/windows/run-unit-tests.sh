#!/bin/bash
# Runs one Windows unit-test executable under Wine, one suite at a time (a
# thrown start error ends a whole gtest executable), each under a time limit.
# Usage: run-unit-tests.sh EXE OUTDIR [JOBS] [--each-test]
# --each-test runs every test in a process of its own: Wine's sound system keeps
# a device a player closed for a while, and the next test's player would meet it.
# Needs WINEPREFIX and DISPLAY set (every Wine process of a prefix on one display).
set -u
exe=$(realpath "$1")
out=$2
jobs=${3:-2}
each_test=${4:-}
mkdir -p "$out"
prefix_lib=${TOVRELLE_WINDOWS_PREFIX:-$(dirname "$exe")/../prefix}/lib
windows_path() { echo "Z:$(realpath "$1" | tr / '\\')"; }
# PortAudio's DLL, and the Windows ffmpeg.exe/ffprobe.exe when they are built.
WINEPATH=$(windows_path "$prefix_lib")
ffmpeg_bin=$(dirname "$exe")/../ffmpeg/bin
[ -d "$ffmpeg_bin" ] && WINEPATH="$WINEPATH;$(windows_path "$ffmpeg_bin")"
export WINEPATH
export WINEDEBUG=${WINEDEBUG:--all}
if [ "$each_test" = --each-test ]; then
    # "Suite." lines, then "  Test" lines (a parameter follows after "#").
    wine "$exe" --gtest_list_tests 2>/dev/null | tr -d '\r' |
        awk '/^[A-Za-z0-9_\/]+\.$/ { suite = $1; next } /^  [A-Za-z0-9_\/]+/ { print suite $1 }' |
        sed 's/\.$//' > "$out/suites.txt"
else
    wine "$exe" --gtest_list_tests 2>/dev/null | tr -d '\r' | grep -E '^[A-Za-z0-9_/]+\.$' | sed 's/\.$//' > "$out/suites.txt"
fi
run_suite() {
    local suite=$1 file
    file="$out/$(echo "$suite" | tr '/' '_').log"
    # Wine's sound driver reads ALSA's configuration from the Unix side: each
    # suite gets a file of its own, which the player's tests point at a file
    # recorder (a device that discards the sound until then).
    export ALSA_CONFIG_PATH="$(realpath "$out")/$(echo "$suite" | tr '/' '_').asound.conf"
    echo 'pcm.!default { type null }' > "$ALSA_CONFIG_PATH"
    local filter="$suite.*"
    case $suite in *.*) filter=$suite ;; esac
    timeout 300 wine "$exe" --gtest_filter="$filter" < /dev/null > "$file" 2>&1
    echo "rc=$?" >> "$file"
}
export -f run_suite
export exe out
xargs -a "$out/suites.txt" -P "$jobs" -I{} bash -c 'run_suite "$@"' _ {}
if [ "$each_test" = --each-test ]; then
    # A child ffmpeg.exe that Wine starts but never runs (no output, the
    # converter's time-out) has been seen here a few times in many runs, never
    # on Linux and never twice in a row: a test that fails once runs once more,
    # alone, and is named, so the retry stays in sight.
    while read -r unit; do
        file="$out/$(echo "$unit" | tr '/' '_').log"
        tr -d '\r' < "$file" | grep -aq '^\[  PASSED  \] 1 test' && continue
        echo "  run again after a failure: $unit (first run: $file.first)"
        mv "$file" "$file.first"
        run_suite "$unit"
    done < "$out/suites.txt"
fi
passed=0 failed=0 broken=()
while read -r suite; do
    file="$out/$(echo "$suite" | tr '/' '_').log"
    p=$(tr -d '\r' < "$file" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p')
    f=$(tr -d '\r' < "$file" | sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*listed below.*/\1/p')
    if [ -z "$p" ]; then broken+=("$suite ($(tail -1 "$file"))"); continue; fi
    passed=$((passed + p)); failed=$((failed + ${f:-0}))
done < "$out/suites.txt"
echo "passed $passed failed $failed suites-without-result ${#broken[@]}"
for b in "${broken[@]}"; do echo "  no result: $b"; done
cat "$out"/*.log | tr -d '\r' | grep -aE '^\[  FAILED  \] [A-Za-z]' | grep -av 'listed below' | sed 's/ (.*//' | sort -u > "$out/failed.txt"
cat "$out/failed.txt"
[ -s "$out/suites.txt" ] || { echo "  no suite listed: the executable did not start"; exit 1; }
[ "$failed" -eq 0 ] && [ ${#broken[@]} -eq 0 ]
