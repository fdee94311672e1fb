#!/usr/bin/env bash
# Configures and builds velmor into build/ (or $VELMOR_BUILD_DIR), every warning an error,
# through the compiler cache (scripts/compiler-cache.sh). Extra arguments go to cmake.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMOR_BUILD_DIR:-$here/build}
# shellcheck source=compiler-cache.sh
. "$here/scripts/compiler-cache.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_WERROR=ON "${velmor_cache_args[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
