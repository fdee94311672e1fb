#!/usr/bin/env bash
# The real velmor.exe under Wine and Xvfb, driven with xdotool as a user would: sign in with
# the fixture's account, switch the connection on (the core loads the full configuration with
# the service's nodes and selects one, and the system proxy, WinINet's setting in the prefix's
# registry, names the core's HTTP port), pick another node on the node page, switch off, and
# exit through the tray icon's menu ("退出"): the core must get Ctrl+C and end with 0, the
# program must end with 0, the proxy must be off and no process of the program (core host,
# core) may be left in the prefix.
#
# usage: wine_session_test.sh VELMOR_EXE TEST_SERVICE_EXE [--chinese-folders]
# With --chinese-folders the program runs from a copy of its folder named "程序 目录", in a
# prefix of its own whose Windows user is "张三" (bin/../wineprefix-e2e-zh: %USERPROFILE% is
# C:\users\张三, %APPDATA% below it), without a portable Data folder: the settings file in
# %APPDATA%\Orvanta must hold the e-mail, the log its start line, and the rest must go as
# above. The system's code page stays a Western one, so a path that passed through it would
# lose its Chinese characters.
# The stand-in core is Assets\syscode.exe beside velmor.exe; it copies what it prints into a
# transcript of the run, as the console it writes to is the core host's hidden one. The run has a Wine prefix of its
# own beside the build (bin/../wineprefix-e2e, made once) with its own wine server, so the
# tray's window is on this run's display. Screenshots go to $VELMOR_ARTEFACTS/wine_session
# when that is set.
# Exit status: 0 passed, 1 failed, 77 a tool is missing (the test is skipped).
set -uo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ] || { [ $# -eq 3 ] && [ "$3" != --chinese-folders ]; }; then
  echo "usage: $0 VELMOR_EXE TEST_SERVICE_EXE [--chinese-folders]" >&2
  exit 2
fi
chinese=${3:+1}
velmor=$(readlink -f "$1")
service=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=session.sh
. "$here/session.sh"
# shellcheck source=../../scripts/windows/common.sh
. "$here/../../scripts/windows/common.sh"

for tool in Xvfb xdotool import curl jq "$velmor_wine"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "[e2e] SKIP: missing $tool"; exit 77; }
done
for binary in "$velmor" "$service" "$(dirname "$velmor")/Assets/syscode.exe"; do
  [ -f "$binary" ] || { echo "[e2e] FAIL: not built: $binary" >&2; exit 1; }
done

e2e_program_path() { local path=$1; echo "Z:${path//\//\\}"; }
# The Linux platform's choices and the tests' font folder mean nothing to the Windows program.
e2e_unset_env+=(-u QT_QPA_FONTDIR -u QT_QPA_PLATFORM_PLUGIN_PATH -u WINEDEBUG)

e2e_shot_folder=wine_session${chinese:+_chinese}
# The session's folders lie beside the build, not in the host's /tmp: Wine shows that sticky
# folder as one every user may rename entries of, and the program takes no portable Data
# folder below such a folder.
e2e_tmp_base=$(dirname "$(dirname "$velmor")")
e2e_init
if [ -n "$chinese" ]; then
  # Wine names the Windows user (and the profile's folder) after $USER.
  export USER=张三 LOGNAME=张三 LC_ALL=C.UTF-8
  velmor_win_prefix "$(dirname "$velmor")/../wineprefix-e2e-zh"
else
  velmor_win_prefix "$(dirname "$velmor")/../wineprefix-e2e"
fi
# One wine server for the run, ended with it: what the program leaves dies with it.
"$velmor_wineserver" -k 2>/dev/null
e2e_wine_cleanup() {
  local status=$?
  "$velmor_wineserver" -k 2>/dev/null
  (exit "$status")
  e2e_cleanup
}
trap e2e_wine_cleanup EXIT
e2e_start_display
core_transcript=$e2e_tmp/core.txt
e2e_session_env+=(QT_QPA_PLATFORM=windows WINEDEBUG=-all
  VELMOR_STAND_IN_TRANSCRIPT="$(e2e_program_path "$core_transcript")")
e2e_start_service "$velmor_wine" "$service"

if [ -n "$chinese" ]; then
  # The program's folder as a user unpacks it, under a Chinese name with a blank, and a
  # profile of a Chinese user; the data folder is then %APPDATA%\Orvanta.
  program_dir="$e2e_tmp/程序 目录"
  mkdir -p "$program_dir/Assets" "$program_dir/log"
  cp "$velmor" "$(dirname "$velmor")"/*.dll "$program_dir/"
  cp -r "$(dirname "$velmor")/platforms" "$program_dir/"
  cp "$(dirname "$velmor")/Assets/syscode.exe" "$program_dir/Assets/"
  program=$program_dir/velmor.exe
  profile=$WINEPREFIX/drive_c/users/张三
  [ -d "$profile" ] || e2e_fail "the prefix has no user 张三: $(ls "$WINEPREFIX/drive_c/users" 2>&1 | paste -sd' ')"
  # What an earlier run kept there must not pass for this run's.
  data_dir=$profile/AppData/Roaming/Orvanta
  rm -rf "$data_dir"
else
  # A Data folder in the start folder: the program keeps its data there (portable mode), so
  # nothing of an earlier run in the prefix's %APPDATA% is read.
  mkdir -m 0700 "$e2e_tmp/start/Data"
  program=$velmor
  program_dir=$(dirname "$velmor")
  data_dir=$e2e_tmp/start/Data
fi
# A failure shows the end of the program's own log.
e2e_program_log=$program_dir/log/log.txt
e2e_step "starting $program under Wine"
e2e_launch "$velmor_wine" "$program"
e2e_sign_in
e2e_shot main >/dev/null
if [ -n "$chinese" ]; then
  settings_hold_email() { grep -qF "\"$E2E_ACCOUNT\"" "$data_dir/Orvanta.json" 2>/dev/null; }
  e2e_until "$E2E_BOUND" settings_hold_email \
    || e2e_fail "the settings file $data_dir/Orvanta.json does not hold the e-mail: $(cat "$data_dir/Orvanta.json" 2>&1)"
  e2e_step "the settings file in %APPDATA%\\Orvanta holds the e-mail"
  grep -q '=== Start logging ===' "$program_dir/log/log.txt" 2>/dev/null \
    || e2e_fail "the log $program_dir/log/log.txt has no start line"
  e2e_step "the log in the program's folder has its start line"
fi

# The close button hides the main window to the tray; a second start brings it forward,
# shows its own notice and ends with 0 once the notice is answered.
main_hidden() { ! e2e_find_window "$E2E_MAIN_W" "$E2E_MAIN_H"; }
e2e_step "pressing the close button"
e2e_click "$E2E_CLOSE_XY"
e2e_until "$E2E_BOUND" main_hidden || e2e_fail "the close button did not hide the main window"
e2e_program_running || e2e_fail "the close button ended the program"
e2e_step "main window hidden, the program runs on"
(cd "$e2e_tmp/start" && exec env "${e2e_unset_env[@]}" "${e2e_session_env[@]}" "$velmor_wine" "$program") \
  >"$e2e_tmp/second.out" 2>&1 &
second_pid=$!
notice_window() {
  notice=$(e2e_env xdotool search --onlyvisible --pid "$second_pid" 2>/dev/null | head -n1)
  [ -n "$notice" ]
}
e2e_until "$E2E_BOUND" notice_window || e2e_fail "the second start showed no notice"
e2e_wait_window "$E2E_MAIN_W" "$E2E_MAIN_H" "main (brought forward by the second start)"
e2e_shot second-start-notice >/dev/null
# The notice is the system's message box, its OK the default button: Return on the box
# (focused first; Wine takes keys from the keyboard, not ones sent to a window) answers it.
second_ended() { e2e_ended "$second_pid"; }
deadline=$((SECONDS + E2E_BOUND))
until second_ended; do
  [ "$SECONDS" -ge "$deadline" ] && e2e_fail "the second start did not end after its notice"
  if notice_window; then
    e2e_step "pressing Return on the notice"
    e2e_env xdotool windowfocus --sync "$notice" key Return 2>/dev/null || true
  fi
  e2e_until 5 second_ended || true
done
second_status=0
wait "$second_pid" || second_status=$?
[ "$second_status" -eq 0 ] || e2e_fail "the second start ended with $second_status"
grep -q '正在运行中' "$e2e_tmp/second.out" || e2e_fail "the second start did not say the program runs"
e2e_step "second start: notice shown, first window forward, ended with 0"

internet_settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
# reg_value NAME: a value of WinINet's settings in the prefix's registry.
reg_value() {
  e2e_env "$velmor_wine" reg query "$internet_settings" /v "$1" 2>/dev/null | tr -d '\r' \
    | awk -v name="$1" '$1 == name { print $3 }'
}
proxy_on() {
  [ "$(reg_value ProxyEnable)" = 0x1 ] && [[ $(reg_value ProxyServer) =~ ^127\.0\.0\.1:[1-9][0-9]*$ ]]
}
proxy_off() { [ "$(reg_value ProxyEnable)" != 0x1 ]; }
proxy_off || e2e_fail "the system proxy was on before connecting"

# The core's ports and controller, as the base configuration the program wrote for it says
# (in the program's data folder).
core_config=$data_dir/Config/config_info.yaml
config_value() { sed -n "s/^$1: *//p" "$core_config" 2>/dev/null | tr -d "\"'\r" | head -n1; }
controller() {
  curl -sS --noproxy '*' --max-time 10 -H "Authorization: Bearer $(config_value secret)" \
    "http://$(config_value external-controller)$1" 2>/dev/null
}
# The members of the core's group "Proxy", one a line, and the one it routes through.
group_members() { controller /proxies | jq -r '.proxies.Proxy.all[]?' 2>/dev/null; }
selected_node() { controller /proxies | jq -r '.proxies.Proxy.now // empty' 2>/dev/null; }
# The service's nodes of the kinds the program writes entries for, in the list's order.
fixture=$here/../../tools/test_service/fixture.json
service_nodes() {
  jq -r '.nodes[] | select(.type == "shadowsocks" or .type == "v2ray" or .type == "trojan") | .name' "$fixture"
}
full_config_loaded() { [ -n "$(service_nodes)" ] && [ "$(group_members)" = "$(service_nodes)" ]; }

