#!/usr/bin/env bash
# Sets up, builds and runs every test; then runs the thread-sanitised tests of the worker
# pool and the notify centre in a second build. Test artefacts (window grabs) land in
# build/artefacts.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"

export VELMOR_BUILD_DIR=$here/build
"$here/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
export VELMOR_ARTEFACTS=$here/build/artefacts
mkdir -p "$VELMOR_ARTEFACTS"

# Tests that need a session bus or a keyring start private ones: none reaches the caller's.
(cd "$here/build" && env -u DBUS_SESSION_BUS_ADDRESS ctest --output-on-failure -j"$(nproc)" --timeout 600)

tsan=$here/build-tsan
cmake -S "$here" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=thread -DVELMOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target velmor_tsan_tests
cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -L tsan -j"$(nproc)" --timeout 600
