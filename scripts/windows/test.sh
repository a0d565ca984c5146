#!/usr/bin/env bash
# The Windows half of the test run: builds the Windows program, its tests, the
# test ffmpeg and the installer from Debian's sources (under build-win/), then
# runs under Wine, on a display of its own: every unit-test executable suite
# by suite, the accessibility walk and the installer check.
# Usage: test.sh [build|run]   (both when not named)
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work="$top/build-win"
phase=${1:-all}
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs
# Which ffmpeg the Windows half builds: "--full" gives every encoder the format
# catalogue names (the test media's H.264 needs x264); empty, only the codecs
# ffmpeg carries, zlib and LAME.
ffmpeg_codecs=--full

if [ "$phase" != run ]; then
  set -e
  bash "$top/scripts/windows/install-toolchain.sh"
  bash "$top/scripts/windows/build-ffmpeg.sh" "$work" $ffmpeg_codecs
  bash "$top/scripts/windows/build.sh"
  bash "$top/scripts/windows/make-installer.sh"
  set +e
  [ "$phase" = build ] && exit 0
fi

results="$work/test-results"
rm -rf "$results" && mkdir -p "$results"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
# Every Wine process of one prefix runs under the same display.
fifo="$results/display.fifo"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>"$results/xvfb.log" &
xvfb_pid=$!
read -r -t 60 display < "$fifo" || { echo "windows tests: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
cleanup() { wineserver -k 2>/dev/null; kill "$xvfb_pid" 2>/dev/null; }
trap cleanup EXIT
wineboot -i >/dev/null 2>&1 && wineserver -w

status=0
for exe in unit_tests online_unit_tests audio_unit_tests; do
  echo "windows tests: $exe"
  if [ $exe = audio_unit_tests ]; then
    # One player at a time, each in its own process: Wine's sound system is shared.
    bash "$top/scripts/windows/run-unit-tests.sh" "$work/app/$exe.exe" "$results/$exe" 1 --each-test || status=1
  else
    # Wine's process starts fail now and then when many run at once: four at most.
    bash "$top/scripts/windows/run-unit-tests.sh" "$work/app/$exe.exe" "$results/$exe" $((jobs < 4 ? jobs : 4)) ||
      status=1
  fi
done
echo "windows tests: the program read through MSAA"
TOVRELLE_TEST_OUTPUT="$results/msaa" python3 "$top/tests/e2e/test_windows_msaa.py" "$work/app" || status=1
echo "windows tests: installer"
python3 "$top/tests/windows/installer_check.py" || status=1
exit $status
