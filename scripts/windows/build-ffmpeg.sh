#!/usr/bin/env bash
# Cross-builds ffmpeg.exe, ffprobe.exe and ffmpeg's static libraries (which the
# probe helper links) from Debian's ffmpeg source into WORK_DIR/ffmpeg, with
# every codec library from its own Debian source package. Static, so the
# programs need no DLL beside them.
#   (default)  the codecs ffmpeg carries itself, zlib (PNG) and LAME (MP3):
#              what the unit tests run under Wine;
#   --full     also Opus, Vorbis (with Ogg), x264 and WebP: every encoder the
#              format catalogue names. x264 makes the programs GPL.
# Usage: build-ffmpeg.sh WORK_DIR [--full]
# Prints the wall time of each library and of ffmpeg; they are kept in
# WORK_DIR/ffmpeg-times.txt.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "$1")
variant=tests
case "${2:-}" in
  "") ;;
  --full) variant=full ;;
  *) echo "usage: build-ffmpeg.sh WORK_DIR [--full]" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
out="$work/ffmpeg"
# The codec libraries go into ffmpeg's own prefix: the libav*.pc files then
# name one library folder for everything a static link needs.
if [ -x "$out/bin/ffmpeg.exe" ] && [ -x "$out/bin/ffprobe.exe" ] && [ "$(cat "$out/variant" 2>/dev/null)" = "$variant" ]
then
  exit 0
fi
codec_packages=(zlib lame)
[ "$variant" = full ] && codec_packages+=(libogg libvorbis opus x264 libwebp)
bash "$top/scripts/windows/fetch-sources.sh" "$work" ffmpeg "${codec_packages[@]}"
source_of() { ls -d "$work/sources/$1"-*/ | head -n 1; }
times="$work/ffmpeg-times.txt"
: > "$times"

# The processor time of every command this shell has waited for, in seconds,
# from what `times` wrote (it must run in this shell, not in a subshell).
children_cpu() {
  awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$1"
}
timed() {  # name command...: runs the command, logs its wall and processor times
  local name=$1 start end cpu_start cpu_end
  shift
  times > "$work/.ffmpeg-cpu"
  cpu_start=$(children_cpu "$work/.ffmpeg-cpu")
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  times > "$work/.ffmpeg-cpu"
  cpu_end=$(children_cpu "$work/.ffmpeg-cpu")
  printf '%-8s %6.1f s wall %6.1f s CPU (%s jobs)\n' "$name" "$(awk "BEGIN {print $end - $start}")" \
    "$(awk "BEGIN {print $cpu_end - $cpu_start}")" "$jobs" | tee -a "$times"
}

# Every library is built in a fresh copy of its source, its log beside it.
fresh_copy() {  # package -> build folder
  local build="$work/ffmpeg-deps/$1"
  rm -rf "$build" && mkdir -p "$work/ffmpeg-deps" && cp -a "$(source_of "$1")" "$build"
  echo "$build"
}

autotools_lib() {  # package configure-options...
  local package=$1 build
  shift
  build=$(fresh_copy "$package")
  # Debian's patches touch some Makefile.am: the shipped Makefile.in are kept,
  # with no autotools run.
  local keep=(ACLOCAL=true AUTOMAKE=true AUTOCONF=true AUTOHEADER=true)
  (cd "$build" && ./configure --host=$triple --prefix="$out" --disable-shared --enable-static "$@" &&
     make -j"$jobs" "${keep[@]}" && make install "${keep[@]}") > "$build.log" 2>&1
}

build_zlib() {
  local build
  build=$(fresh_copy zlib)
  # Debian's tarball has no Windows makefile: the library is its top-level C files.
  (cd "$build" && for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
     inflate inftrees trees uncompr zutil; do $triple-gcc -O2 -c "$c.c" || exit 1; done &&
   $triple-ar rcs libz.a ./*.o) > "$build.log" 2>&1
  install -D -m 0644 "$build/libz.a" "$out/lib/libz.a"
  install -D -m 0644 -t "$out/include" "$build/zlib.h" "$build/zconf.h"
}

# 8-bit only: the pixel formats offered are 8-bit, and every further depth
# is one more copy of the encoder to compile.
build_x264() {
  local build
  build=$(fresh_copy x264)
  (cd "$build" && ./configure --host=$triple --cross-prefix=$triple- --prefix="$out" --enable-static \
     --disable-cli --disable-opencl --disable-avs --disable-swscale --disable-lavf --disable-ffms \
     --disable-gpac --disable-lsmash --bit-depth=8 && make -j"$jobs" && make install) > "$build.log" 2>&1
}

rm -rf "$out"
mkdir -p "$out/lib" "$out/include"
export PKG_CONFIG_LIBDIR="$out/lib/pkgconfig" PKG_CONFIG_PATH="" PKG_CONFIG_SYSROOT_DIR=""
timed zlib build_zlib
timed lame autotools_lib lame --disable-frontend --disable-gtktest
codec_options=(--enable-zlib --enable-libmp3lame)
if [ "$variant" = full ]; then
  timed ogg autotools_lib libogg
  timed vorbis autotools_lib libvorbis --with-ogg="$out" --disable-oggtest
  # Its configure asks for _FORTIFY_SOURCE, whose checks MinGW only has in
  # libssp, which ffmpeg's link does not name.
  timed opus autotools_lib opus --disable-doc --disable-extra-programs CFLAGS="-O2 -D_FORTIFY_SOURCE=0"
  timed x264 build_x264
  timed webp autotools_lib libwebp --enable-libwebpmux --disable-libwebpdemux \
    --disable-png --disable-jpeg --disable-tiff --disable-gif --disable-wic --disable-gl --disable-sdl
  codec_options+=(--enable-gpl --enable-libvorbis --enable-libopus --enable-libx264 --enable-libwebp)
fi

build_ffmpeg() {
  local build="$work/ffmpeg-build"
  rm -rf "$build" && mkdir -p "$build"
  cd "$build"
  # Nothing is taken from the build machine: no autodetected libraries,
  # pkg-config sees the codec libraries built above only, no network protocols.
  "$(source_of ffmpeg)/configure" --prefix="$out" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=$triple- --pkg-config=pkg-config --pkg-config-flags=--static --disable-autodetect \
    --enable-w32threads --disable-network --disable-doc --disable-debug --disable-ffplay --enable-static \
    --disable-shared "${codec_options[@]}" --extra-cflags="-I$out/include" \
    --extra-ldflags="-static -static-libgcc -L$out/lib" > "$build/configure.log" 2>&1
  make -j"$jobs" > "$build/make.log" 2>&1
  make install > "$build/install.log" 2>&1
  cd - > /dev/null
}
timed ffmpeg build_ffmpeg
echo "$variant" > "$out/variant"
ls -l "$out/bin/ffmpeg.exe" "$out/bin/ffprobe.exe" | awk '{print $5, $9}' | tee -a "$times"
