#!/usr/bin/env bash
# Sets up and runs every test of Tessaly on a Debian 12 machine: installs the packages (the
# PostgreSQL server's programs among them, without a database cluster of the system's), builds
# with warnings as errors, runs the test suite (windows on Qt's offscreen platform), builds the
# Debian package and checks it installed (tests/package/check-package.sh), then builds and runs
# the same suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# TESSALY_PACKAGE=0 skips the package, TESSALY_SANITIZERS=0 the second pass (for a quicker run
# while working). A throwaway PostgreSQL server runs for the length of the run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TESSALY_TEST_BUILD_DIR:-$here/build}
jobs=$(nproc)

"$here/scripts/install-deps.sh" --tests

# A throwaway PostgreSQL server for the tests of the shared-database connection, on a socket in
# a folder of its own; stopped and removed however the run ends.
pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-pg.XXXXXX")
trap '"$here/scripts/pg-test-server.sh" stop "$pg_dir"' EXIT
TESSALY_TEST_PG=$("$here/scripts/pg-test-server.sh" start "$pg_dir")
export TESSALY_TEST_PG

echo "== tests"
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALY_WERROR=ON -DTESSALY_SKIP= >/dev/null
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

if [ "${TESSALY_PACKAGE:-1}" != 0 ]; then
  echo "== the Debian package: build, validate, install, start from the menu entry, remove"
  "$here/tests/package/check-package.sh"
fi

if [ "${TESSALY_SANITIZERS:-1}" != 0 ]; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  asan_dir="$here/build-asan"
  cmake -S "$here" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALY_WERROR=ON \
    -DTESSALY_SANITIZE=address,undefined -DTESSALY_BUILD_BENCH=OFF -DTESSALY_SKIP= >/dev/null
  cmake --build "$asan_dir" -j "$jobs"
  # LeakSanitizer stops every thread of a test at its exit to look for leaks, and now and then
  # its tracer itself crashes ("Tracer caught signal 11") while GLib and GStreamer threads wind
  # down, after every test case has passed. A test that fails here gets one more run; a real
  # fault fails both (and the first pass above runs each test once).
  ctest --test-dir "$asan_dir" --output-on-failure -j "$jobs" --repeat until-pass:2
fi
