#!/usr/bin/env bash
# Whole-process figures of the real program against the test service on loopback, under
# Xvfb (not a test: the numbers are for reading, and depend on the machine):
#  (a) time from start to the login window shown (a visible 414x536 window of the
#      program's process), and the process's peak resident set then, over RUNS starts
#      each with a fresh data directory, in turn with the same figures of a bare Qt
#      window (velmor_bare_window, built with the project): min, median and their ratios;
#  (b) peak resident memory with the main window open and connected: the program runs
#      under /usr/bin/time -v, signs in and connects as a user would (xdotool), then its
#      window is closed; "Maximum resident set size" is read back. The peaks of the
#      program, its core host and the core (VmHWM) are sampled just before the close.
#
#  (c) with VELMOR_MEASURE_CALLGRIND=N in the environment: the instructions from start to
#      first window of both, counted by callgrind over N runs each, and their ratios: of
#      the whole process (every thread), and of its main thread alone, the one that builds
#      and shows the window (work on other threads runs beside it on another CPU).
#
# usage: tests/e2e/measure.sh [BIN_DIR] [RUNS]     (BIN_DIR defaults to build/bin)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(readlink -f "${1:-$here/../../build/bin}")
runs=${2:-5}
velmor=$bin/velmor
service=$bin/velmor_test_service
core=$bin/Assets/syscode
bare=$bin/velmor_bare_window
# shellcheck source=session.sh
. "$here/session.sh"

missing=$(e2e_missing_tools)
[ -x /usr/bin/time ] || missing="$missing /usr/bin/time"
if [ -n "$missing" ]; then
  echo "measure: missing $missing (Debian: xvfb xdotool imagemagick curl dbus gnome-keyring time)" >&2
  exit 1
fi
for binary in "$velmor" "$service" "$core" "$bare"; do
  [ -x "$binary" ] || { echo "measure: not built: $binary" >&2; exit 1; }
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "measure: RUNS must be a positive number" >&2; exit 2; }

e2e_isolate "$0" "$@"
e2e_init
e2e_start_display
e2e_start_bus
e2e_start_service "$service"

now_ns() { date +%s%N; }

# Waits, polling as fast as xdotool answers (a few milliseconds a round), for a window of
# the program of that size.
wait_window() {
  local deadline=$((SECONDS + E2E_BOUND))
  until e2e_find_window "$1" "$2"; do
    e2e_program_running || return 1
    [ "$SECONDS" -ge "$deadline" ] && return 1
  done
  return 0
}

# Ends the program the way a session end does (SIGTERM runs the tray's exit).
stop_program() {
  kill -TERM "$e2e_program_pid" 2>/dev/null
  e2e_until "$E2E_BOUND" e2e_ended "$e2e_program_pid" || e2e_fail "the program did not end on SIGTERM"
  wait "$e2e_launcher_pid" 2>/dev/null
  e2e_launcher_pid='' e2e_program_pid=''
}

# (a) start to first window, the program beside the bare Qt window, in turn.
hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# start_once KIND: starts the program (its login window) or the bare window, waits for the
# window and sets run_ms and run_kb (the process's peak resident set when the window shows).
start_once() {
  local kind=$1 w h t0 t1
  rm -rf "$e2e_tmp/config/Orvanta"
  if [ "$kind" = velmor ]; then
    w=$E2E_LOGIN_W h=$E2E_LOGIN_H
    t0=$(now_ns)
    e2e_launch "$velmor"
  else
    w=600 h=400
    t0=$(now_ns)
    e2e_launch "$bare"
  fi
  wait_window "$w" "$h" || e2e_fail "no $kind window"
  t1=$(now_ns)
  run_kb=$(hwm_kb "$e2e_program_pid")
  run_ms=$(((t1 - t0) / 1000000))
  stop_program
}

