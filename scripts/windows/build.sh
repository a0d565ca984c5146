#!/usr/bin/env bash
# Builds the Windows program, its tests and their libraries on this Debian
# machine: MinGW-w64 cross compilers, libraries from Debian's source packages.
# Everything goes under build-win/ (the libraries are built once).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work="$top/build-win"
bash "$top/scripts/windows/install-toolchain.sh"
bash "$top/scripts/windows/build-deps.sh" "$work"
# The real path: wx-config names its folders by it, and CMake finds only inside the prefix it is given.
export TOVRELLE_WINDOWS_PREFIX="$(cd "$work/prefix" && pwd -P)"
# The ffmpeg build-ffmpeg.sh made, when it did (its variant file says so): laid
# in bin/, and its libav gives the probe helper.
ffmpeg_dir=
[ -e "$work/ffmpeg/variant" ] && ffmpeg_dir="$(cd "$work/ffmpeg/bin" && pwd -P)"
cmake -S "$top" -B "$work/app" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DwxWidgets_CONFIG_EXECUTABLE="$TOVRELLE_WINDOWS_PREFIX/bin/wx-config" \
  -DTOVRELLE_WINDOWS_FFMPEG_DIR="$ffmpeg_dir"
cmake --build "$work/app" -j"${JOBS:-$(nproc)}" "$@"
