#!/usr/bin/env bash
# Sets up, cross-builds and runs velmor.exe under Wine against the test subscription service
# (the Linux build of tools/test_service) on loopback, with the stand-in core in
# build-win/bin/Assets/syscode.exe. Arguments go to the program. Sign in with the fixture's
# account: demo@velmor.test / velmor-demo.
#
# The program runs in a Wine prefix of its own (build-win/wineprefix-run); its data folder is
# the prefix's %APPDATA%\Orvanta, and the system proxy it sets is the prefix's WinINet
# setting (user.reg, under Software\Microsoft\Windows\CurrentVersion\Internet Settings).
# Without a display it runs under Xvfb and the display to use is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELMOR_WIN_BUILD_DIR:-$here/build-win}
linux_build=${VELMOR_BUILD_DIR:-$here/build}

"$here/scripts/windows/setup.sh"
# shellcheck source=common.sh
. "$here/scripts/windows/common.sh"
velmor_win_configure "$build"
cmake --build "$build" -j"$(nproc)" --target velmor velmor_stand_in_core
cmake -S "$here" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" -j"$(nproc)" --target velmor_test_service
bin=$build/bin

# The program writes log\log.txt beside itself only when that folder exists.
mkdir -p "$bin/log"
velmor_win_prefix "$build/wineprefix-run"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-winrun.XXXXXX")
# shellcheck source=../session.sh
. "$here/scripts/session.sh"
cleanup() {
  velmor_stop_service
  rm -rf "$work"
}
trap cleanup EXIT

# Wine hands VELMOR_SERVICE_HOSTS on to the Windows program.
velmor_start_service "$linux_build/bin/velmor_test_service" "$bin/log/test_service.log"
echo "velmor: Wine prefix $WINEPREFIX; program log $bin/log/log.txt"

use_xvfb=0
[ -z "${DISPLAY:-}" ] && use_xvfb=1

# Runs inside the display: says where the program runs, notes the display and the process
# id of the Wine process that is velmor.exe and becomes it.
inner='
  work=$1 use_xvfb=$2
  shift 2
  if [ "$use_xvfb" = 1 ]; then
    echo "velmor: no display: running under Xvfb on $DISPLAY (1280x1024); look with" \
      "DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY import -window root shot.png, drive with xdotool likewise"
  fi
  echo "$DISPLAY" >"$work/display"
  echo "${XAUTHORITY:-}" >"$work/xauthority"
  echo $$ >"$work/pid"
  exec "$@"
'
# Started from the program's folder, as a double click in Explorer does.
chain=(bash -c "cd \"\$0\" && $inner" "$bin" "$work" "$use_xvfb" "$velmor_wine" "$bin/velmor.exe" "$@")
[ "$use_xvfb" = 1 ] && chain=(xvfb-run -a -s '-screen 0 1280x1024x24' "${chain[@]}")

# Ctrl+C, SIGTERM or SIGHUP end the Windows session of the prefix: the program gets the
# session's end and takes the tray's way out (the system proxy is cleared and the core
# stopped). A signal before the program runs goes to the chain.
forward() {
  if [ -s "$work/pid" ]; then
    (DISPLAY=$(cat "$work/display") XAUTHORITY=$(cat "$work/xauthority") \
      "$velmor_wine" wineboot --end-session >/dev/null 2>&1 &)
  elif [ -n "$chain_pid" ]; then
    kill -"$1" "$chain_pid" 2>/dev/null || true
  fi
}
status=0
velmor_run_chain "${chain[@]}" || status=$?
exit "$status"
