#!/usr/bin/env bash
# Times the remover clearing a 150,000-file build folder against `rm -rf` of
# an identical copy, in one run: best of 3 fresh copies each; prints the ratio.
#
#   bench/remove_vs_rm.sh [build-folder]     (default: build; built with -DKESTROVA_BENCH=ON)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
helper=$build/bench/bench_remove_tree
[[ -x $helper ]] || { echo "no $helper: configure with -DKESTROVA_BENCH=ON and build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A node_modules-like build folder: 1,500 packages of 100 small files each.
python3 - "$work/template" <<'PY'
import os, sys
base = sys.argv[1]
for p in range(1500):
    d = os.path.join(base, "node_modules", "pkg%04d" % p, "lib" if p % 2 else "dist")
    os.makedirs(d)
    for i in range(100):
        with open(os.path.join(d, "f%03d.js" % i), "wb") as f:
            f.write(b"x" * (i * 37 % 3000))
PY
echo "generated $(find "$work/template" -type f | wc -l) files"

best_rm="" best_ours=""
for round in 1 2 3; do
  cp -a "$work/template" "$work/a"
  cp -a "$work/template" "$work/b"
  sync
  t0=$(date +%s.%N); rm -rf "$work/a"; t1=$(date +%s.%N)
  rm_t=$(python3 -c "print($t1-$t0)")
  ours=$("$helper" "$work/b")
  [[ -e $work/b ]] && { echo "the remover left $work/b behind" >&2; exit 1; }
  best_rm=$(python3 -c "b='$best_rm'; print($rm_t if b=='' or $rm_t<float(b) else b)")
  best_ours=$(python3 -c "b='$best_ours'; print($ours if b=='' or $ours<float(b) else b)")
done
python3 -c "print('remover %.3f s, rm -rf %.3f s, ratio %.2f' % ($best_ours, $best_rm, $best_ours/$best_rm))"
