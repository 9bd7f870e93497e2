#!/usr/bin/env bash
# The Debian package as a clinic's computer gets it: builds it with scripts/package.sh, checks it
# with lintian, desktop-file-validate and appstreamcli, installs it, starts the program the way
# the desktop menu does (its entry's Exec line) under Xvfb as an ordinary user with a fresh home,
# waits for the login window and for the clinic database in that user's data folder, then purges
# the package and checks that the database is still there. Installs what it needs with apt-get
# (through sudo when not root). Run as root, the program runs as the user nobody.
# TESSALY_PACKAGE_BUILT=1 checks the package already in dist/ (or $TESSALY_PACKAGE_DIR) instead of
# building it again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$here/tests/support/xvfb.sh"
dist=${TESSALY_PACKAGE_DIR:-$here/dist}
app_id=local.tessaly.Tessaly
login_title="系统登录 - Varnel"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }
fail() { echo "check-package: $*" >&2; exit 1; }

missing=()
for p in lintian desktop-file-utils appstream xvfb xauth xdotool x11-utils; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "${TESSALY_PACKAGE_BUILT:-0}" != 1 ]; then
  TESSALY_PACKAGE_DIR=$dist "$here/scripts/package.sh"
fi
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
deb="$dist/tessaly_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no package $deb"

work=$(mktemp -d)
home=$(mktemp -d)
xvfb=""
program=""
we_installed=0
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  stop_xvfb
  if [ "$we_installed" = 1 ]; then
    "${as_root[@]}" apt-get purge -y -q tessaly >/dev/null 2>&1 || true
  fi
  rm -rf "$work" "$home"
}
trap cleanup EXIT

echo "== lintian"
lintian --fail-on error --info "$dist/tessaly_${version}_${arch}.changes"

echo "== desktop-file-validate, appstreamcli validate"
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work/contents/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$work/contents/usr/share/metainfo/$app_id.metainfo.xml"

echo "== install, start from the menu entry, remove"
installed tessaly && echo "check-package: replacing the installed package tessaly, and removing it afterwards"
we_installed=1
"${as_root[@]}" apt-get install -y -q --no-install-recommends "$deb" >/dev/null
desktop=/usr/share/applications/$app_id.desktop
[ -f "$desktop" ] || fail "the package did not install $desktop"
# The entry's command, without the field codes a menu would fill in.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ *%[fFuUdDnNickvm]//g')
[ -n "$exec_line" ] || fail "no Exec line in $desktop"

# An ordinary user with a home of its own and nothing in it yet.
run_as=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  chown nobody:nogroup "$home"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

start_xvfb "$work" || fail "no display"
display=$xvfb_display

# Word splitting of the Exec line is what a menu does for an entry without quoted arguments.
# shellcheck disable=SC2086
"${run_as[@]}" env -i HOME="$home" DISPLAY="$display" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  $exec_line >"$work/program.log" 2>&1 &
program=$!
window=""
for _ in $(seq 1 300); do
  window=$(DISPLAY=$display xdotool search --onlyvisible --name "^$login_title\$" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  cat "$work/program.log" >&2
  fail "no window \"$login_title\" after starting \"$exec_line\""
fi
database="$home/.local/share/tessaly/qmDB.dll"
[ -s "$database" ] || fail "the first start made no database at $database"
[ "$(stat -c %U "$database")" = "$user" ] || fail "$database does not belong to $user"
# The program has that very file open (and so did not look for it anywhere else).
[ "$(readlink -f "/proc/$program/exe")" = /usr/bin/tessaly ] || fail "the Exec line did not end in /usr/bin/tessaly"
found=0
for fd in /proc/"$program"/fd/*; do
  [ "$(readlink "$fd" 2>/dev/null)" = "$database" ] && found=1
done
[ "$found" = 1 ] || fail "the program does not have $database open"
[ -s "$home/.config/tessaly/qimu.dll" ] || fail "the settings file was not copied from the installed template"
kill "$program"
wait "$program" 2>/dev/null || true
program=""
echo "check-package: the login window appeared; the clinic database is $database"

"${as_root[@]}" apt-get purge -y -q tessaly >/dev/null
we_installed=0
[ ! -e /usr/bin/tessaly ] || fail "/usr/bin/tessaly is still there after the package was purged"
[ -s "$database" ] || fail "purging the package removed the clinic database $database"
echo "check-package: purged; the clinic database is still there"
