#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, catalogue and
# end-to-end (the latter in their own headless desktop sessions). Tests run
# side by side on every core; the build's resource file lets at most two
# end-to-end modules run at once, and one Orca module at a time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
cd "$top/build"
ctest --output-on-failure --timeout 900 -j"$(nproc)" "$@"
