#!/usr/bin/env bash
# Sets up and starts Tessaly on a Debian 12 machine: installs the packages it needs (of
# PostgreSQL only the client library, no server), builds it, lays out the program folder
# (default ~/Tessaly, or $TESSALY_PROGRAM_DIR), makes the clinic database there once, and starts
# the program. Set TESSALY_NO_START=1 to stop before starting.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program_dir=${TESSALY_PROGRAM_DIR:-$HOME/Tessaly}
build_dir="$here/build-release"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALY_BUILD_TESTS=OFF -DTESSALY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cmake --install "$build_dir" --prefix "$program_dir" >/dev/null

# The database holds the clinic's records: it is made once and never replaced by an install.
if [ ! -e "$program_dir/qmDB.dll" ]; then
  "$program_dir/tessaly-makedb" "$program_dir/qmDB.dll"
fi

echo "Program folder: $program_dir"
if [ "${TESSALY_NO_START:-0}" = 1 ]; then
  exit 0
fi
exec "$program_dir/tessaly"
