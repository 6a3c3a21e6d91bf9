#!/usr/bin/env bash
# Times the 14-day growth scan against `du -s` over the same generated home.
#
#   bench/growth_vs_du.sh [build-folder | path/to/kestrova]      (default: build)
#
# Environment: FILES (default 300000) files to generate; BENCH_HOME names a
# folder to keep the generated home in (made when missing, reused after).
# Both tools run warm (one untimed pass each first), then three timed passes
# each, alternating; the best pass of each is reported, with the ratio
# growth / du (below 1.0 means the growth scan is faster).
set -euo pipefail

KESTROVA=${1:-build}
[ -d "$KESTROVA" ] && KESTROVA=$KESTROVA/kestrova
FILES=${FILES:-300000}
[ -x "$KESTROVA" ] || { echo "no kestrova binary at $KESTROVA (build it first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-growth-bench-XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

home=${BENCH_HOME:-$work/home}
if [ ! -d "$home" ]; then
  echo "generating $FILES files under $home ..."
  # A home shaped like a developer's: projects with node_modules and build
  # output, caches and application data, hidden tool folders, user folders.
  python3 - "$home" "$FILES" <<'PY'
import os, sys
home, total = sys.argv[1], int(sys.argv[2])
roots = [
    ("Documents/code/app{i}/node_modules/pkg{j}/lib", 0.40),
    ("Documents/code/app{i}/src/mod{j}", 0.10),
    ("Documents/code/app{i}/dist/chunk{j}", 0.05),
    ("Library/Caches/com.example.tool{i}/blobs{j}", 0.10),
    ("Library/Application Support/App{i}/data{j}", 0.10),
    (".npm/_cacache/content-v2/sha512/{i:02x}/{j:02x}", 0.10),
    (".cargo/registry/src/crate{i}/src{j}", 0.05),
    ("Downloads/batch{i}/part{j}", 0.05),
    ("Pictures/{i}/{j}", 0.05),
]
per_folder = 40
made = 0
for pattern, share in roots:
    want = int(total * share)
    n = 0
    i = 0
    while n < want:
        for j in range(25):
            if n >= want:
                break
            folder = os.path.join(home, pattern.format(i=i, j=j))
            os.makedirs(folder, exist_ok=True)
            for k in range(min(per_folder, want - n)):
                with open(os.path.join(folder, f"f{k}.dat"), "wb") as f:
                    f.write(b"x" * (1 + (k * 977) % 9000))
                n += 1
        i += 1
    made += n
for i in range(0, 400):
    p = os.path.join(home, f"Documents/code/app{i}")
    if os.path.isdir(p):
        open(os.path.join(p, "package.json"), "w").write("{}")
print(f"{made} files")
PY
fi

mkdir -p "$work/support" "$work/xdg/data" "$work/xdg/config" "$work/xdg/cache"
run_growth() {
  HOME="$home" XDG_DATA_HOME="$work/xdg/data" XDG_CONFIG_HOME="$work/xdg/config" \
    XDG_CACHE_HOME="$work/xdg/cache" KESTROVA_SUPPORT="$work/support" "$KESTROVA" --growth > /dev/null
}
run_du() { du -s "$home" > /dev/null; }
now_ns() { date +%s%N; }

run_du; run_growth  # warm the caches
best_du=""; best_growth=""
for pass in 1 2 3; do
  t=$(now_ns); run_du; d=$(( $(now_ns) - t ))
  t=$(now_ns); run_growth; g=$(( $(now_ns) - t ))
  if [ -z "$best_du" ] || [ "$d" -lt "$best_du" ]; then best_du=$d; fi
  if [ -z "$best_growth" ] || [ "$g" -lt "$best_growth" ]; then best_growth=$g; fi
  echo "pass $pass: du -s $(( d / 1000000 )) ms, kestrova --growth $(( g / 1000000 )) ms"
done
[ -s "$work/support/history.json" ] || { echo "the growth report was not stored" >&2; exit 1; }
echo "best: du -s $(( best_du / 1000000 )) ms, kestrova --growth $(( best_growth / 1000000 )) ms"
awk -v g="$best_growth" -v d="$best_du" 'BEGIN { printf "ratio growth/du: %.2f\n", g / d }'
