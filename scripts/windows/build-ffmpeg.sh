#!/usr/bin/env bash
# Cross-builds ffmpeg.exe and ffprobe.exe from Debian's ffmpeg source with the
# codecs ffmpeg carries itself (no external encoder libraries), into
# WORK_DIR/ffmpeg/bin: what the unit tests run under Wine. Static, so the
# programs need no DLL beside them.
# Usage: build-ffmpeg.sh WORK_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "$1")
jobs=${JOBS:-$(nproc)}
out="$work/ffmpeg"
[ -x "$out/bin/ffmpeg.exe" ] && [ -x "$out/bin/ffprobe.exe" ] && exit 0
bash "$top/scripts/windows/fetch-sources.sh" "$work" ffmpeg
source=$(ls -d "$work/sources/ffmpeg"-*/ | head -n 1)
build="$work/ffmpeg-build"
rm -rf "$build"
mkdir -p "$build"
cd "$build"
# Nothing is taken from the build machine: no autodetected libraries, no
# pkg-config, no network protocols.
"$source/configure" --prefix="$out" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
  --cross-prefix=x86_64-w64-mingw32- --pkg-config=false --disable-autodetect --enable-w32threads \
  --disable-network --disable-doc --disable-debug --disable-ffplay --enable-static --disable-shared \
  --extra-ldflags="-static -static-libgcc" > "$build/configure.log" 2>&1
make -j"$jobs" > "$build/make.log" 2>&1
make install > "$build/install.log" 2>&1
