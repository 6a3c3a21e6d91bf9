#!/usr/bin/env bash
# Times `kestrova --scan` against `du -s` over one generated home (~40
# projects with node_modules, build folders and git, plus caches; ~300,000
# files), warm cache, best of 3 each, and prints the ratio scan / du.
#
#   bench/scan_vs_du.sh [build-folder | path/to/kestrova]     (default: build)
#
# The home is generated under $TMPDIR (else /tmp) and removed afterwards;
# set KEEP_HOME=1 to keep it.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
kestrova=$(find_kestrova "${1:-}")
make_work
home=$work/home

python3 - "$home" <<'PY'
import os, sys
home = sys.argv[1]
count = 0

def files(folder, n, size=200):
    global count
    os.makedirs(folder, exist_ok=True)
    data = b"x" * size
    for i in range(n):
        with open(os.path.join(folder, "f%05d.js" % i), "wb") as f:
            f.write(data)
    count += n

def tree(base, packages, per_package, size=200):
    for p in range(packages):
        files(os.path.join(base, "pkg%03d" % p, "lib"), per_package, size)

for p in range(40):
    proj = os.path.join(home, "code", "group%d" % (p % 5), "project%02d" % p)
    files(os.path.join(proj, "src"), 120)
    files(os.path.join(proj, ".git", "objects", "ab"), 150)
    with open(os.path.join(proj, "package.json"), "w") as f:
        f.write("{}")
    tree(os.path.join(proj, "node_modules"), 60, 100)           # 6,000 files
    if p % 3 == 0:
        with open(os.path.join(proj, "Cargo.toml"), "w") as f:
            f.write("[package]")
        tree(os.path.join(proj, "target"), 8, 60)               # 480 files
    else:
        tree(os.path.join(proj, ".next"), 8, 60)
for name in ("pip", "node", "deno"):
    tree(os.path.join(home, ".cache", name), 40, 100)          # 4,000 files each
tree(os.path.join(home, ".npm", "_cacache"), 50, 100)           # 5,000 files
tree(os.path.join(home, "Library", "Caches", "Google"), 20, 100)
files(os.path.join(home, "Documents", "notes"), 2000)
files(os.path.join(home, "Downloads"), 50, 1000)
print("generated %d files under %s" % (count, home))
PY

# Warm the cache once with each.
du -s "$home" >/dev/null
HOME=$home "$kestrova" --scan >/dev/null

scan=$(HOME=$home best_of_3 "$kestrova" --scan)
du=$(best_of_3 du -s "$home")
python3 -c "print('kestrova --scan %.3f s, du -s %.3f s, ratio %.2f' % ($scan, $du, $scan/$du))"