# min and median of the numbers given
stats() {
  local sorted n
  mapfile -t sorted < <(printf '%s\n' "$@" | sort -n)
  n=${#sorted[@]}
  if [ $((n % 2)) -eq 1 ]; then
    echo "${sorted[0]} ${sorted[$((n / 2))]}"
  else
    echo "${sorted[0]} $(((sorted[n / 2 - 1] + sorted[n / 2]) / 2))"
  fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

times_ms=() bare_ms=() peaks_kb=() bare_kb=()
for run in $(seq "$runs"); do
  start_once velmor
  times_ms+=("$run_ms") peaks_kb+=("$run_kb")
  start_once bare
  bare_ms+=("$run_ms") bare_kb+=("$run_kb")
  e2e_step "run $run: login window after ${times_ms[-1]} ms (${peaks_kb[-1]} kB), bare window after ${bare_ms[-1]} ms (${bare_kb[-1]} kB)"
done
read -r min median <<<"$(stats "${times_ms[@]}")"
read -r bare_min bare_median <<<"$(stats "${bare_ms[@]}")"
read -r kb_min kb_median <<<"$(stats "${peaks_kb[@]}")"
read -r bare_kb_min bare_kb_median <<<"$(stats "${bare_kb[@]}")"

# (c) with VELMOR_MEASURE_CALLGRIND=N: the instructions each program runs from its start to
# its window shown, counted by callgrind (which wall time on a busy machine cannot show),
# N runs each in turn; the counts are dumped the moment the window is found, one file a
# thread (the main thread's is the first). Sets run_ir (all threads) and run_ir_main.
instructions_once() {
  local kind=$1 w=600 h=400 exe=$bare out dump deadline
  [ "$kind" = velmor ] && w=$E2E_LOGIN_W h=$E2E_LOGIN_H exe=$velmor
  rm -rf "$e2e_tmp/config/Orvanta"
  out=$e2e_tmp/callgrind.$kind
  e2e_launch valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out.%p" "$exe"
  deadline=$((SECONDS + 10 * E2E_BOUND))
  until e2e_find_window "$w" "$h"; do
    e2e_program_running && [ "$SECONDS" -lt "$deadline" ] || e2e_fail "no $kind window under callgrind"
    sleep 0.05
  done
  callgrind_control -d "$e2e_program_pid" >/dev/null 2>&1
  dump=$out.$e2e_program_pid.1-01
  e2e_until "$E2E_BOUND" test -s "$dump" || e2e_fail "callgrind dumped nothing for $kind"
  sleep 0.5
  run_ir_main=$(awk '/^totals:/ { print $2; exit }' "$dump")
  run_ir=$(awk '/^totals:/ { sum += $2 } END { print sum }' "$out.$e2e_program_pid".1-*)
  stop_program
}
ir_report=
if [[ ${VELMOR_MEASURE_CALLGRIND:-} =~ ^[1-9][0-9]*$ ]]; then
  command -v valgrind >/dev/null && command -v callgrind_control >/dev/null || e2e_fail "callgrind needs valgrind"
  velmor_ir=() bare_ir=() velmor_ir_main=() bare_ir_main=()
  for run in $(seq "$VELMOR_MEASURE_CALLGRIND"); do
    instructions_once velmor
    velmor_ir+=("$run_ir") velmor_ir_main+=("$run_ir_main")
    instructions_once bare
    bare_ir+=("$run_ir") bare_ir_main+=("$run_ir_main")
    e2e_step "callgrind run $run: program ${velmor_ir[-1]} (main thread ${velmor_ir_main[-1]}), bare ${bare_ir[-1]} (main thread ${bare_ir_main[-1]}) instructions"
  done
  read -r ir_min ir_median <<<"$(stats "${velmor_ir[@]}")"
  read -r bare_ir_min bare_ir_median <<<"$(stats "${bare_ir[@]}")"
  read -r ir_main_min ir_main_median <<<"$(stats "${velmor_ir_main[@]}")"
  read -r bare_ir_main_min bare_ir_main_median <<<"$(stats "${bare_ir_main[@]}")"
  ir_report="(c) instructions from start to first window shown (callgrind), program / bare:
    whole process: program ${velmor_ir[*]}; bare ${bare_ir[*]}
    min $ir_min / $bare_ir_min = $(ratio "$ir_min" "$bare_ir_min"), median $ir_median / $bare_ir_median = $(ratio "$ir_median" "$bare_ir_median")
    main thread: program ${velmor_ir_main[*]}; bare ${bare_ir_main[*]}
    min $ir_main_min / $bare_ir_main_min = $(ratio "$ir_main_min" "$bare_ir_main_min"), median $ir_main_median / $bare_ir_main_median = $(ratio "$ir_main_median" "$bare_ir_main_median")"
fi

# (b) peak memory, signed in and connected.
rm -rf "$e2e_tmp/config/Orvanta"
e2e_reset_requests
e2e_launch /usr/bin/time -v -o "$e2e_tmp/time.txt" "$velmor"
e2e_until "$E2E_BOUND" e2e_find_program_child "$velmor" >/dev/null || e2e_fail "the program did not start under time"
e2e_program_pid=$(e2e_find_program_child "$velmor")
e2e_sign_in
e2e_connect
curl -sS --max-time 20 -x "http://127.0.0.1:$e2e_proxy_port" "http://127.0.0.1:$e2e_port/web/measure" >/dev/null \
  || e2e_fail "no answer through the proxy"

hwm() { awk '/^VmHWM:/ { print $2 " kB" }' "/proc/$1/status" 2>/dev/null; }
main_hwm=$(hwm "$e2e_program_pid")
host_pid=$(pgrep -P "$e2e_program_pid" -f -- '--pm=' | head -n1)
core_pid=
[ -n "$host_pid" ] && core_pid=$(pgrep -P "$host_pid" | head -n1)
host_hwm=$([ -n "$host_pid" ] && hwm "$host_pid")
core_hwm=$([ -n "$core_pid" ] && hwm "$core_pid")

e2e_close_and_wait
[ "$e2e_exit_status" -eq 0 ] || e2e_fail "the program exited with status $e2e_exit_status"
max_rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$e2e_tmp/time.txt")

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$bin/../CMakeCache.txt" 2>/dev/null)
cat <<EOF

== velmor whole-process figures ==
machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p' | head -n1), $(. /etc/os-release && echo "$PRETTY_NAME"), load average $(cut -d' ' -f1-3 /proc/loadavg)
build: CMAKE_BUILD_TYPE=${build_type:-"(empty: the project's default)"} ($bin)
(a) start to first window shown, $runs runs each, in turn with a bare Qt window
    (600x400 frameless, CJK label, PNG: $(basename "$bare")):
    program, login window (ms): ${times_ms[*]}
    bare window (ms):           ${bare_ms[*]}
    min $min / $bare_min ms = $(ratio "$min" "$bare_min"), median $median / $bare_median ms = $(ratio "$median" "$bare_median")
    peak resident when shown (kB): program ${peaks_kb[*]}; bare ${bare_kb[*]}
    min $kb_min / $bare_kb_min kB = $(ratio "$kb_min" "$bare_kb_min"), median $kb_median / $bare_kb_median kB = $(ratio "$kb_median" "$bare_kb_median")
(b) signed in, main window open, connected:
    /usr/bin/time -v maximum resident set size: $max_rss kB
    (the program's own peak, or that of a child it reaped if larger)
    peaks just before closing (VmHWM): program ${main_hwm:-?}, core host ${host_hwm:-?}, core ${core_hwm:-?}
$ir_report
EOF
