# Shared by scripts/run.sh and scripts/windows/run.sh (sourced): the test subscription
# service on loopback, and the program's chain (display, bus, program) in a session of its
# own, with Ctrl+C, SIGTERM and SIGHUP handed to a `forward SIGNAL` function of the caller.
# Expects $work (a temporary folder the caller removes).

service_pid=
chain_pid=

velmor_stop_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}

# start_service SERVICE LOG: starts the test service on a free loopback port, waits for the
# port and exports VELMOR_SERVICE_HOSTS for the program.
velmor_start_service() {
  local service=$1 log=$2 port=
  "$service" --port 0 --port-file "$work/port" >"$log" 2>&1 &
  service_pid=$!
  for _ in $(seq 200); do
    if [ -s "$work/port" ]; then
      port=$(cat "$work/port")
      [[ $port =~ ^[0-9]+$ ]] && break
      port=
    fi
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "velmor: the test service did not start; see $log" >&2
    exit 1
  fi
  export VELMOR_SERVICE_HOSTS=127.0.0.1:$port
  echo "velmor: test subscription service on 127.0.0.1:$port (log: $log)"
  echo "velmor: sign in with demo@velmor.test / velmor-demo"
}

# run_chain CMD...: runs CMD in a session of its own, so Ctrl+C in the terminal reaches this
# script only, which hands one signal on through forward; returns CMD's status.
velmor_run_chain() {
  trap 'forward INT' INT
  trap 'forward TERM' TERM
  trap 'forward HUP' HUP
  setsid "$@" &
  chain_pid=$!
  local status=0
  while :; do
    wait "$chain_pid" && status=0 || status=$?
    # A trapped signal ends the wait early; the program may still be on its way out.
    kill -0 "$chain_pid" 2>/dev/null || break
  done
  return "$status"
}
