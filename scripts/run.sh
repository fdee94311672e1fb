#!/usr/bin/env bash
# Sets up, builds and runs velmor against the test subscription service (tools/test_service)
# on loopback, with the stand-in core in build/bin/Assets/syscode. Arguments go to the
# program. Sign in with the fixture's account: demo@velmor.test / velmor-demo.
#
# Without a display the program runs under Xvfb; without a session bus it gets a private
# one, with the desktop settings in a key file (the proxy setting lands in
# $XDG_CONFIG_HOME/glib-2.0/settings/keyfile) and a keyring of its own kept in
# build/run-keyring, so that a password saved in one run is there in the next.
# On a desktop the desktop's own settings and keyring are used.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
export VELMOR_BUILD_DIR=$here/build
"$here/scripts/build.sh"
bin=$VELMOR_BUILD_DIR/bin

# The program writes log/log.txt beside itself only when that folder exists.
mkdir -p "$bin/log"
# Its data folder goes inside the user's configuration folder, which a fresh account
# may not have yet.
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
[ -d "$config_home" ] || mkdir -p -m 0700 "$config_home"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-run.XXXXXX")
# shellcheck source=session.sh
. "$here/scripts/session.sh"
cleanup() {
  velmor_stop_service
  rm -rf "$work"
}
trap cleanup EXIT

# The core host's channels and events live in the runtime folder, which a shell without a
# login session (su, sudo, a container) lacks.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 0700 "$work/runtime"
  export XDG_RUNTIME_DIR=$work/runtime
fi

velmor_start_service "$bin/velmor_test_service" "$bin/log/test_service.log"

private_bus=0
[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && private_bus=1
use_xvfb=0
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && use_xvfb=1

# Runs inside the display and the bus: prepares the session, says where the program
# runs, notes the program's process id (signals go to it alone) and becomes the program.
inner='
  work=$1 private_bus=$2 use_xvfb=$3 keyring=$4
  shift 4
  if [ "$private_bus" = 1 ]; then
    export GSETTINGS_BACKEND=keyfile
    # Without an unlocked keyring nothing would keep the password: a locked one asks for
    # its own password in a window nobody may see.
    # The keyring is kept between runs, unlocked with a password of its own kept beside it.
    mkdir -m 0700 "$work/keyring"
    mkdir -p -m 0700 "$keyring"
    [ -s "$keyring/password" ] || (umask 077 && head -c 32 /dev/urandom | base64 >"$keyring/password")
    if ! XDG_DATA_HOME="$keyring" gnome-keyring-daemon --unlock --components=secrets \
        --control-directory="$work/keyring" <"$keyring/password" >/dev/null 2>&1; then
      echo "velmor: no keyring could be started; the password stays in the settings file" >&2
    # Its start returns before it owns its name on the bus, which the program looks for.
    elif ! gdbus wait --session --timeout 30 org.freedesktop.secrets; then
      echo "velmor: the keyring did not come onto the bus; the password stays in the settings file" >&2
    fi
  fi
  if [ "$use_xvfb" = 1 ]; then
    echo "velmor: no display: running under Xvfb on $DISPLAY (1280x1024); look with" \
      "DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY import -window root shot.png, drive with xdotool likewise"
  fi
  echo $$ >"$work/pid"
  exec "$@"
'
chain=(bash -c "$inner" velmor-session "$work" "$private_bus" "$use_xvfb" "$VELMOR_BUILD_DIR/run-keyring" "$bin/velmor" "$@")
[ "$private_bus" = 1 ] && chain=(dbus-run-session --config-file="$here/scripts/session-bus.conf" -- "${chain[@]}")
[ "$use_xvfb" = 1 ] && chain=(xvfb-run -a -s '-screen 0 1280x1024x24' "${chain[@]}")

# A session of its own: Ctrl+C in the terminal reaches this script only, which hands one
# signal to the program; the program then clears the proxy and stops the core while the
# display and the bus are still there.
forward() {
  if [ -s "$work/pid" ]; then
    kill -"$1" "$(cat "$work/pid")" 2>/dev/null || true
  elif [ -n "$chain_pid" ]; then
    kill -"$1" "$chain_pid" 2>/dev/null || true
  fi
}
status=0
velmor_run_chain "${chain[@]}" || status=$?
exit "$status"
