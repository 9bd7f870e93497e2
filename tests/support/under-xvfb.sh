#!/usr/bin/env bash
# Runs a test program on Qt's xcb platform under a virtual X display of its own, so that it can
# be driven by real X events (xdotool). Usage: under-xvfb.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
work=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb "$work" || { echo "under-xvfb: no display" >&2; exit 1; }
export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb
# Not exec: the trap must stop Xvfb once the program has ended.
"$@"