e2e_press_switch
e2e_until "$E2E_BOUND" proxy_on || e2e_fail "the system proxy was not set (ProxyEnable $(reg_value ProxyEnable), ProxyServer $(reg_value ProxyServer))"
server=$(reg_value ProxyServer)
[ "$server" = "127.0.0.1:$(config_value port)" ] \
  || e2e_fail "the system proxy names $server, the core's HTTP port is $(config_value port)"
e2e_step "connected: WinINet proxy $server, the core's HTTP port"
e2e_until "$E2E_BOUND" full_config_loaded \
  || e2e_fail "the core's group does not offer the service's nodes: $(group_members | paste -sd,)"
first_node=$(selected_node)
group_members | grep -qxF -- "$first_node" || e2e_fail "the core routes through no node of the list (\"$first_node\")"
e2e_step "the core loaded the full configuration ($(group_members | wc -l) nodes) and routes through \"$first_node\""
# The proxy names the core's HTTP port: a page of the test service fetched through it.
page=e2e-through-proxy-$$
body=$(curl -sS --max-time 20 -x "http://$server" "http://127.0.0.1:$e2e_port/web/$page" 2>&1) \
  || e2e_fail "no answer through the proxy on $server: $body"
[[ $body == *"page: $page"* ]] || e2e_fail "the page fetched through the proxy is not the web server's: $body"
e2e_step "fetched a page through the proxy on $server"
e2e_shot connected >/dev/null

