# Sourced by the window tests: start_xvfb WORK starts an Xvfb server of our
# own, waits until a client can really connect to it, and exports DISPLAY.
# A server that reports its number but cannot be reached (a display number
# whose socket another server still holds) is stopped and another one tried.
# Sets xvfb_pid; returns 77 when no server can be started here.
start_xvfb() {
  local work=$1 attempt
  for attempt in 1 2 3; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    if [ ! -s "$work/display" ]; then
      echo "SKIP: Xvfb cannot start here: $(tail -n 1 "$work/xvfb.log")"
      return 77
    fi
    export DISPLAY=":$(head -n 1 "$work/display")"
    command -v xdpyinfo >/dev/null || return 0
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    echo "Xvfb on $DISPLAY cannot be reached (attempt $attempt): $(tail -n 1 "$work/xvfb.log")"
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  echo "SKIP: no Xvfb server here accepts connections"
  return 77
}
