#!/usr/bin/env bash
# Sets up, builds and runs every test; then runs the thread-sanitised tests of the worker
# pool and the notify centre in a second build. Test artefacts (window grabs) land in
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

export VELMOR_BUILD_DIR=$here/build
"$here/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
export VELMOR_ARTEFACTS=$here/build/artefacts
mkdir -p "$VELMOR_ARTEFACTS"

# A private D-Bus session with an unlocked keyring gives the secret-store tests a real peer.
dbus-run-session -- bash -c '
  echo -n velmor-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  cd "$0" && ctest --output-on-failure -j"$(nproc)" --timeout 600
' "$here/build"

tsan=$here/build-tsan
cmake -S "$here" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=thread -DVELMOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target velmor_tsan_tests
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -L tsan -j"$(nproc)" --timeout 600)

if [ "$legs" = all ]; then
  "$here/scripts/windows/test.sh"
fi
