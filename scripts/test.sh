#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux suite (unit,
# catalogue, manual and end-to-end, the latter in their own headless desktop
# sessions), then the Windows half (cross-built from Debian's sources, run
# under Wine). Both halves run even when the first fails, so one run shows all.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" || exit 1
bash "$top/scripts/build.sh" || exit 1
(cd "$top/build" && ctest --output-on-failure --timeout 900 "$@")
linux=$?
bash "$top/scripts/windows/test.sh"
windows=$?
echo "test: Linux suite $([ $linux -eq 0 ] && echo passed || echo FAILED)," \
  "Windows half $([ $windows -eq 0 ] && echo passed || echo FAILED)"
[ $linux -eq 0 ] && [ $windows -eq 0 ]
