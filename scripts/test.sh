#!/usr/bin/env bash
# Sets up, builds and runs every test; then runs the thread-sanitised tests (label tsan: the
# worker pool, the notify centre, the logger, the HTTP client, the connection manager and the
# service task manager) in a second build, and every test under AddressSanitizer and
# UndefinedBehaviorSanitizer in a third. Every build treats warnings as errors and goes
# through the compiler cache (scripts/compiler-cache.sh). Test artefacts (window grabs) land in
# build/artefacts. Then the Windows leg: the tree cross-built for 64-bit Windows and its
# tests run under Wine (scripts/windows/test.sh). `scripts/test.sh linux` or
# `scripts/test.sh windows` runs one leg alone.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
legs=${1:-all}
case "$legs" in
  all | linux | windows) ;;
  *) echo "usage: scripts/test.sh [linux|windows]" >&2; exit 2 ;;
esac
if [ "$legs" = windows ]; then
  exec "$here/scripts/windows/test.sh"
fi
"$here/scripts/setup.sh"
# shellcheck source=compiler-cache.sh
. "$here/scripts/compiler-cache.sh"

export VELMOR_BUILD_DIR=$here/build
"$here/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
export VELMOR_ARTEFACTS=$here/build/artefacts
mkdir -p "$VELMOR_ARTEFACTS"

# Tests that need a session bus or a keyring start private ones: none reaches the caller's.
(cd "$here/build" && env -u DBUS_SESSION_BUS_ADDRESS ctest --output-on-failure -j"$(nproc)" --timeout 600)

# The one suppressions file of the sanitised runs; each tool is handed the lines of its kinds.
supp=$here/scripts/sanitizer-suppressions.txt
velmor_suppressions() { # KINDS OUT: the lines of the kinds (a regex) into OUT
  grep -E "^($1):" "$supp" >"$2" || true
}

tsan=$here/build-tsan
cmake -S "$here" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=thread -DVELMOR_BUILD_BENCH=OFF \
  -DVELMOR_WERROR=ON "${velmor_cache_args[@]}" >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target velmor_tsan_tests
velmor_suppressions 'race|called_from_lib' "$tsan/tsan-suppressions.txt"
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$tsan/tsan-suppressions.txt" \
  env -u DBUS_SESSION_BUS_ADDRESS ctest --output-on-failure -L tsan -j"$(nproc)" --timeout 600)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer in a third
# build; any report fails its test. Only third-party libraries are suppressed, in one file.
asan=$here/build-asan
cmake -S "$here" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=address -DVELMOR_BUILD_BENCH=OFF \
  -DVELMOR_WERROR=ON "${velmor_cache_args[@]}" >/dev/null
cmake --build "$asan" -j"$(nproc)"
velmor_suppressions leak "$asan/lsan-suppressions.txt"
(cd "$asan" && VELMOR_ARTEFACTS="$asan/artefacts" \
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
  LSAN_OPTIONS="suppressions=$asan/lsan-suppressions.txt:print_suppressions=0" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  env -u DBUS_SESSION_BUS_ADDRESS ctest --output-on-failure -j"$(nproc)" --timeout 1200)

if [ "$legs" = all ]; then
  "$here/scripts/windows/test.sh"
fi
