#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux suite (unit,
# catalogue, manual and end-to-end, the latter in their own headless desktop
# sessions), then the Windows half (cross-built from Debian's sources, run
# under Wine). Both halves run even when the first fails, so one run shows all.
# Linux tests run side by side on every core; the build's resource file lets at
# most two end-to-end modules run at once, and one Orca module at a time.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" || exit 1
bash "$top/scripts/build.sh" || exit 1
# The Windows build is compiling while the Linux tests, which mostly wait on
# windows, voices and converters, use little of the processor; it yields to them.
mkdir -p "$top/build-win"
nice -n 15 bash "$top/scripts/windows/test.sh" build > "$top/build-win/build.log" 2>&1 &
windows_build=$!
(cd "$top/build" && ctest --output-on-failure --timeout 900 -j"$(nproc)" "$@")
linux=$?
echo "test: waiting for the Windows build (log: build-win/build.log)"
if wait $windows_build; then
  bash "$top/scripts/windows/test.sh" run
  windows=$?
else
  tail -n 40 "$top/build-win/build.log"
  windows=1
fi
echo "test: Linux suite $([ $linux -eq 0 ] && echo passed || echo FAILED)," \
  "Windows half $([ $windows -eq 0 ] && echo passed || echo FAILED)"
[ $linux -eq 0 ] && [ $windows -eq 0 ]
