#!/usr/bin/env bash
# Installs the Debian 12 packages the program needs to build and run, and with --tests also what
# its tests and benchmarks need. Packages already present are skipped; apt-get runs through sudo
# when not root.
#
# The program itself needs only PostgreSQL's client library (libpq-dev to build, libpq5 to run).
# The tests run a throwaway server of their own (scripts/pg-test-server.sh) from the server's
# programs; Debian's server package would also make a database cluster of the system's and start
# it at every boot, so it is told to make none before it is installed.
set -euo pipefail

tests=0
case "${1:-}" in
--tests) tests=1 ;;
"") ;;
*)
  echo "usage: install-deps.sh [--tests]" >&2
  exit 2
  ;;
esac

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  libsqlcipher-dev sqlcipher libpq-dev libsodium-dev
  libjpeg62-turbo-dev libturbojpeg0-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei fonts-liberation
)
if [ "$tests" = 1 ]; then
  packages+=(
    postgresql
    xvfb xauth xdotool x11-utils poppler-utils unrtf
    libbenchmark-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi

if [[ " ${missing[*]} " == *" postgresql "* ]]; then
  # Read by the server package's installation (pg_createcluster's settings, include_dir of
  # /etc/postgresql-common/createcluster.conf): no "main" cluster, so no server runs until a
  # test starts its own.
  "${as_root[@]}" mkdir -p /etc/postgresql-common/createcluster.d
  "${as_root[@]}" tee /etc/postgresql-common/createcluster.d/tessaly-no-main-cluster.conf >/dev/null <<'CONF'
# Written by Tessaly's scripts/install-deps.sh: its tests start a server of their own.
create_main_cluster = false
CONF
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
