#!/usr/bin/env bash
# Builds the Debian package of Tessaly in one command: installs what the build needs (the
# Build-Depends of debian/control, with apt-get, through sudo when not root, skipping what is
# present), builds from a copy of this checkout in a temporary folder, so that no build output
# lands in the checkout, and puts the .deb files in dist/ (or $TESSALY_PACKAGE_DIR).
# TESSALY_PACKAGE_JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${TESSALY_PACKAGE_DIR:-$here/dist}
jobs=${TESSALY_PACKAGE_JOBS:-$(nproc)}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }

tools=()
for p in dpkg-dev build-essential fakeroot; do
  installed "$p" || tools+=("$p")
done
updated=0
if [ ${#tools[@]} -gt 0 ]; then
  echo "Installing: ${tools[*]}"
  "${as_root[@]}" apt-get update -q
  updated=1
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${tools[@]}"
fi
# dpkg-checkbuilddeps reads the Build-Depends with their versions; apt-get installs them from the
# same file only when something is missing.
if ! dpkg-checkbuilddeps "$here/debian/control" 2>/dev/null; then
  [ "$updated" = 1 ] || "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get build-dep -y -q --no-install-recommends "$here"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
tree="$work/tessaly-$version"
mkdir "$tree"
# The files git knows of or would add, as they are now (a file deleted but not yet committed is
# left out); build folders and dist/ are ignored.
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$here" ls-files -z --cached --others --exclude-standard \
    | (cd "$here" && xargs -0 -r sh -c 'for f; do if [ -e "$f" ]; then printf "%s\0" "$f"; fi; done' sh) \
    | tar -C "$here" --null --no-recursion -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$here" --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi

mkdir -p "$out"
log="$out/tessaly_build.log"
echo "== building the package tessaly $version (log: $log)"
if ! (cd "$tree" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "package.sh: the package build failed; the whole log is $log" >&2
  exit 1
fi

rm -f "$out"/tessaly_*.deb "$out"/tessaly-dbgsym_*.deb "$out"/tessaly_*.changes "$out"/tessaly_*.buildinfo
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
ls -1 "$out"/*.deb
