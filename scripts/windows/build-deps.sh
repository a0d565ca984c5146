#!/usr/bin/env bash
# Cross-builds the Windows program's libraries from Debian's source packages
# into WORK_DIR/prefix (static libraries, no DLL but PortAudio's).
# Usage: build-deps.sh WORK_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "$1")
prefix="$work/prefix"
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
toolchain="$top/cmake/mingw-w64.cmake"
mkdir -p "$prefix" "$work/deps"
export TOVRELLE_WINDOWS_PREFIX="$prefix"

bash "$top/scripts/windows/fetch-sources.sh" "$work" pcre2 uchardet fmtlib spdlog nlohmann-json3 cpp-httplib \
  googletest curl portaudio19 wxwidgets3.2

source_of() { ls -d "$work/sources/$1"-*/ | head -n 1; }
done_mark() { [ -e "$work/deps/.$1.done" ]; }
mark_done() { touch "$work/deps/.$1.done"; }

cmake_dep() {  # name source-package cmake-options...
  local name=$1 package=$2
  shift 2
  done_mark "$name" && return 0
  echo "build-deps: $name"
  local build="$work/deps/$name"
  rm -rf "$build"
  cmake -S "$(source_of "$package")" -B "$build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" > "$build.log" 2>&1
  cmake --build "$build" -j"$jobs" >> "$build.log" 2>&1
  cmake --install "$build" >> "$build.log" 2>&1
  mark_done "$name"
}

cmake_dep pcre2 pcre2 -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_TESTS=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_SUPPORT_JIT=OFF
# A static pcre2 is only linked right when its users say so.
sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DPCRE2_STATIC/;/-DPCRE2_STATIC.*-DPCRE2_STATIC/s/ -DPCRE2_STATIC$//' \
  "$prefix/lib/pkgconfig/libpcre2-8.pc"
cmake_dep uchardet uchardet -DBUILD_BINARY=OFF -DBUILD_STATIC=ON
cmake_dep fmt fmtlib -DFMT_TEST=OFF -DFMT_DOC=OFF
cmake_dep spdlog spdlog -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF
cmake_dep nlohmann-json nlohmann-json3 -DJSON_BuildTests=OFF
cmake_dep googletest googletest -Dgtest_force_shared_crt=ON
cmake_dep curl curl -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_USE_LIBSSH2=OFF \
  -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_DISABLE_LDAP=ON
cmake_dep portaudio portaudio19 -DPA_USE_WASAPI=ON -DPA_USE_WMME=ON -DPA_USE_DS=OFF -DPA_USE_WDMKS=OFF \
  -DPA_USE_ASIO=OFF -DPA_BUILD_SHARED=ON -DPA_BUILD_STATIC=OFF

if ! done_mark cpp-httplib; then
  # Header only; its users find it through pkg-config, as on Linux.
  install -D -m 0644 "$(source_of cpp-httplib)/httplib.h" "$prefix/include/httplib.h"
  mkdir -p "$prefix/lib/pkgconfig"
  cat > "$prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ header-only HTTP library
Version: 0.11.4
Cflags: -I\${includedir}
Libs: -lws2_32 -lcrypt32
PC
  mark_done cpp-httplib
fi

if ! done_mark wxwidgets; then
  echo "build-deps: wxwidgets"
  build="$work/deps/wxwidgets"
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$(source_of wxwidgets3.2)/configure" --host=$triple --build=x86_64-linux-gnu \
      CC=$triple-gcc-posix CXX=$triple-g++-posix --prefix="$prefix" --with-msw --disable-shared \
      --enable-accessibility --without-libpng --without-libjpeg --without-libtiff --without-zlib \
      --without-expat --without-liblzma --without-opengl --with-regex=builtin --disable-xrc --disable-html \
      --disable-aui --disable-propgrid --disable-ribbon --disable-richtext --disable-stc --disable-webview \
      --disable-mediactrl --disable-svg --disable-webrequest --disable-tests --disable-sys-libs \
      > "$build.log" 2>&1 && make -j"$jobs" >> "$build.log" 2>&1 && make install >> "$build.log" 2>&1)
  mark_done wxwidgets
fi
echo "build-deps: every library is in $prefix"
