#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, in a folder of its own, reached only through a
# Unix socket in that folder (no TCP port), with a trusted user "tessaly".
#   pg-test-server.sh start DIR   makes and starts it; prints the connection string
#   pg-test-server.sh stop DIR    stops it and removes DIR
#   pg-test-server.sh halt DIR    stops it and keeps it (a server gone from under its clients)
#   pg-test-server.sh resume DIR  starts it again after halt
#   pg-test-server.sh restart DIR restarts it, every connection cut (an upgrade, say)
# The server refuses to run as root: run as root, it runs as the user nobody.
set -euo pipefail
action=${1:?start or stop}
dir=${2:?a folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/pg_ctl" ] || { echo "pg-test-server: no PostgreSQL server installed" >&2; exit 1; }

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi

# Made for speed: a test server keeps nothing worth a flush to disk.
options="-c listen_addresses='' -k $dir/socket -p 5432 -c fsync=off -c synchronous_commit=off -c full_page_writes=off"

case "$action" in
start)
  mkdir -p "$dir"
  chmod 755 "$dir"
  mkdir -p "$dir/data" "$dir/socket" "$dir/log"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$dir/data" "$dir/socket" "$dir/log"
  fi
  chmod 700 "$dir/data"
  "${as_server[@]}" "$bin/initdb" -D "$dir/data" -U tessaly --auth=trust -E UTF8 --locale=C.UTF-8 \
    >"$dir/log/initdb.log" 2>&1 || { cat "$dir/log/initdb.log" >&2; exit 1; }
  "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log/server.log" -w -t 30 \
    -o "$options" start >/dev/null || { cat "$dir/log/server.log" >&2; exit 1; }
  echo "host=$dir/socket port=5432 user=tessaly dbname=postgres"
  ;;
halt)
  "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
resume)
  "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log/server.log" -w -t 30 -o "$options" start >/dev/null ||
    { cat "$dir/log/server.log" >&2; exit 1; }
  ;;
restart)
  "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log/server.log" -m fast -w -t 30 restart >/dev/null ||
    { cat "$dir/log/server.log" >&2; exit 1; }
  ;;
stop)
  if [ -d "$dir/data" ]; then
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: pg-test-server.sh start|stop|halt|resume|restart DIR" >&2
  exit 2
  ;;
esac
