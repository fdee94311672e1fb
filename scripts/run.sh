#!/usr/bin/env bash
# Sets up, builds and runs velmor. Arguments go to the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
export VELMOR_BUILD_DIR=$here/build
"$here/scripts/build.sh"
exec "$here/build/bin/velmor" "$@"
