#!/usr/bin/env bash
# Times `kestrova --storage` on a home of 300,000 files, two thirds written
# and one third reflink copies of them (`cp -r --reflink=always`; a plain
# copy on ext4), on an ext4 and a btrfs loop image, against a bare parallel
# walk of the same home (FS::measure, which on btrfs also asks each file's
# extents) and `du -s`. Best of 3 each, warm cache. Needs root: each image
# is mounted in a mount namespace of its own and goes with it.
#
#   bench/storage_shared_blocks.sh [build-folder]        (default: build)
#
# Environment: FILES (default 300000) files in all; BEFORE, another kestrova
# binary (an earlier build) to time on the same homes.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
files="${FILES:-300000}"
[[ $(id -u) -eq 0 ]] || { echo "needs root to mount the images" >&2; exit 1; }
if [[ ! -x "$build/kestrova" || ! -x "$build/bench/bench_measure_vs_du" ]]; then
    cmake --build "$build" --target kestrova bench_measure_vs_du -j4 >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-shared-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs in the image's own mount namespace: $1 the file system, $2 the image.
inner() {
    local fs=$1 image=$2 disk=$work/disk home=$work/disk/home support=$work/support
    mkdir -p "$disk" "$support"
    mount -o loop "$image" "$disk"
    python3 - "$home" $((files * 2 / 3)) <<'PY'
import os, sys
home, total = sys.argv[1], int(sys.argv[2])
shape = ["Documents/code/app{i}/src/mod{j}", "Pictures/{i}/{j}", "Downloads/batch{i}/part{j}",
         ".cache/tool{i}/blobs{j}"]
block = os.urandom(4096)
made, i = 0, 0
while made < total:
    for pattern in shape:
        for j in range(10):
            folder = os.path.join(home, pattern.format(i=i, j=j))
            os.makedirs(folder, exist_ok=True)
            for k in range(min(50, total - made)):
                with open(os.path.join(folder, f"f{k}.dat"), "wb") as f:
                    f.write(block[k:] + block[:k])
                made += 1
            if made >= total:
                break
        if made >= total:
            break
    i += 1
PY
    mkdir -p "$home/Backup"
    for place in Documents Pictures; do
        cp -r --reflink=auto "$home/$place" "$home/Backup/$place"
    done
    sync
    local count
    count=$(find "$home" -type f | wc -l)
    kestrova_run() {
        env -u XDG_RUNTIME_DIR HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
            XDG_CACHE_HOME="$home/.cache" KESTROVA_SUPPORT="$support" "${1:-$build/kestrova}" --storage
    }
    time_once() {
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s.%N)
        awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
    }
    best_of_3() {
        local best="" t
        for _ in 1 2 3; do
            t=$(time_once "$@")
            if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
        done
        echo "$best"
    }
    du -s "$home" >/dev/null; kestrova_run >/dev/null 2>&1 || true
    local k w d b
    k=$(best_of_3 kestrova_run)
    if [[ -n ${BEFORE:-} ]]; then
        b=$(best_of_3 kestrova_run "$BEFORE")
        awk -v k="$k" -v b="$b" 'BEGIN { printf "  before: %s s, now/before: %.2f\n", b, k / b }'
        kestrova_run "$BEFORE" | head -1 | sed 's/^/  before: /'
    fi
    w=$(best_of_3 "$build/bench/bench_measure_vs_du" measure "$home" 1)
    d=$(best_of_3 du -s "$home")
    echo "$fs: $count files; df used $(df -B1 --output=used "$disk" | tail -1) bytes"
    echo "  kestrova --storage $k s, bare walk $w s, du -s $d s"
    awk -v k="$k" -v w="$w" -v d="$d" 'BEGIN { printf "  ratio to the bare walk: %.2f, to du -s: %.2f\n", k / w, k / d }'
    kestrova_run | head -3 | sed 's/^/  /'
    umount "$disk"
}
export -f inner
export work files build BEFORE

echo "cores: $(nproc)"
for fs in ext4 btrfs; do
    image=$work/$fs.img
    truncate -s 4G "$image"
    case $fs in
        ext4) mkfs.ext4 -q -F -N 400000 "$image" ;;
        btrfs) mkfs.btrfs -q -f "$image" >/dev/null ;;
    esac
    unshare -m --propagation private bash -c "inner $fs $image"
    rm -f "$image"
done