# The node chooser under the switch opens the node page: tiles of 130x66 in rows of three,
# in the list's order, the first centred at (70, 168) (measured on screenshots of this
# build). The tile after the selected node's picks another node.
readonly NODE_CHOOSER_XY="207 547" TILE_X=70 TILE_Y=168 TILE_W=130 TILE_H=66
mapfile -t members < <(group_members)
for i in "${!members[@]}"; do [ "${members[$i]}" = "$first_node" ] && pick=$(((i + 1) % ${#members[@]})); done
picked_node=${members[$pick]}
tile_xy="$((TILE_X + pick % 3 * TILE_W)) $((TILE_Y + pick / 3 * TILE_H))"
# A pixel of a tile's white margin, left and right on the first row: white only while the
# node page stands still in the window (the home page is blue there).
node_page_shown() {
  local x
  for x in 20 380; do
    e2e_env import -window root -crop "1x1+$((e2e_wx + x))+$((e2e_wy + 150))" txt:- 2>/dev/null \
      | grep -qi '#FFFFFF' || return 1
  done
}
picked() { [ "$(selected_node)" = "$picked_node" ]; }
deadline=$((SECONDS + E2E_BOUND))
until picked; do
  [ "$SECONDS" -ge "$deadline" ] && e2e_fail "picking \"$picked_node\" on the node page left the core on \"$(selected_node)\""
  if ! node_page_shown; then
    e2e_step "pressing the node chooser"
    e2e_click "$NODE_CHOOSER_XY"
    e2e_until 10 node_page_shown || continue
    e2e_shot node-page >/dev/null
  fi
  e2e_step "picking \"$picked_node\" (tile $((pick + 1)))"
  e2e_click "$tile_xy"
  e2e_until 10 picked || true
done
e2e_until "$E2E_BOUND" proxy_on || e2e_fail "picking a node left the system proxy off"
e2e_step "the core routes through \"$picked_node\", the proxy still on"
e2e_shot node-picked >/dev/null

# Switching off asks the service nothing: a press is repeated only when the proxy stayed on.
# The core goes back to the configuration without nodes.
no_group() { controller /version >/dev/null && [ -z "$(group_members)" ]; }
deadline=$((SECONDS + E2E_BOUND))
until proxy_off; do
  [ "$SECONDS" -ge "$deadline" ] && e2e_fail "switching off left the system proxy on"
  e2e_step "pressing the connect switch to switch off"
  e2e_click "$E2E_CONNECT_XY"
  e2e_until 10 proxy_off || true
done
e2e_until "$E2E_BOUND" no_group || e2e_fail "the core still offers the nodes after switching off: $(group_members | paste -sd,)"
e2e_step "switched off: WinINet proxy off, the core without nodes"
e2e_shot disconnected >/dev/null

# The tray: Wine's own tray window (no desktop tray under plain Xvfb) holds the icon; a right
# click opens the program's menu at the cursor, whose last item is "退出". Under Wine a right
# click now and then opens nothing (and one while the menu is open closes it), so the
# pointer comes to the icon afresh for each click until the menu is seen.
tray_icon() {
  local win
  win=$(e2e_env xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n1)
  [ -n "$win" ] || return 1
  eval "$(e2e_env xdotool getwindowgeometry --shell "$win" | grep -E '^(X|Y)=[0-9-]+$')"
  tray_x=$((X + 10)) tray_y=$((Y + 10))
}
e2e_until "$E2E_BOUND" tray_icon || e2e_fail "no tray icon"
# The menu: a visible window of the program that is neither the main window nor the login's.
menu_window() {
  local win WIDTH HEIGHT X Y
  for win in $(e2e_env xdotool search --onlyvisible --pid "$e2e_program_pid" 2>/dev/null); do
    eval "$(e2e_env xdotool getwindowgeometry --shell "$win" 2>/dev/null | grep -E '^(WIDTH|HEIGHT|X|Y)=[0-9-]+$')"
    if [ "${WIDTH:-0}" -gt 20 ] && [ "${WIDTH:-0}" -lt 400 ] && [ "${HEIGHT:-0}" -gt 40 ] && [ "${HEIGHT:-0}" -lt 200 ]; then
      menu_x=$X menu_y=$Y menu_w=$WIDTH menu_h=$HEIGHT
      return 0
    fi
  done
  return 1
}
# A menu that is seen gets its "退出" clicked (a quarter of its height from the bottom); the
# exit sequence then stops the core, which takes a few seconds.
program_ended() { e2e_ended "$e2e_program_pid"; }
menu_shot=''
deadline=$((SECONDS + 2 * E2E_BOUND))
until program_ended; do
  [ "$SECONDS" -ge "$deadline" ] && e2e_fail "the tray icon's menu did not end the program (no menu, or its \"退出\" did nothing)"
  if menu_window; then
    e2e_step "tray menu ${menu_w}x$menu_h at $menu_x,$menu_y: choosing \"退出\""
    [ -n "$menu_shot" ] || menu_shot=$(e2e_shot tray-menu)
    e2e_pointer_to $((menu_x + menu_w / 2)) $((menu_y + menu_h * 3 / 4))
    e2e_env xdotool click 1
    e2e_until "$E2E_BOUND" program_ended || true
  else
    # Wine's tray window may have been made again or moved since: the icon is looked up afresh.
    tray_icon || true
    e2e_step "right click on the tray icon at $tray_x,$tray_y"
    e2e_pointer_to 1279 1023
    e2e_pointer_to "$tray_x" "$tray_y"
    e2e_env xdotool click 3
    e2e_until 5 menu_window || true
  fi
done
e2e_collect_exit
[ "$e2e_exit_status" -eq 0 ] || e2e_fail "the program exited with status $e2e_exit_status"
e2e_step "program exited with status 0"
proxy_off || e2e_fail "the system proxy was left on"

# The core's last words: the Ctrl+C its core host passed on, an orderly stop and exit code 0
# (a core ended by the job instead says nothing more).
ending=$(tail -n 3 "$core_transcript" 2>/dev/null | tr -d '\r' | paste -sd'|' -)
[ "$ending" = "received SIGINT, stopping|stopped|exit 0" ] \
  || e2e_fail "the core did not end on Ctrl+C with 0; its last lines: $ending"
e2e_step "the core got Ctrl+C and ended with 0"

# Nothing of the program may outlive it in the prefix: neither a core host nor the core.
left_behind() { e2e_run_processes | grep -iE '(velmor|syscode)\.exe'; }
nothing_left() { [ -z "$(left_behind)" ]; }
e2e_until 10 nothing_left || true
left=$(left_behind)
[ -z "$left" ] || e2e_fail "processes left running: $left"
e2e_step "no program, core host or core left in the prefix"
e2e_step "PASS"
