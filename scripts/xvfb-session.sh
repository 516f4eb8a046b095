# Shared by the Xvfb scripts (sourced, not run): a private X server and the
# station running on it.
#   require_tools TOOL...     exits 77 (ctest: skipped) when one is missing
#   in_session_bus ARGS...    runs the script again inside a D-Bus session
#   start_xvfb WIDTHxHEIGHT   sets DISPLAY and XVFB_PID
#   stop_xvfb
#   await_window NAME SECONDS prints the window id
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
}

# Qt's D-Bus thread leaks without a session bus: the script gets one.
in_session_bus() {
  if [ -z "${VELMORA_SMOKE_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
    VELMORA_SMOKE_BUS=1 exec dbus-run-session -- "$0" "$@"
  fi
}

start_xvfb() {
  local screen=$1 displayfile
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$displayfile" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$displayfile" ]; then
    echo "Xvfb did not start" >&2
    rm -f "$displayfile"
    return 1
  fi
  export DISPLAY=":$(cat "$displayfile")"
  rm -f "$displayfile"
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

await_window() {
  local name=$1 seconds=$2 wid
  for _ in $(seq $((seconds * 10))); do
    wid=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n1 || true)
    if [ -n "$wid" ]; then
      echo "$wid"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# start_station VELMORA WORK: velmora on the virtual camera with WORK/Sys.ini,
# its log in WORK/velmora.log and its sockets in WORK/runtime; sets
# STATION_PID and, once the window shows, STATION_WID.
start_station() {
  local velmora=$1 work=$2
  export XDG_RUNTIME_DIR=$work/runtime
  # The window's remembered size and place stay with this run.
  export XDG_CONFIG_HOME=$work/config
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM
  "$velmora" --config "$work/Sys.ini" --virtual-camera >"$work/velmora.log" 2>&1 &
  STATION_PID=$!
  if ! STATION_WID=$(await_window Velmora 60); then
    echo "velmora showed no window:" >&2
    cat "$work/velmora.log" >&2
    return 1
  fi
}
