#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tovrelle with the given paths.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
exec "$top/build/Tovrelle" "$@"
