#!/usr/bin/env bash
# Builds the dependency sysroot of the Windows build (x86_64-w64-mingw32) from Debian's source
# packages: yaml-cpp, curl (Schannel, zlib), Qt 6 base (Core, Gui, Widgets, Test, the Windows
# and offscreen platform plugins), pugixml, fmt, nlohmann-json, the whole cpp-httplib header,
# GoogleTest, and OpenSSL for the test tools. Prints the sysroot's path on its last line.
#
# The sysroot lands in $VELMOR_WIN_CACHE (default /var/cache/velmor) under a name keyed by the
# hash of this file, so a second run only prints the path. Each dependency is built in a
# temporary folder and kept in a stage cache keyed by its own recipe, and the sysroot is moved
# into place only when every stage is complete: an interrupted run never leaves a sysroot that
# looks whole, and a rerun does not rebuild the stages that finished.
# Needs root for the packages when they are missing (see scripts/windows/setup.sh).
set -euo pipefail
shopt -s inherit_errexit

self=$(readlink -f "$0")
cache=${VELMOR_WIN_CACHE:-/var/cache/velmor}
jobs=${VELMOR_WIN_JOBS:-$(nproc)}
key=$(sha256sum "$self" | cut -c1-12)
sysroot=$cache/win-sysroot-$key

if [ -f "$sysroot/.complete" ]; then
  echo "$sysroot"
  exit 0
fi

mkdir -p "$cache/win-stages" "$cache/win-src"
exec 9>"$cache/win-sysroot.lock"
flock 9
if [ -f "$sysroot/.complete" ]; then
  echo "$sysroot"
  exit 0
fi

log() { echo "[sysroot $(date -u +%H:%M:%S)] $*" >&2; }
started=$(date +%s)

# A toolchain file for the dependencies; the project's own is cmake/WindowsToolchain.cmake.
# Sources and build folders of the stages. They stay after a failure, with the build logs, so
# a rerun goes on where the failed one stopped; a complete run removes them.
work=$cache/win-work
mkdir -p "$work"
trap 'status=$?; [ "$status" -eq 0 ] || echo "sysroot: failed; logs and build folders in $work" >&2' EXIT
cat >"$work/toolchain.cmake.new" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
# Rewritten only when it changed, so a rerun does not make the builds start over.
cmp -s "$work/toolchain.cmake.new" "$work/toolchain.cmake" 2>/dev/null ||
  mv "$work/toolchain.cmake.new" "$work/toolchain.cmake"
rm -f "$work/toolchain.cmake.new"
toolchain_hash=$(sha256sum "$work/toolchain.cmake" | cut -c1-12)

cross_cmake() { # SOURCE BUILD PREFIX ARGS...: configures, builds and installs one CMake project
  local src=$1 build=$2 prefix=$3
  shift 3
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$build.configure.log" 2>&1 ||
    { tail -n 40 "$build.configure.log" >&2; return 1; }
  cmake --build "$build" -j"$jobs" >"$build.build.log" 2>&1 ||
    { grep -B2 -A12 -m3 'error' "$build.build.log" >&2 || tail -n 40 "$build.build.log" >&2; return 1; }
  cmake --install "$build" >/dev/null
}

