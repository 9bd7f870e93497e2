#!/usr/bin/env bash
# Fuzzes the readers of bytes from files and the database with libFuzzer:
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# Targets: rtf dib ini bmp jpeg pinyin (all when none is named); 600 seconds each by default.
# Builds build-fuzz with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# the targets FUZZ_JOBS at a time (default: one per core). Each works on build-fuzz/corpus-<target>,
# seeded from fuzz/corpus/<target> and the kept crashers. Every crash, timeout, out-of-memory or
# leak is minimised where libFuzzer can and copied to fuzz/crashers/<target>/, where the test
# tst_fuzzregressions replays it from then on. Exits 1 when anything was found.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$here/build-fuzz
all_targets=(rtf dib ini bmp jpeg pinyin)

seconds=600
if [ $# -gt 0 ]; then
  seconds=$1
  shift
fi
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS_PER_TARGET] [TARGET...]  (targets: ${all_targets[*]})" >&2; exit 2 ;;
esac
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${all_targets[@]}")
fi
for t in "${targets[@]}"; do
  if [[ " ${all_targets[*]} " != *" $t "* ]]; then
    echo "unknown target '$t' (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done
jobs=${FUZZ_JOBS:-$(nproc)}

"$here/scripts/install-deps.sh"

# clang and its runtime libraries (libFuzzer, the sanitizers) for this build only.
missing=()
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Debug keeps the assertions (Qt's bounds checks in its views among them); -O1 keeps it quick.
echo "== building the fuzz targets in $build_dir"
cmake -S "$here" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTESSALY_FUZZ=ON -DTESSALY_BUILD_TESTS=OFF -DTESSALY_BUILD_BENCH=OFF \
  -DTESSALY_SANITIZE=fuzzer-no-link,address,undefined -DTESSALY_SKIP="${TESSALY_SKIP:-}" >/dev/null
binaries=()
for t in "${targets[@]}"; do
  binaries+=("fuzz_$t")
done
cmake --build "$build_dir" --target "${binaries[@]}" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

fuzz_one() {
  local t=$1
  local corpus=$build_dir/corpus-$t
  local artifacts=$build_dir/artifacts-$t
  mkdir -p "$corpus"
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  for seeds in "$here/fuzz/corpus/$t" "$here/fuzz/crashers/$t"; do
    if [ -d "$seeds" ]; then
      find "$seeds" -maxdepth 1 -type f -exec cp -n {} "$corpus/" \;
    fi
  done
  local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
                 -artifact_prefix="$artifacts/")
  # Comparison operands as features help through the magic numbers of binary headers; on text
  # they mostly slow the run down.
  case $t in
    dib | bmp | jpeg) options+=(-use_value_profile=1) ;;
  esac
  if [ -f "$here/fuzz/$t.dict" ]; then
    options+=(-dict="$here/fuzz/$t.dict")
  fi
  "$build_dir/fuzz/fuzz_$t" "${options[@]}" "$corpus" >"$build_dir/fuzz-$t.log" 2>&1 || true
}

echo "== fuzzing ${targets[*]}, $seconds s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

# Keep what was found: crashes and leaks minimised first, timeouts and memory blow-ups as they are.
found_any=0
echo "== results"
for t in "${targets[@]}"; do
  log=$build_dir/fuzz-$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]* ft: [0-9]*' | tail -1)
  found=()
  for artifact in "$build_dir/artifacts-$t"/crash-* "$build_dir/artifacts-$t"/leak-* \
                  "$build_dir/artifacts-$t"/timeout-* "$build_dir/artifacts-$t"/oom-*; do
    [ -f "$artifact" ] || continue
    name=$(basename "$artifact")
    keep=$artifact
    case $name in
      crash-* | leak-*)
        minimised=$build_dir/artifacts-$t/minimised-$name
        "$build_dir/fuzz/fuzz_$t" -minimize_crash=1 -max_total_time=120 -rss_limit_mb=2048 -timeout=10 \
          -artifact_prefix="$build_dir/artifacts-$t/minimising-" -exact_artifact_path="$minimised" "$artifact" >"$build_dir/minimise-$t-$name.log" 2>&1 || true
        if [ -s "$minimised" ]; then
          keep=$minimised
        fi
        ;;
    esac
    mkdir -p "$here/fuzz/crashers/$t"
    cp "$keep" "$here/fuzz/crashers/$t/$name"
    found+=("$name")
  done
  if [ ${#found[@]} -eq 0 ]; then
    echo "$t: ${runs:-0} executions, ${coverage:-no coverage line}, nothing found"
  else
    found_any=1
    echo "$t: ${runs:-0} executions, ${coverage:-no coverage line}, FOUND ${found[*]} (kept in fuzz/crashers/$t, log $log)"
  fi
done
exit "$found_any"
