#!/usr/bin/env bash
# Times FS::measure against `du -s` on the same tree of about 200,000 files.
#
# Run (from the checkout, after building):
#   bench/measure_vs_du.sh [build-folder]      # default: build
#
# Builds the tree in a temp folder, warms the cache, takes the best of 3
# runs of each (both timed around the whole command, start-up included),
# prints both times and measure/du (target: at most 1.0), and removes the
# tree. KESTROVA_BENCH_FILES changes the file count.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
helper="$build/bench/bench_measure_vs_du"
files="${KESTROVA_BENCH_FILES:-200000}"
if [[ ! -x "$helper" ]]; then
  cmake --build "$build" --target bench_measure_vs_du >/dev/null
fi

tree="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-bench-XXXXXX")"
trap 'rm -rf "$tree"' EXIT
"$helper" make "$tree" "$files"

# Warm the dentry and inode caches for both tools.
du -s "$tree" >/dev/null
"$helper" measure "$tree" 1 >/dev/null

# Interleave the runs so drift on a shared machine hits both alike.
best_du=""
best_measure=""
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
for _ in 1 2 3; do
  t0=$(date +%s.%N)
  du_kib=$(du -s "$tree" | cut -f1)
  t1=$(date +%s.%N)
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  if [[ -z "$best_du" ]] || less "$t" "$best_du"; then best_du=$t; fi

  t0=$(date +%s.%N)
  mapfile -t out < <("$helper" measure "$tree" 1)
  t1=$(date +%s.%N)
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  if [[ -z "$best_measure" ]] || less "$t" "$best_measure"; then best_measure=$t; fi
done
measured_kib=$(( (out[1] + out[2]) / 1024 ))

ratio=$(awk -v m="$best_measure" -v d="$best_du" 'BEGIN { printf "%.2f", (d > 0 ? m / d : 0) }')
echo "files:          $files"
echo "du -s:          ${best_du} s  (${du_kib} KiB)"
echo "FS::measure:    ${best_measure} s  (${measured_kib} KiB)"
echo "ratio measure/du: ${ratio}"