# --- Debian source packages, fetched with a private APT configuration ---------------------
apt_dir=$cache/win-src/apt
release() { awk '/^Suites:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources; }
fetch_source() { # PACKAGE: downloads it once and unpacks it into $work/src/PACKAGE
  local pkg=$1 dl=$cache/win-src/$1
  if ! ls "$dl"/*.dsc >/dev/null 2>&1; then
    if [ ! -f "$apt_dir/.updated" ]; then
      mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
      # The archives the machine already uses, with their source packages.
      sed 's/^Types:.*/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources \
        >"$apt_dir/parts/src.sources"
      cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt_dir/parts";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
EOF
      APT_CONFIG=$apt_dir/apt.conf apt-get update -qq >&2
      touch "$apt_dir/.updated"
    fi
    rm -rf "$dl.tmp" && mkdir -p "$dl.tmp"
    # The newest version first; a mirror may lack the update's sources, then the release's.
    (cd "$dl.tmp" && { APT_CONFIG=$apt_dir/apt.conf apt-get source --download-only -qq "$pkg" ||
      { rm -f ./*; APT_CONFIG=$apt_dir/apt.conf apt-get source --download-only -qq "$pkg/$(release)"; }; } >&2)
    rm -rf "$dl" && mv "$dl.tmp" "$dl"
  fi
  [ -f "$work/src/$pkg.unpacked" ] && return 0
  rm -rf "$work/src/$pkg"
  mkdir -p "$work/src"
  dpkg-source --no-check -x "$(ls "$dl"/*.dsc | head -n1)" "$work/src/$pkg" >/dev/null
  touch "$work/src/$pkg.unpacked"
}

source_version() { basename "$(ls "$cache/win-src/$1"/*.dsc 2>/dev/null | head -n1)" .dsc; }

# --- stages ------------------------------------------------------------------------------
stage_yaml_cpp() {
  fetch_source yaml-cpp
  cross_cmake "$work/src/yaml-cpp" "$work/b-yaml" "$1" -DYAML_CPP_BUILD_TESTS=OFF \
    -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF -DYAML_BUILD_SHARED_LIBS=OFF
}

stage_pugixml() {
  fetch_source pugixml
  cross_cmake "$work/src/pugixml" "$work/b-pugixml" "$1" -DBUILD_SHARED_LIBS=OFF \
    -DPUGIXML_BUILD_TESTS=OFF
}

stage_fmt() {
  fetch_source fmtlib
  cross_cmake "$work/src/fmtlib" "$work/b-fmt" "$1" -DFMT_TEST=OFF -DFMT_DOC=OFF \
    -DBUILD_SHARED_LIBS=OFF
}

stage_json() {
  fetch_source nlohmann-json3
  cross_cmake "$work/src/nlohmann-json3" "$work/b-json" "$1" -DJSON_BuildTests=OFF \
    -DJSON_Install=ON
}

stage_httplib() {
  # The single header as its authors ship it (Debian installs a split one needing its library).
  fetch_source cpp-httplib
  mkdir -p "$1/include"
  cp "$work/src/cpp-httplib/httplib.h" "$1/include/httplib.h"
}

stage_gtest() {
  cp -r /usr/src/googletest "$work/src/googletest"
  cross_cmake "$work/src/googletest" "$work/b-gtest" "$1" -DBUILD_GMOCK=ON \
    -Dgtest_disable_pthreads=OFF
}

stage_curl() {
  # Schannel takes the system's certificate store: no CA file or folder is built in.
  fetch_source curl
  cross_cmake "$work/src/curl" "$work/b-curl" "$1" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_ZLIB=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF
}

stage_openssl() {
  # For the test service and the stand-in core (HTTPS on loopback); the program itself uses
  # Schannel through curl.
  fetch_source openssl
  (cd "$work/src/openssl" &&
    ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$1" --libdir=lib \
      no-shared no-tests no-engine no-module >"$work/openssl.configure.log" 2>&1 &&
    make -j"$jobs" build_libs >"$work/openssl.build.log" 2>&1 &&
    make install_dev >/dev/null 2>&1) ||
    { tail -n 40 "$work/openssl.build.log" "$work/openssl.configure.log" >&2 2>/dev/null; return 1; }
}

stage_qtbase() {
  # Debian's own Qt 6 of the same version supplies moc, rcc, uic and the other host tools.
  # The C and C++ run-times (and winpthreads) are linked into the Qt DLLs and plugins, so
  # they need no MinGW DLL beside them. Tablet input is left out: Debian's source has no
  # wintab header (its licence is not free). Direct2D is kept: the DirectWrite font database
  # the Windows plugin uses is built only with it.
  fetch_source qt6-base
  cross_cmake "$work/src/qt6-base" "$work/b-qt" "$1" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_BENCHMARKS=OFF -DCMAKE_SHARED_LINKER_FLAGS=-static -DCMAKE_MODULE_LINKER_FLAGS=-static \
    -DCMAKE_EXE_LINKER_FLAGS=-static -DFEATURE_pkg_config=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF -DFEATURE_icu=OFF -DFEATURE_direct2d=ON -DFEATURE_system_freetype=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_tabletevent=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_system_libb2=OFF -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON
}

stages=(yaml_cpp pugixml fmt json httplib gtest curl openssl qtbase)

run_stage() { # NAME: builds the stage unless its cache entry exists; sets stage_out to it
  local name=$1 fn=stage_$1 recipe t0
  recipe=$( { declare -f cross_cmake "$fn"; echo "$toolchain_hash"; } | sha256sum | cut -c1-12)
  stage_out=$cache/win-stages/$name-$recipe
  if [ ! -f "$stage_out/.complete" ]; then
    t0=$(date +%s)
    log "building $name"
    rm -rf "$stage_out.tmp"
    mkdir -p "$stage_out.tmp"
    "$fn" "$stage_out.tmp"
    touch "$stage_out.tmp/.complete"
    rm -rf "$stage_out" && mv "$stage_out.tmp" "$stage_out"
    log "$name done in $(($(date +%s) - t0)) s"
  fi
}

assembled=$work/sysroot
rm -rf "$assembled"
mkdir -p "$assembled"
for s in "${stages[@]}"; do
  run_stage "$s"
  cp -a "$stage_out/." "$assembled/"
done
rm -f "$assembled/.complete"
for s in yaml-cpp pugixml fmtlib nlohmann-json3 cpp-httplib curl qt6-base openssl; do
  echo "$s $(source_version "$s")" >>"$assembled/SOURCES"
done
touch "$assembled/.complete"
rm -rf "$sysroot"
mv "$assembled" "$sysroot"
rm -rf "$work"
log "sysroot ready in $(($(date +%s) - started)) s: $sysroot"
echo "$sysroot"
