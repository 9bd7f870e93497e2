# Sourced by the scripts that start the real program under a virtual X display.
#   start_xvfb DIR   starts Xvfb (its log in DIR) and sets xvfb (its pid) and xvfb_display
#                    (":N") once the display answers; prints why and returns 1 when it does not
#   stop_xvfb        stops it and waits until it is gone
#
# Xvfb picks a free display itself and writes its number once it accepts connections. -noreset
# keeps it from resetting, and refusing connections meanwhile, each time its last client leaves.
# A server still shutting down removes the socket of the display number the next one took over,
# so it is waited for.

start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$dir/xvfb.log" >&2; echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$dir/display" ] || { echo "Xvfb gave no display" >&2; return 1; }
  xvfb_display=":$(head -n 1 "$dir/display")"
  # Under load the first connection can come too early: the display answers before anything else.
  for _ in $(seq 1 100); do
    DISPLAY=$xvfb_display xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  cat "$dir/xvfb.log" >&2
  echo "the display $xvfb_display does not answer" >&2
  return 1
}

stop_xvfb() {
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
}
