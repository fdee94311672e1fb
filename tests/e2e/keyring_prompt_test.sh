#!/usr/bin/env bash
# The real program under Xvfb with its saved password in a login keyring that is locked,
# and the desktop's unlock prompt (gcr's prompter) on the screen when the program looks the
# password up, as after a screen lock: the login window shows while the prompt waits (the
# prompt holds the keyboard and the pointer, as on a desktop, so the window is not clicked
# here; the login-window tests click it while a store waits); SIGTERM or Ctrl+C then ends
# the program at once, the lookup abandoned and the keyring left running (the prompt stays
# for the user: dismissed by a client, GNOME Keyring 42 aborts); and once the user answers
# the prompt, the saved password appears in the window and signs in.
#
# usage: keyring_prompt_test.sh VELMOR TEST_SERVICE
# Exit status: 0 passed, 1 failed, 77 a tool is missing (the test is skipped).
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 VELMOR TEST_SERVICE" >&2
  exit 2
fi
velmor=$(readlink -f "$1")
service=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=session.sh
. "$here/session.sh"

readonly PROMPTER=/usr/libexec/gcr-prompter
missing=$(e2e_missing_tools)
command -v compare >/dev/null 2>&1 || missing+=" compare"
[ -x "$PROMPTER" ] || missing+=" $PROMPTER"
if [ -n "${missing// /}" ]; then
  echo "[e2e] SKIP: missing$missing (Debian: xvfb xdotool imagemagick curl libglib2.0-bin dbus gnome-keyring gcr)"
  exit 77
fi
for binary in "$velmor" "$service"; do
  [ -x "$binary" ] || { echo "[e2e] FAIL: not built: $binary" >&2; exit 1; }
done

# The text area of the password field in the login window (see session.sh). Filled, it
# differs from the empty field in far more pixels than a blinking text cursor would make.
readonly PASSWORD_AREA="200x24+95+177" FILLED_PIXELS=150

e2e_isolate "$0" "$@"
e2e_init
e2e_start_display
e2e_start_bus
e2e_start_service "$service"

secrets() { e2e_env gdbus call --session --dest org.freedesktop.secrets "$@"; }
collection=
keyring_lock() {
  collection=$(secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.ReadAlias default | grep -o "'/[^']*'" | tr -d "'")
  [ -n "$collection" ] || e2e_fail "the keyring has no default collection"
  secrets --object-path /org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock \
    "['$collection']" >/dev/null || e2e_fail "the keyring could not be locked"
}
keyring_locked() {
  secrets --object-path "$collection" --method org.freedesktop.DBus.Properties.Get \
    org.freedesktop.Secret.Collection Locked | grep -q true
}

prompter_pid=
# The prompter stays (GCR_PERSIST) instead of quitting after some idle seconds.
start_prompter() {
  e2e_env GCR_PERSIST=1 "$PROMPTER" >>"$e2e_tmp/prompter.log" 2>&1 &
  e2e_env gdbus wait --session --timeout "$E2E_BOUND" org.gnome.keyring.SystemPrompter \
    || e2e_fail "the prompter did not come onto the bus (see $e2e_tmp/prompter.log)"
  prompter_pid=$(e2e_run_processes | awk -v p="$PROMPTER" '$2 == p { print $1 }' | head -n1)
  [ -n "$prompter_pid" ] || e2e_fail "the prompter's process was not found"
}
prompt_window=
prompt_shown() {
  prompt_window=$(e2e_env xdotool search --onlyvisible --pid "$prompter_pid" 2>/dev/null | head -n1)
  [ -n "$prompt_window" ]
}
# The keyring still answers on the bus.
keyring_answers() {
  secrets --object-path /org/freedesktop/secrets --method org.freedesktop.DBus.Properties.Get \
    org.freedesktop.Secret.Service Collections >/dev/null 2>&1
}

window_id() { e2e_env xdotool search --onlyvisible --pid "$e2e_program_pid" 2>/dev/null | head -n1; }
# shot_of NAME: a picture of the program's window alone; prints its path.
shot_of() {
  local path=$e2e_tmp/$1.png
  e2e_env import -window "$(window_id)" "$path" 2>>"$e2e_tmp/import.err" || e2e_fail "no picture of the window"
  echo "$path"
}
# filled EMPTY PICTURE: whether the password field of PICTURE is filled, against EMPTY.
filled() {
  convert "$1" -crop "$PASSWORD_AREA" +repage "$1.area.png" \
    && convert "$2" -crop "$PASSWORD_AREA" +repage "$2.area.png" || return 1
  local pixels
  pixels=$(compare -metric AE "$1.area.png" "$2.area.png" null: 2>&1)
  [ "${pixels%% *}" -gt "$FILLED_PIXELS" ] 2>/dev/null
}

