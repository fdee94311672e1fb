#!/bin/sh
# Run by EntryTest inside a mount and network namespace of its own (unshare), as root:
# another local user lays the traps a shared machine offers (the folder the program would
# fall back to under /tmp, theirs and open to all; the abstract socket name an earlier
# program used as its single-instance mark), then the program starts twice without
# XDG_RUNTIME_DIR. Says what it saw, one "key: value" line each.
# Arguments: program, roaming folder, start folder, the other user's name.
set -u
prog=$1 roaming=$2 start=$3 intruder=$4
uid=$(id -u)
log=$(dirname "$prog")/log/log.txt

mount -t tmpfs -o mode=1777 tmpfs /tmp || { echo "setup: no private /tmp"; exit 1; }
ip link set lo up 2>/dev/null
setpriv --reuid="$intruder" --regid="$intruder" --clear-groups mkdir -m 0777 "/tmp/velmor-$uid"
if [ -x /usr/bin/python3 ]; then
  setpriv --reuid="$intruder" --regid="$intruder" --clear-groups /usr/bin/python3 -c "
import socket, time
s = socket.socket(socket.AF_UNIX); s.bind('\0velmor-$uid'); s.listen(8)
open('/tmp/velmor-$uid/velmor.beacon', 'w').close()
time.sleep(600)" &
  held=$!
  # The other user's process goes with the scene however it ends, so its account can go too.
  trap 'kill $held 2>/dev/null' EXIT
  sleep 0.5
fi
echo "trap: $(stat -c '%U %a' "/tmp/velmor-$uid")"

cd "$start" || exit 1
unset XDG_RUNTIME_DIR VELMOR_DATA_DIR VELMOR_RUNTIME_DIR
export XDG_CONFIG_HOME="$roaming/config" HOME="$roaming" VELMOR_SERVICE_HOSTS=127.0.0.1:1 \
  GSETTINGS_BACKEND=memory QT_QPA_PLATFORM=offscreen

started() { grep -c "Start logging" "$log" 2>/dev/null || echo 0; }
before=$(started)
"$prog" >"$roaming/first.out" 2>&1 &
first=$!
i=0
while [ "$(started)" -le "$before" ] && [ $i -lt 600 ] && kill -0 $first 2>/dev/null; do i=$((i + 1)); sleep 0.1; done
if [ "$(started)" -gt "$before" ]; then echo "first: started"; else echo "first: not started"; cat "$roaming/first.out"; fi
echo "runtime: $(stat -c '%U %a' /tmp/velmor-$uid-* 2>/dev/null)"

"$prog" >"$roaming/second.out" 2>&1 &
second=$!
i=0
while ! grep -q "正在运行中" "$roaming/second.out" && [ $i -lt 600 ] && kill -0 $second 2>/dev/null; do i=$((i + 1)); sleep 0.1; done
grep -q "正在运行中" "$roaming/second.out" && echo "second: turned away" || echo "second: not turned away"
kill -TERM $second 2>/dev/null
wait $second

kill -TERM $first
wait $first
echo "first exit: $?"
echo "left: $(ls -d /tmp/velmor-$uid-* 2>/dev/null)"
exit 0
