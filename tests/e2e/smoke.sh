#!/usr/bin/env bash
# Starts the real program under a virtual X display with a fresh program folder, logs in with the
# initial password, and closes the main window with F12. Usage: smoke.sh TESSALY MAKEDB TEMPLATE
set -euo pipefail
exe=$1 makedb=$2 template=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/config" "$work/home"
cp "$exe" "$work/program/tessaly"
cp "$template" "$work/program/qimu.dll"
"$makedb" "$work/program/qmDB.dll" "烟雾测试诊所" >/dev/null

cat > "$work/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program=$1
log=$2
"$program" >"$log" 2>&1 &
pid=$!
fail() {
  echo "smoke: $*" >&2
  kill "$pid" 2>/dev/null || true
  echo "smoke: the program's output:" >&2
  cat "$log" >&2 || true
  exit 1
}
# Waits for a window whose title is exactly $1 and gives it the keyboard.
focus() {
  local id=""
  for _ in $(seq 1 200); do
    id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window \"$1\""
  # The title the window manager shows is exactly the caption, nothing appended.
  local shown
  shown=$(xprop -id "$id" _NET_WM_NAME 2>/dev/null || true)
  [ "$shown" = "_NET_WM_NAME(UTF8_STRING) = \"$1\"" ] || fail "the title bar shows $shown, not \"$1\""
  window=$id
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.3
}
focus "系统登录 - Varnel"
# The login sits in the middle of the desktop (1280 x 1024), not over the hidden main window.
eval "$(xdotool getwindowgeometry --shell "$window")"
centre_x=$((X + WIDTH / 2)) centre_y=$((Y + HEIGHT / 2))
[ $((centre_x - 640)) -le 40 ] && [ $((640 - centre_x)) -le 40 ] && [ $((centre_y - 512)) -le 60 ] && [ $((512 - centre_y)) -le 60 ] ||
  fail "the login window is centred at $centre_x,$centre_y, not in the middle of the desktop"
xdotool type --delay 20 "888888"
xdotool key Return
# No camera on a test machine: the program says so, and goes on.
focus "Varnel-Tessaly软件"
xdotool key Return
focus "烟雾测试诊所  - Tessaly软件"
xdotool key F12
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after F12"
wait "$pid" || fail "the program ended with an error"
grep -q "ps=888888" "$XDG_CONFIG_HOME/tessaly/qimu.dll" || fail "the password was not remembered"
echo "smoke: logged in and closed"
DRIVE
chmod +x "$work/drive.sh"

source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb "$work" || { echo "smoke: no display" >&2; exit 1; }
export DISPLAY=$xvfb_display
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" QT_QPA_PLATFORM=xcb
timeout 60 "$work/drive.sh" "$work/program/tessaly" "$work/log"
