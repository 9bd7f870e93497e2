#!/usr/bin/env bash
# tessaly-makedb --if-missing as the menu's launcher runs it for an installed program: a fresh
# clinic only in the user's own data folder, never in (or instead of) a folder the settings file
# names, and none at all for a workstation whose server.ini puts its clinic on a database server.
# Usage: makedb-if-missing.sh TESSALY-MAKEDB
set -euo pipefail
makedb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The installed layout: the tool in bin/, the read-only files in share/tessaly.
mkdir -p "$work/bin" "$work/share/tessaly"
cp "$makedb" "$work/bin/tessaly-makedb"
fail() { echo "makedb: $*" >&2; exit 1; }

# Runs the tool for a user with its own home; $1 is the settings file's [data] folder, or none;
# $2, when given, the user's server.ini.
run() {
  local home=$work/home-$RANDOM
  mkdir -p "$home/.config/tessaly"
  if [ -n "$1" ]; then
    printf '[data]\nfolder=%s\n' "$1" > "$home/.config/tessaly/qimu.dll"
  fi
  if [ $# -ge 2 ]; then
    printf '%s' "$2" > "$home/.config/tessaly/server.ini"
  fi
  HOME=$home XDG_CONFIG_HOME= XDG_DATA_HOME= "$work/bin/tessaly-makedb" --if-missing >"$work/out" 2>&1 && status=0 || status=$?
  last_home=$home
}

run ""
[ "$status" = 0 ] || fail "no folder named: exit $status: $(cat "$work/out")"
[ -f "$last_home/.local/share/tessaly/qmDB.dll" ] || fail "no clinic made in the user's data folder"

mkdir -p "$work/share-mount"
run "$work/share-mount"
[ "$status" != 0 ] || fail "an empty named folder got a fresh clinic"
[ ! -e "$work/share-mount/qmDB.dll" ] || fail "a clinic was made in the named folder"
[ ! -e "$last_home/.local/share/tessaly/qmDB.dll" ] || fail "a clinic was made in the user's folder instead"

run "clinic"
[ "$status" != 0 ] || fail "a folder that is no absolute path was taken"
[ ! -e "$last_home/.local/share/tessaly/qmDB.dll" ] || fail "a clinic was made in the user's folder instead of a mistyped one"
grep -q "not an absolute path" "$work/out" || fail "the message does not say why: $(cat "$work/out")"
# The clinic is on a server: a clinic file of the workstation's own would take the records of
# every patient registered while the server cannot be reached.
run "" $'[Server]\nHost=db1,db2\n'
[ ! -e "$last_home/.local/share/tessaly/qmDB.dll" ] || fail "a clinic file was made beside a server.ini"
run "" $'[server]\nport=5432\n'
[ ! -e "$last_home/.local/share/tessaly/qmDB.dll" ] || fail "a clinic file was made beside a server.ini that names no host"
# One server.ini beside the settings template, for every user of the computer.
printf '[server]\nhost=db.clinic\n' > "$work/share/tessaly/server.ini"
run ""
rm "$work/share/tessaly/server.ini"
[ ! -e "$last_home/.local/share/tessaly/qmDB.dll" ] || fail "a clinic file was made beside the template's server.ini"

# A settings file this user may not read is not taken for none: the folder it names would be
# lost, and a fresh clinic made in the user's folder instead. Root reads any file: then the tool
# runs as nobody.
as_user=()
home=$work/home-unreadable
mkdir -p "$home/.config/tessaly"
printf '[data]\nfolder=%s\n' "$work/share-mount" > "$home/.config/tessaly/qimu.dll"
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  chmod 755 "$work"
  chown -R nobody:nogroup "$home"
fi
chmod 000 "$home/.config/tessaly/qimu.dll"
HOME=$home XDG_CONFIG_HOME= XDG_DATA_HOME= "${as_user[@]}" "$work/bin/tessaly-makedb" --if-missing >"$work/out" 2>&1 \
  && status=0 || status=$?
[ "$status" != 0 ] || fail "a settings file that may not be read was taken for none"
[ ! -e "$home/.local/share/tessaly/qmDB.dll" ] || fail "a clinic was made in the user's folder beside an unreadable settings file"
grep -q "没有权限读取" "$work/out" || fail "the message does not say why: $(cat "$work/out")"

echo "makedb: a fresh clinic only in the user's own data folder"
