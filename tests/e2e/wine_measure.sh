#!/usr/bin/env bash
# Whole-process figures of velmor.exe under Wine beside the smallest Qt Widgets program built
# the same way (tools/qt_window), on Xvfb in the prefix of the Wine session (not a test: the
# numbers are for reading, and depend on the machine):
#  (a) time from start to a visible 414x536 window of the process (velmor's login window),
#      median of RUNS starts, each with a fresh data folder;
#  (b) peak resident memory of that process (VmHWM of its Wine process) a second after the
#      window showed;
# and their ratios. Both programs start with one wine server already running.
#
# usage: tests/e2e/wine_measure.sh [BIN_DIR] [RUNS]     (BIN_DIR defaults to build-win/bin)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(readlink -f "${1:-$here/../../build-win/bin}")
runs=${2:-5}
# shellcheck source=session.sh
. "$here/session.sh"
# shellcheck source=../../scripts/windows/common.sh
. "$here/../../scripts/windows/common.sh"
for binary in "$bin/velmor.exe" "$bin/velmor_qt_window.exe"; do
  [ -f "$binary" ] || { echo "measure: not built: $binary" >&2; exit 1; }
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "measure: RUNS must be a positive number" >&2; exit 2; }

e2e_unset_env+=(-u QT_QPA_FONTDIR -u QT_QPA_PLATFORM_PLUGIN_PATH -u WINEDEBUG)
e2e_init
velmor_win_prefix "$bin/../wineprefix-e2e"
"$velmor_wineserver" -k 2>/dev/null
trap 'status=$?; "$velmor_wineserver" -k 2>/dev/null; (exit $status); e2e_cleanup' EXIT
e2e_start_display
# Nothing answers on port 1: the login window does not wait for the service.
e2e_session_env+=(QT_QPA_PLATFORM=windows WINEDEBUG=-all VELMOR_SERVICE_HOSTS=127.0.0.1:1)
"$velmor_wineserver" -p

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure EXE: prints "startup_ms peak_kb" of one start.
measure() {
  local t0 t1 peak
  rm -rf "$e2e_tmp/start/Data" && mkdir -m 0700 "$e2e_tmp/start/Data"
  t0=$(now_ns)
  e2e_launch "$velmor_wine" "$1"
  e2e_until "$E2E_BOUND" e2e_find_window 414 536 || e2e_fail "no 414x536 window of $1"
  t1=$(now_ns)
  sleep 1
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$e2e_program_pid/status")
  kill -KILL "$e2e_program_pid" 2>/dev/null
  wait "$e2e_launcher_pid" 2>/dev/null
  e2e_launcher_pid='' e2e_program_pid=''
  echo "$(((t1 - t0) / 1000000)) $peak"
}

for program in velmor_qt_window velmor; do
  : >"$e2e_tmp/$program.figures"
  for _ in $(seq "$runs"); do
    measure "$bin/$program.exe" >>"$e2e_tmp/$program.figures"
  done
done
for program in velmor_qt_window velmor; do
  read -r start peak < <(paste <(cut -d' ' -f1 "$e2e_tmp/$program.figures" | median) \
    <(cut -d' ' -f2 "$e2e_tmp/$program.figures" | median))
  eval "${program}_start=$start ${program}_peak=$peak"
  echo "$program.exe: start to window $start ms (median of $runs), peak resident $((peak / 1024)) MB"
done
awk -v a="$velmor_start" -v b="$velmor_qt_window_start" -v c="$velmor_peak" -v d="$velmor_qt_window_peak" \
  'BEGIN { printf "ratios velmor / minimal Qt window: start-up %.1f, peak memory %.1f\n", a / b, c / d }'
