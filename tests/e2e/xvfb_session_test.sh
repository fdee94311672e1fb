#!/usr/bin/env bash
# The real program under Xvfb, driven with xdotool as a user would: sign in with the
# fixture's account, switch the connection on, fetch a page through the core's HTTP port
# that the desktop proxy now names, and close the window. Without a system tray closing
# exits the program as the tray's "退出" does: it must end with 0, clear the desktop proxy
# and leave no core host or core running.
#
# usage: xvfb_session_test.sh VELMOR TEST_SERVICE CORE
# Screenshots go to $VELMOR_ARTEFACTS/xvfb_session when that is set.
# Exit status: 0 passed, 1 failed, 77 a tool is missing (the test is skipped).
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 VELMOR TEST_SERVICE CORE" >&2
  exit 2
fi
velmor=$(readlink -f "$1")
service=$(readlink -f "$2")
core=$(readlink -f "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=session.sh
. "$here/session.sh"

missing=$(e2e_missing_tools)
if [ -n "$missing" ]; then
  echo "[e2e] SKIP: missing $missing (Debian: xvfb xdotool imagemagick curl libglib2.0-bin dbus gnome-keyring)"
  exit 77
fi
for binary in "$velmor" "$service" "$core"; do
  [ -x "$binary" ] || { echo "[e2e] FAIL: not built: $binary" >&2; exit 1; }
done

e2e_isolate "$0" "$@"
e2e_init
e2e_start_display
e2e_start_bus
e2e_start_service "$service"

e2e_step "starting $velmor"
e2e_launch "$velmor"
e2e_sign_in
e2e_shot main >/dev/null
e2e_connect

# A request through the port the desktop proxy names reaches a local web server (the test
# service's page), so the core behind the switch really carries traffic.
page=e2e-through-proxy-$$
hint=
# 8080 is the schema's default: the port key was never written, or its write was lost.
[ "$e2e_proxy_port" = 8080 ] && hint=" (8080 is the schema's default: the desktop setting holds no port)"
body=$(curl -sS --max-time 20 -x "http://127.0.0.1:$e2e_proxy_port" "http://127.0.0.1:$e2e_port/web/$page" 2>&1) \
  || e2e_fail "no answer through the proxy on 127.0.0.1:$e2e_proxy_port$hint: $body"
[[ $body == *"page: $page"* ]] || e2e_fail "the page fetched through the proxy is not the web server's: $body"
e2e_requests | grep -qx "/web/$page" || e2e_fail "the web server never saw the request sent through the proxy"
e2e_step "fetched a page through the proxy on 127.0.0.1:$e2e_proxy_port"
e2e_shot connected >/dev/null
[ -n "${VELMOR_ARTEFACTS:-}" ] && [ -n "$e2e_last_shot" ] && e2e_step "screenshot: $e2e_last_shot"

e2e_close_and_wait
[ "$e2e_exit_status" -eq 0 ] || e2e_fail "the program exited with status $e2e_exit_status"

mode=$(e2e_proxy_mode)
[ "$mode" = "'none'" ] || e2e_fail "the desktop proxy was left in mode $mode"
e2e_step "desktop proxy cleared"

# Nothing of the program may outlive it: neither a core host (the program started with
# --pm=) nor the core.
left_behind() {
  local pid rest exe
  while read -r pid rest; do
    exe=$(readlink -f "/proc/$pid/exe" 2>/dev/null)
    if [ "$exe" = "$velmor" ] || [ "$exe" = "$core" ]; then
      echo "$pid $rest"
    fi
  done < <(e2e_run_processes)
}
left=$(left_behind)
[ -z "$left" ] || e2e_fail "processes left running: $left"
e2e_step "no program, core host or core left running"
e2e_step "PASS"