# A start of the program while its lookup waits for the prompt: the login window shows.
login_window_while_prompting() {
  e2e_launch "$velmor"
  e2e_wait_window "$E2E_LOGIN_W" "$E2E_LOGIN_H" login
  e2e_until "$E2E_BOUND" prompt_shown || e2e_fail "the keyring's unlock prompt did not show"
  e2e_step "the login window shows while the unlock prompt waits"
  e2e_shot prompting >/dev/null
}

# A first start: sign in typing; the password goes to the keyring, the file keeps none.
e2e_step "starting $velmor"
e2e_launch "$velmor"
e2e_sign_in
e2e_close_and_wait
[ "$e2e_exit_status" -eq 0 ] || e2e_fail "the program exited with status $e2e_exit_status"
settings=$e2e_tmp/config/Orvanta/Orvanta.json
grep -q "\"username\": \"$E2E_ACCOUNT\"" "$settings" && grep -q '"password": ""' "$settings" \
  || e2e_fail "the settings file does not hold the address without the password: $(cat "$settings")"

keyring_lock
keyring_locked || e2e_fail "the keyring is not locked"
start_prompter
e2e_step "keyring locked, its prompter on the bus"

# SIGTERM, then Ctrl+C, while the prompt waits: the program ends at once and leaves the
# keyring running.
for signal in TERM INT; do
  e2e_step "start, then SIG$signal while the prompt waits"
  login_window_while_prompting
  started=$SECONDS
  kill -"$signal" "$e2e_program_pid"
  e2e_until "$E2E_BOUND" e2e_ended "$e2e_program_pid" \
    || e2e_fail "SIG$signal did not end the program while the keyring's prompt waited"
  e2e_collect_exit
  [ "$e2e_exit_status" -eq 0 ] || e2e_fail "the program ended with status $e2e_exit_status on SIG$signal"
  e2e_step "SIG$signal ended the program in $((SECONDS - started)) s, status 0"
  keyring_answers || e2e_fail "the keyring no longer answers after the program ended (see $e2e_tmp/keyring.log)"
done

# The user answers the prompt: the saved password appears in the window, and signs in.
e2e_step "start, then the prompt answered"
login_window_while_prompting
# The window is not active while the prompt holds the keyboard: no text cursor shows.
empty=$(shot_of empty)
e2e_env xdotool windowfocus --sync "$prompt_window"
e2e_env xdotool type --delay 30 -- "$(cat "$e2e_tmp/keyring.password")"
e2e_env xdotool key Return
e2e_until "$E2E_BOUND" eval '! keyring_locked' || e2e_fail "answering the prompt did not unlock the keyring"
e2e_step "prompt answered, keyring unlocked"
e2e_until "$E2E_BOUND" eval 'filled "$empty" "$(shot_of filled)"' \
  || e2e_fail "the saved password did not appear in the login window"
e2e_step "the saved password appeared"
e2e_shot filled >/dev/null
before=$(e2e_request_count /api/client/v3/login)
deadline=$((SECONDS + E2E_BOUND))
until e2e_requested_more /api/client/v3/login "$before"; do
  [ "$SECONDS" -ge "$deadline" ] && e2e_fail "pressing the login button sent no login request"
  e2e_click "$E2E_LOGIN_XY"
  e2e_until 5 e2e_requested_more /api/client/v3/login "$before" || true
done
record=$(e2e_login_record)
[[ $record == *"\"email\":\"$E2E_ACCOUNT\""* && $record == *"\"password\":\"$E2E_PASSWORD\""* ]] \
  || e2e_fail "the login request did not carry the saved credentials"
e2e_step "signed in with the saved credentials"
e2e_wait_window "$E2E_MAIN_W" "$E2E_MAIN_H" main
e2e_close_and_wait
[ "$e2e_exit_status" -eq 0 ] || e2e_fail "the program exited with status $e2e_exit_status"
e2e_step "PASS"
