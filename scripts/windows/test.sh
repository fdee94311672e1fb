#!/usr/bin/env bash
# The Windows leg of the tests: installs the cross toolchain and Wine, builds the dependency
# sysroot once (cached outside the checkout), cross-builds the whole tree into build-win/
# (or $VELMOR_WIN_BUILD_DIR), makes the folder for a clean Windows and checks its imports,
# then runs the test suites under Wine inside Xvfb with one wine server for the whole run.
# Extra arguments go to ctest (e.g. -R logger).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELMOR_WIN_BUILD_DIR:-$here/build-win}

"$here/scripts/windows/setup.sh"
# Each wine server makes a folder below TMPDIR for its socket (wine-XXXXXX, named after its
# prefix) and leaves it there when it ends. A folder of this run takes them, from the build's
# test discovery on, and goes with it.
wine_tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmor-wine.XXXXXX")
trap 'rm -rf "$wine_tmp"' EXIT
export TMPDIR=$wine_tmp
# shellcheck source=common.sh
. "$here/scripts/windows/common.sh"
velmor_win_configure "$build"
cmake --build "$build" -j"$(nproc)"
"$here/scripts/windows/package.sh" "$build" >/dev/null

velmor_win_prefix "$build/wineprefix"
# Screenshots of the Wine session land beside the Linux ones.
export VELMOR_ARTEFACTS=${VELMOR_ARTEFACTS:-$here/build/artefacts}
mkdir -p "$VELMOR_ARTEFACTS"

# The offscreen platform draws with FreeType from one folder: Latin and CJK faces.
fonts=$build/fonts
mkdir -p "$fonts"
ln -sf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$fonts/"
export QT_QPA_FONTDIR="Z:${fonts//\//\\}"

# Suites that need the Windows side of the platform layer still to come are left out; the
# list says which and why.
pending=$( { grep -v '^[[:space:]]*\(#\|$\)' "$here/scripts/windows/pending-tests.txt" || true; } | paste -sd'|' -)

export VELMOR_CTEST_ARGS="--output-on-failure -j$(nproc) --timeout 600 ${pending:+-E ($pending)}"
export VELMOR_UNSTARTED=$here/scripts/windows/unstarted-cases.sh
# Wine's sockets are the machine's own. Where the system allows it (as root), the whole run
# gets a network of its own with only a loopback, as the Linux suites' private networks do:
# another test run on the machine cannot then take the core's ports (the 9300, 9600 and 9900
# ranges) between the program's choice and the core's bind, and the thousands of ended
# connections other runs leave do not slow Wine's connection-table queries, which one
# thread of Wine serves for every process.
isolate=()
if [ "$(id -u)" = 0 ] && command -v ip >/dev/null && unshare --net true 2>/dev/null; then
  isolate=(unshare --net bash -c 'ip link set lo up && exec "$@"' isolate)
fi
"${isolate[@]}" xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  /usr/lib/wine/wineserver -p
  # Wine starts its own services with the first program of a server, and the desktop
  # process with the first program that needs it; each holds the output pipes of the
  # program that started it open, which ctest would wait on until its time-out. So a
  # program that prints nothing starts them before any test, and another stays (waiting
  # on a pipe of its own) so that the desktop is never closed and started again by a test.
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
  keeper=$(mktemp -u)
  mkfifo "$keeper"
  /usr/lib/wine/wine64 cmd /c pause <"$keeper" >/dev/null 2>&1 &
  exec 9>"$keeper"
  rm -f "$keeper"
  for i in $(seq 300); do
    pgrep -f "cmd[.]exe /c pause" >/dev/null && break
    sleep 0.1
  done
  cd "$0" || exit 1
  rm -f Testing/Temporary/LastTestsFailed.log
  ctest $VELMOR_CTEST_ARGS "${@}"
  status=$?
  # A Wine process now and then dies while it starts on a loaded machine, before any code of
  # the test runs (its output shows no test running): such a case runs once more, alone, and
  # counts by that run. A case that failed in its own code fails the run. Both kinds are named.
  failed=Testing/Temporary/LastTestsFailed.log
  if [ $status -ne 0 ] && [ -s "$failed" ]; then
    names=$(cut -d: -f2- "$failed")
    unstarted=$(bash "$VELMOR_UNSTARTED" .)
    own=$(printf "%s\n" "$names" | grep -vxF -f <(printf "%s\n" "$unstarted") || true)
    echo "Never started (Wine):" $unstarted
    echo "Failed in their own code:" $own
    if [ -n "$unstarted" ]; then
      echo "Those that never started run once more, alone."
      pattern=$(printf "%s\n" "$unstarted" | sed "s/[][\\^$.*+?()|]/\\\\&/g" | paste -sd"|" -)
      ctest $VELMOR_CTEST_ARGS "${@}" -j1 -R "^($pattern)\$"
      again=$?
      [ -z "$own" ] && status=$again
    fi
  fi
  /usr/lib/wine/wineserver -k >/dev/null 2>&1
  exec 9>&-
  wait
  exit $status
' "$build" "$@"
