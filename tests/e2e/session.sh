# A private desktop session for driving the real velmor binary with xdotool; sourced by
# xvfb_session_test.sh and measure.sh.
#
# Everything a run starts lives in one temporary folder and carries VELMOR_E2E_RUN=<that
# folder> in its environment, so the processes of this run (the program, its core host, the
# core, the keyring) are found by that mark alone, never by name: other runs of the program
# may be going on beside this one. The script's own shell does not carry the mark.
#
# Where the controls are. The windows are frameless and there is no window manager, so a
# window's origin from `xdotool getwindowgeometry` is the origin of its client area. The
# offsets below were measured on screenshots of this build (Debian 12, fonts-noto-cjk):
#   login window 414x536 (layout login.xml; the form is a vbox centred in the window):
#     e-mail field "edit_username"   (200, 98)   the 247x35 edit right of the user icon
#     password field "edit_password" (200, 189)  the 247x35 edit right of the lock icon
#     login button "onlogin"         (206, 287)  the rounded button under the second line
#   main window 414x736 (layouts mainwnd.xml + pagehome.xml):
#     connect switch "connect_touch" (207, 415)  centre of the round switch
#   both windows:
#     close button "btn_close"       (391, 15)   pos -45,0 of the 30 px caption: x 369..414
# The form's rows are tens of pixels high and the offsets point at their middles, so a few
# pixels of difference in font metrics do not move a click off its control.

readonly E2E_LOGIN_W=414 E2E_LOGIN_H=536
readonly E2E_MAIN_W=414 E2E_MAIN_H=736
readonly E2E_EMAIL_XY="200 98" E2E_PASSWORD_XY="200 189" E2E_LOGIN_XY="206 287"
readonly E2E_CONNECT_XY="207 415" E2E_CLOSE_XY="391 15"
readonly E2E_ACCOUNT=demo@velmor.test E2E_PASSWORD=velmor-demo
# Every wait is a poll bounded by this many seconds: far above what a loaded machine needs.
readonly E2E_BOUND=60

# The top of the source tree.
e2e_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The session's temporary folder: below e2e_tmp_base when a test sets it before e2e_init,
# else below $TMPDIR (or /tmp).
e2e_tmp=
e2e_xvfb_pid='' e2e_xlock='' e2e_bus_pid='' e2e_service_pid=''
e2e_launcher_pid='' e2e_program_pid=''
e2e_display='' e2e_port=''
e2e_last_shot=
e2e_shot_dir=
e2e_shot_count=0
e2e_session_env=()
# Variables of the calling environment that would change what the program does: another
# display or bus, a proxy for its requests, a startup folder.
e2e_unset_env=(-u WAYLAND_DISPLAY -u XAUTHORITY -u SESSION_MANAGER -u VELMOR_DATA_DIR
  -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY
  -u no_proxy -u NO_PROXY -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI)

e2e_started=$(date +%s%N)
e2e_step() {
  local ms=$((($(date +%s%N) - e2e_started) / 1000000))
  printf '[e2e %3d.%01ds] %s\n' $((ms / 1000)) $((ms % 1000 / 100)) "$*"
}

# Names the tools a run needs that are missing.
e2e_missing_tools() {
  local tool absent=()
  for tool in Xvfb xdotool import curl gsettings gdbus dbus-daemon gnome-keyring-daemon; do
    command -v "$tool" >/dev/null 2>&1 || absent+=("$tool")
  done
  echo "${absent[*]}"
}

# Runs the calling script again in a network namespace of its own when the system allows
# one: the core's ports then cannot meet another run of the program on this machine (the
# single-instance mark lives in the run's own runtime folder). Elsewhere the run shares
# the host's namespace, and the test's resource locks keep it apart from other tests.
e2e_isolate() {
  if [ -z "${VELMOR_E2E_ISOLATED:-}" ] && command -v unshare >/dev/null 2>&1 \
      && command -v ip >/dev/null 2>&1 && unshare --net true 2>/dev/null; then
    export VELMOR_E2E_ISOLATED=1
    exec unshare --net -- bash "$@"
  fi
  if [ "${VELMOR_E2E_ISOLATED:-}" = 1 ]; then
    ip link set lo up
    e2e_step "running in a private network namespace"
  fi
}

