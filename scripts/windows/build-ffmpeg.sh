#!/usr/bin/env bash
# Cross-builds ffmpeg.exe and ffprobe.exe from Debian's ffmpeg source with the
# codecs ffmpeg carries itself, zlib (PNG) and LAME (MP3), all from Debian's
# source packages, into WORK_DIR/ffmpeg/bin: what the unit tests run under
# Wine. Static, so the programs need no DLL beside them.
# Usage: build-ffmpeg.sh WORK_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "$1")
jobs=${JOBS:-$(nproc)}
out="$work/ffmpeg"
[ -x "$out/bin/ffmpeg.exe" ] && [ -x "$out/bin/ffprobe.exe" ] && exit 0
bash "$top/scripts/windows/fetch-sources.sh" "$work" ffmpeg zlib lame
source_of() { ls -d "$work/sources/$1"-*/ | head -n 1; }
libs="$work/ffmpeg-libs"
mkdir -p "$libs/include" "$libs/lib"
if [ ! -e "$libs/lib/libz.a" ]; then
  rm -rf "$work/zlib-build" && cp -r "$(source_of zlib)" "$work/zlib-build"
  # Debian's tarball has no Windows makefile: the library is its top-level C files.
  (cd "$work/zlib-build" && for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
     inflate inftrees trees uncompr zutil; do x86_64-w64-mingw32-gcc -O2 -c "$c.c" || exit 1; done &&
   x86_64-w64-mingw32-ar rcs libz.a ./*.o) > "$work/zlib-build.log" 2>&1
  cp "$work/zlib-build/libz.a" "$libs/lib/" && cp "$work/zlib-build/zlib.h" "$work/zlib-build/zconf.h" "$libs/include/"
fi
if [ ! -e "$libs/lib/libmp3lame.a" ]; then
  rm -rf "$work/lame-build" && cp -r "$(source_of lame)" "$work/lame-build"
  (cd "$work/lame-build" && ./configure --host=x86_64-w64-mingw32 --prefix="$libs" --disable-shared --enable-static \
     --disable-frontend --disable-gtktest && make -j"$jobs" && make install) > "$work/lame-build.log" 2>&1
fi
source=$(source_of ffmpeg)
build="$work/ffmpeg-build"
rm -rf "$build"
mkdir -p "$build"
cd "$build"
# Nothing is taken from the build machine: no autodetected libraries, no
# pkg-config, no network protocols.
"$source/configure" --prefix="$out" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
  --cross-prefix=x86_64-w64-mingw32- --pkg-config=false --disable-autodetect --enable-w32threads \
  --disable-network --disable-doc --disable-debug --disable-ffplay --enable-static --disable-shared \
  --enable-zlib --enable-libmp3lame --extra-cflags="-I$libs/include" \
  --extra-ldflags="-static -static-libgcc -L$libs/lib" > "$build/configure.log" 2>&1
make -j"$jobs" > "$build/make.log" 2>&1
make install > "$build/install.log" 2>&1
