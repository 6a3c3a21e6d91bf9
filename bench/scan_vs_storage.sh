#!/usr/bin/env bash
# Times `kestrova --scan` and `--growth` against `--storage` of one home whose
# findings are a few very large folders: six caches shaped like this
# machine's /usr tree (its folders and file names, the files empty), about
# 940,000 entries. Warm cache, best of 3 each; prints both ratios.
#
#   bench/scan_vs_storage.sh [build-folder | path/to/kestrova]     (default: build)
set -euo pipefail

source "$(dirname "$0")/lib.sh"
kestrova=$(find_kestrova "${1:-}")
make_work
home=$work/home

python3 - "$home" <<'PY'
import os, sys
home = sys.argv[1]
first = os.path.join(home, "Library", "Caches", "com.example.tool1")
count = 0
for dirpath, dirnames, filenames in os.walk("/usr"):
    rel = os.path.relpath(dirpath, "/usr")
    target = os.path.normpath(os.path.join(first, rel))
    os.makedirs(target, exist_ok=True)
    for name in filenames + [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]:
        open(os.path.join(target, name), "wb").close()
        count += 1
    count += 1
print("one copy: %d entries" % count)
PY
for n in 2 3 4 5 6; do cp -a "$home/Library/Caches/com.example.tool1" "$home/Library/Caches/com.example.tool$n"; done
echo "generated $(find "$home" | wc -l) entries under $home"

export HOME=$home KESTROVA_SUPPORT=$work/support
mkdir -p "$KESTROVA_SUPPORT"
"$kestrova" --storage >/dev/null 2>&1 || true  # warm the cache

storage=$(best_of_3 "$kestrova" --storage)
scan=$(best_of_3 "$kestrova" --scan)
growth=$(best_of_3 "$kestrova" --growth)
python3 -c "print('--storage %.3f s, --scan %.3f s (ratio %.2f), --growth %.3f s (ratio %.2f)' % ($storage, $scan, $scan/$storage, $growth, $growth/$storage))"