e2e_init() {
  e2e_tmp=$(mktemp -d "${e2e_tmp_base:-${TMPDIR:-/tmp}}/velmor-e2e.XXXXXX")
  chmod 0700 "$e2e_tmp"
  mkdir -m 0700 "$e2e_tmp/config" "$e2e_tmp/home" "$e2e_tmp/runtime" "$e2e_tmp/data" \
    "$e2e_tmp/cache" "$e2e_tmp/keyring" "$e2e_tmp/start"
  if [ -n "${VELMOR_ARTEFACTS:-}" ]; then
    e2e_shot_dir=$VELMOR_ARTEFACTS/${e2e_shot_folder:-xvfb_session}
  else
    e2e_shot_dir=$e2e_tmp/shots
  fi
  mkdir -p "$e2e_shot_dir"
  # The folder holds this run's screenshots only, not those of an earlier run (a failed
  # run's own shot, failed-*.png, stays).
  rm -f "$e2e_shot_dir"/[0-9][0-9]-*.png
  trap e2e_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

# The environment every process of the session gets.
e2e_env() { env "${e2e_unset_env[@]}" "${e2e_session_env[@]}" "$@"; }

# The processes of this run still alive: "pid command" lines.
e2e_run_processes() {
  local file pid
  # One grep over every environment; a process that ends meanwhile is just not listed.
  while read -r file; do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$$" ] && continue
    # A zombie waits for its parent to collect it; it runs nothing any more.
    e2e_ended "$pid" && continue
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done < <(grep -lzx "VELMOR_E2E_RUN=$e2e_tmp" /proc/[0-9]*/environ 2>/dev/null)
}

# Whether a process has ended (gone, or a zombie waiting to be collected).
e2e_ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  # The state follows the command name, which is in parentheses and may hold blanks.
  stat=${stat##*) }
  [ "${stat:0:1}" = Z ] || [ "${stat:0:1}" = X ]
}

# until BOUND CMD...: polls CMD until it succeeds; fails after BOUND seconds.
e2e_until() {
  local bound=$1
  shift
  local deadline=$((SECONDS + bound))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

e2e_stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  e2e_until 10 e2e_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

e2e_cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +e
  # The program first, by a signal that takes the tray's way out: the desktop proxy is
  # cleared and the core stopped while the display and the bus still exist.
  if [ -n "$e2e_program_pid" ] && ! e2e_ended "$e2e_program_pid"; then
    kill -TERM "$e2e_program_pid" 2>/dev/null
    e2e_until 20 e2e_ended "$e2e_program_pid" || kill -KILL "$e2e_program_pid" 2>/dev/null
  fi
  [ -n "$e2e_launcher_pid" ] && e2e_stop_pid "$e2e_launcher_pid"
  # What the program left (core host, core) and the keyring, which forks away from us.
  e2e_stop_pid "$e2e_service_pid"
  local pid rest
  while read -r pid rest; do
    [ -n "$pid" ] && [ "$pid" != "$e2e_bus_pid" ] && kill -KILL "$pid" 2>/dev/null
  done < <(e2e_run_processes)
  e2e_stop_pid "$e2e_bus_pid"
  e2e_stop_pid "$e2e_xvfb_pid"
  [ -n "$e2e_xlock" ] && rm -f "$e2e_xlock"
  if [ "$status" -ne 0 ] && [ -z "${VELMOR_ARTEFACTS:-}" ]; then
    # Keep what explains the failure; the session's own folders go.
    local dir
    for dir in config home runtime data cache keyring start; do
      rm -rf "${e2e_tmp:?}/$dir"
    done
    echo "[e2e] kept for inspection: $e2e_tmp" >&2
  else
    rm -rf "${e2e_tmp:?}"
  fi
  exit "$status"
}

e2e_fail() {
  echo "[e2e] FAIL: $*" >&2
  if [ -n "$e2e_display" ] && e2e_shot failure >/dev/null 2>&1; then
    # A later run of the session clears the folder's numbered shots; this one stays.
    cp "$e2e_last_shot" "$e2e_shot_dir/failed-$(date +%Y%m%d-%H%M%S)-$$.png" 2>/dev/null
  fi
  if [ -n "${e2e_program_log:-}" ] && [ -s "$e2e_program_log" ]; then
    echo "[e2e] ---- the program's log $e2e_program_log (last 40 lines) ----" >&2
    tail -n 40 "$e2e_program_log" >&2
  fi
  if [ -s "$e2e_tmp/program.out" ]; then
    echo "[e2e] ---- program output (last 60 lines) ----" >&2
    tail -n 60 "$e2e_tmp/program.out" >&2
  fi
  if [ -s "$e2e_tmp/service.log" ]; then
    echo "[e2e] ---- test service requests (last 30) ----" >&2
    tail -n 30 "$e2e_tmp/service.log" >&2
  fi
  local keyfile=$e2e_tmp/config/glib-2.0/settings/keyfile
  if [ -s "$keyfile" ]; then
    echo "[e2e] ---- desktop settings ($keyfile) ----" >&2
    cat "$keyfile" >&2
  fi
  echo "[e2e] ---- processes of this run ----" >&2
  e2e_run_processes >&2
  [ -n "$e2e_last_shot" ] && echo "[e2e] last screenshot: $e2e_last_shot" >&2
  exit 1
}

# Takes a screenshot of the whole screen; prints its path.
e2e_shot() {
  e2e_shot_count=$((e2e_shot_count + 1))
  local path
  path=$e2e_shot_dir/$(printf '%02d' "$e2e_shot_count")-$1.png
  if e2e_env import -window root "$path" 2>>"$e2e_tmp/import.err"; then
    e2e_last_shot=$path
    echo "$path"
  fi
  return 0
}

e2e_xvfb_ready() { test -s "$e2e_tmp/display" || e2e_ended "$e2e_xvfb_pid"; }

e2e_start_display() {
  # The display number is taken under the X servers' lock-file convention (/tmp/.X<n>-lock
  # holding a live process id), which every server on the machine honours whatever its
  # network namespace: servers in separate namespaces must still differ in number, as the
  # keymap each compiles at start is written to a file named after its display. Xvfb
  # itself then runs with -nolock and listens on the abstract socket only (-nolisten
  # unix), so /tmp/.X11-unix is left to other servers; -displayfd says when it is ready.
  local n lock attempts=0
  for n in $(seq 100 999); do
    lock=/tmp/.X$n-lock
    [ -e "$lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    ( set -o noclobber; printf '%10d\n' "$$" >"$lock" ) 2>/dev/null || continue
    e2e_xlock=$lock
    : >"$e2e_tmp/display"
    Xvfb ":$n" -nolock -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -nolisten unix \
      3>"$e2e_tmp/display" >"$e2e_tmp/xvfb.log" 2>&1 &
    e2e_xvfb_pid=$!
    e2e_until "$E2E_BOUND" e2e_xvfb_ready || e2e_fail "Xvfb on :$n did not become ready"
    if test -s "$e2e_tmp/display"; then
      break
    fi
    # Another server holds that number without a lock file: the next one.
    wait "$e2e_xvfb_pid" 2>/dev/null
    e2e_xvfb_pid=''
    rm -f "$lock"
    e2e_xlock=''
    attempts=$((attempts + 1))
    [ "$attempts" -ge 10 ] && e2e_fail "Xvfb did not start (see $e2e_tmp/xvfb.log)"
  done
  [ -n "$e2e_xvfb_pid" ] || e2e_fail "no free X display number"
  e2e_display=:$(head -n1 "$e2e_tmp/display")
  e2e_session_env=(VELMOR_E2E_RUN="$e2e_tmp" DISPLAY="$e2e_display"
    XDG_CONFIG_HOME="$e2e_tmp/config" HOME="$e2e_tmp/home" XDG_RUNTIME_DIR="$e2e_tmp/runtime"
    XDG_DATA_HOME="$e2e_tmp/data" XDG_CACHE_HOME="$e2e_tmp/cache"
    GSETTINGS_BACKEND=keyfile QT_QPA_PLATFORM=xcb)
  e2e_step "Xvfb on display $e2e_display"
}

# A private session bus with an unlocked keyring of this run: the program saves the
# password there as on a desktop, and nothing of the caller's bus or keyring is touched.
e2e_start_bus() {
  e2e_env dbus-daemon --config-file="$e2e_source/scripts/session-bus.conf" --nofork \
    --address="unix:path=$e2e_tmp/bus" --print-address=3 \
    3>"$e2e_tmp/bus.address" >"$e2e_tmp/bus.log" 2>&1 &
  e2e_bus_pid=$!
  e2e_until "$E2E_BOUND" test -s "$e2e_tmp/bus.address" || e2e_fail "the session bus did not start"
  e2e_session_env+=(DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$e2e_tmp/bus.address")")
  # The login keyring's password is kept for a test that answers the keyring's unlock prompt.
  head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' >"$e2e_tmp/keyring.password"
  if ! e2e_env XDG_DATA_HOME="$e2e_tmp/keyring" \
      gnome-keyring-daemon --unlock --components=secrets --control-directory="$e2e_tmp/keyring" \
      <"$e2e_tmp/keyring.password" >"$e2e_tmp/keyring.log" 2>&1; then
    e2e_fail "the keyring did not start (see $e2e_tmp/keyring.log)"
  fi
  # The daemon's start returns before it owns its name on the bus; the program must not
  # ask for the secret service before then.
  e2e_env gdbus wait --session --timeout "$E2E_BOUND" org.freedesktop.secrets ||
    e2e_fail "the keyring did not come onto the bus (see $e2e_tmp/keyring.log)"
  e2e_step "private session bus and keyring"
}

e2e_port_known() {
  [ -s "$e2e_tmp/port" ] && [[ $(cat "$e2e_tmp/port") =~ ^[0-9]+$ ]]
}

# How a program of the run names a file of this shell (a Windows program under Wine: Z:\...).
e2e_program_path() { echo "$1"; }

# start_service SERVICE...: the service's command (a Windows build: the Wine loader first).
e2e_start_service() {
  e2e_env "$@" --port 0 --port-file "$(e2e_program_path "$e2e_tmp/port")" \
    --log "$(e2e_program_path "$e2e_tmp/service.log")" >"$e2e_tmp/service.out" 2>&1 &
  e2e_service_pid=$!
  e2e_until "$E2E_BOUND" e2e_port_known || e2e_fail "the test service did not start"
  e2e_port=$(cat "$e2e_tmp/port")
  e2e_session_env+=(VELMOR_SERVICE_HOSTS="127.0.0.1:$e2e_port")
  e2e_step "test service on 127.0.0.1:$e2e_port"
}

# The paths the service was asked for since the last reset, one a line, in order.
e2e_requests() {
  curl -sS --noproxy '*' --max-time 10 "http://127.0.0.1:$e2e_port/__requests" \
    | grep -o '"path":"[^"]*"' | cut -d'"' -f4
}

e2e_request_count() { e2e_requests | grep -cx "$1"; }

# Whether the service was asked for PATH more than N times.
e2e_requested_more() { [ "$(e2e_request_count "$1")" -gt "$2" ]; }

# Whether PATH_B was asked for after the first PATH_A.
e2e_requested_after() {
  e2e_requests | awk -v a="$1" -v b="$2" '$0 == a { seen = 1 } seen && $0 == b { found = 1 } END { exit !found }'
}

e2e_reset_requests() {
  curl -sS --noproxy '*' --max-time 10 -X POST -d '' "http://127.0.0.1:$e2e_port/__reset" >/dev/null
}

# launch CMD...: starts the program (CMD is the program, or a wrapper around it) from a
# folder without a portable Data folder, so its data directory is in XDG_CONFIG_HOME.
e2e_launch() {
  (cd "$e2e_tmp/start" && exec env "${e2e_unset_env[@]}" "${e2e_session_env[@]}" "$@") \
    >>"$e2e_tmp/program.out" 2>&1 &
  e2e_launcher_pid=$!
  e2e_program_pid=$e2e_launcher_pid
}

# The program's process when a wrapper started it (its child of the given executable).
e2e_find_program_child() {
  local exe=$1 pid
  for pid in $(pgrep -P "$e2e_launcher_pid"); do
    if [ "$(readlink -f "/proc/$pid/exe")" = "$(readlink -f "$exe")" ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# Finds a visible window of the program of the given size: sets e2e_wx, e2e_wy (its origin).
e2e_find_window() {
  local w=$1 h=$2 win WIDTH HEIGHT X Y
  for win in $(e2e_env xdotool search --onlyvisible --pid "$e2e_program_pid" 2>/dev/null); do
    eval "$(e2e_env xdotool getwindowgeometry --shell "$win" 2>/dev/null | grep -E '^(WIDTH|HEIGHT|X|Y)=[0-9-]+$')"
    if [ "${WIDTH:-}" = "$w" ] && [ "${HEIGHT:-}" = "$h" ]; then
      e2e_wx=$X e2e_wy=$Y
      return 0
    fi
  done
  return 1
}

e2e_program_running() { ! e2e_ended "$e2e_program_pid"; }

e2e_window_or_exit() {
  e2e_program_running || return 0
  e2e_find_window "$@"
}

e2e_wait_window() {
  local w=$1 h=$2 what=$3
  e2e_until "$E2E_BOUND" e2e_window_or_exit "$w" "$h" || e2e_fail "no visible ${w}x$h $what window"
  e2e_program_running || e2e_fail "the program ended before its $what window showed"
  e2e_step "$what window ${w}x$h at $e2e_wx,$e2e_wy"
}

# pointer_to X Y: moves the pointer to a point of the screen and waits until it is there.
# Where it is there already, xdotool's --sync would wait for a move that never comes.
e2e_pointer_to() {
  local X='' Y=''
  eval "$(e2e_env xdotool getmouselocation --shell 2>/dev/null | grep -E '^(X|Y)=[0-9-]+$')"
  [ "$X" = "$1" ] && [ "$Y" = "$2" ] && return 0
  e2e_env xdotool mousemove --sync "$1" "$2"
}

# click "X Y": clicks at an offset in the current window.
e2e_click() {
  local dx dy
  read -r dx dy <<<"$1"
  e2e_pointer_to $((e2e_wx + dx)) $((e2e_wy + dy))
  e2e_env xdotool click 1
}

e2e_type() { e2e_env xdotool type --delay 30 -- "$1"; }

# The login request, as the request log holds it (one record a line).
e2e_login_record() {
  curl -sS --noproxy '*' --max-time 10 "http://127.0.0.1:$e2e_port/__requests" \
    | sed 's/{"body":/\n&/g' | grep '"path":"/api/client/v3/login"' | tail -n1
}

e2e_sign_in() {
  e2e_wait_window "$E2E_LOGIN_W" "$E2E_LOGIN_H" login
  # The login button answers once the system configuration has arrived.
  e2e_until "$E2E_BOUND" e2e_requested_more /api/client/v3/getconfig 0 \
    || e2e_fail "the program never asked for the system configuration"
  e2e_shot login >/dev/null
  e2e_step "typing the fixture's credentials"
  e2e_click "$E2E_EMAIL_XY"
  e2e_type "$E2E_ACCOUNT"
  e2e_click "$E2E_PASSWORD_XY"
  e2e_type "$E2E_PASSWORD"
  e2e_shot login-filled >/dev/null
  # The configuration's event may reach the window a moment after the request shows in
  # the log; a press before it does nothing, so press again until the login is sent.
  local deadline=$((SECONDS + E2E_BOUND))
  until e2e_requested_more /api/client/v3/login 0; do
    [ "$SECONDS" -ge "$deadline" ] && e2e_fail "pressing the login button sent no login request"
    e2e_step "pressing the login button"
    e2e_click "$E2E_LOGIN_XY"
    e2e_until 5 e2e_requested_more /api/client/v3/login 0 || true
  done
  local record
  record=$(e2e_login_record)
  if [[ $record != *"\"email\":\"$E2E_ACCOUNT\""* || $record != *"\"password\":\"$E2E_PASSWORD\""* ]]; then
    e2e_fail "the login request did not carry the typed credentials"
  fi
  e2e_step "login request sent with the typed credentials"
  e2e_wait_window "$E2E_MAIN_W" "$E2E_MAIN_H" main
  e2e_until "$E2E_BOUND" e2e_requested_more /api/client/v4/nodes 0 \
    || e2e_fail "the main window never asked for the node list"
  e2e_until "$E2E_BOUND" e2e_requested_after /api/client/v4/nodes /api/client/v3/version \
    || e2e_fail "no version request followed the node list"
  e2e_step "node list and version fetched"
}

e2e_proxy_mode() { e2e_env gsettings get org.gnome.system.proxy mode 2>/dev/null; }
e2e_proxy_port() { e2e_env gsettings get org.gnome.system.proxy.http port 2>/dev/null; }
e2e_proxy_host() { e2e_env gsettings get org.gnome.system.proxy.http host 2>/dev/null; }

e2e_proxy_set() {
  [ "$(e2e_proxy_mode)" = "'manual'" ] && [ "$(e2e_proxy_host)" = "'127.0.0.1'" ] \
    && [[ $(e2e_proxy_port) =~ ^[1-9][0-9]*$ ]]
}

# Presses the connect switch until the account check a press starts is sent.
e2e_press_switch() {
  local before deadline=$((SECONDS + E2E_BOUND))
  before=$(e2e_request_count /api/client/v3/authUser)
  # Each press of the switch asks for the account check first; a press that sent none fell
  # before the window took input, and is repeated.
  until e2e_requested_more /api/client/v3/authUser "$before"; do
    [ "$SECONDS" -ge "$deadline" ] && e2e_fail "pressing the connect switch sent no account check"
    e2e_step "pressing the connect switch"
    e2e_click "$E2E_CONNECT_XY"
    e2e_until 5 e2e_requested_more /api/client/v3/authUser "$before" || true
  done
}

# Presses the switch and waits for the desktop proxy; sets e2e_proxy_port.
e2e_connect() {
  [ "$(e2e_proxy_mode)" = "'none'" ] || e2e_fail "the desktop proxy was set before connecting"
  e2e_press_switch
  e2e_until "$E2E_BOUND" e2e_proxy_set || e2e_fail "the desktop proxy was not set (mode $(e2e_proxy_mode))"
  e2e_proxy_port=$(e2e_proxy_port)
  e2e_step "connected: desktop proxy 127.0.0.1:$e2e_proxy_port"
}

# Presses the close button until the program has ended; sets e2e_exit_status.
e2e_close_and_wait() {
  local deadline=$((SECONDS + E2E_BOUND))
  while e2e_program_running; do
    [ "$SECONDS" -ge "$deadline" ] && e2e_fail "the program did not exit after its window was closed"
    if e2e_find_window "$E2E_MAIN_W" "$E2E_MAIN_H"; then
      e2e_step "pressing the close button"
      e2e_click "$E2E_CLOSE_XY"
    fi
    e2e_until 15 e2e_ended "$e2e_program_pid" || true
  done
  e2e_until "$E2E_BOUND" e2e_ended "$e2e_launcher_pid" || e2e_fail "the program's launcher did not end"
  e2e_collect_exit
  e2e_step "program exited with status $e2e_exit_status"
}

# Collects the ended program's exit status into e2e_exit_status; the run has no program then.
e2e_collect_exit() {
  e2e_exit_status=0
  wait "$e2e_launcher_pid" || e2e_exit_status=$?
  e2e_launcher_pid='' e2e_program_pid=''
}
