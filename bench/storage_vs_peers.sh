#!/usr/bin/env bash
# Times the storage measurement against the usual disk-usage tools.
#
#   bench/storage_vs_peers.sh [build-folder]        (default: build)
#
# Builds kestrova and bench_make_tree in the build folder when missing, makes
# a home of one million files in about a thousand folders with some hard
# links once (cached in $KESTROVA_BENCH_TREE, default /tmp/kestrova-bench-1m),
# warms the cache, then times in one run: `kestrova --storage` with HOME at
# that tree, `du -s`, `gdu -npc` and `ncdu -0 -o /dev/null`, and a bare
# parallel walk of the same tree (FS::measure) to show what the measurement
# adds to walking. Peers that are not installed are skipped and named
# (Debian: apt-get install gdu ncdu). Each tool runs three times; the best
# time counts.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
tree="${KESTROVA_BENCH_TREE:-/tmp/kestrova-bench-1m}"
runs="${KESTROVA_BENCH_RUNS:-3}"

if [[ ! -x "$build/kestrova" || ! -x "$build/bench/bench_make_tree" || ! -x "$build/bench/bench_measure_vs_du" ]]; then
    cmake --build "$build" --target kestrova bench_make_tree bench_measure_vs_du -j4 >/dev/null
fi

home="$tree/home"
if [[ ! -f "$tree/.complete" ]]; then
    echo "making the tree in $home (once)..."
    rm -rf "$tree"
    mkdir -p "$home"
    "$build/bench/bench_make_tree" "$home" 1000000 1000 1000
    touch "$tree/.complete"
fi

# Seconds for one run of a command, output thrown away.
time_once() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

best_of() {
    local best="" t
    for _ in $(seq "$runs"); do
        t=$(time_once "$@")
        if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
}

support="$(mktemp -d)"
trap 'rm -rf "$support"' EXIT
kestrova_run() {
    env -u XDG_RUNTIME_DIR HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" KESTROVA_SUPPORT="$support" "$build/kestrova" --storage
}

# The peers are Debian packages; install them when we may.
peers_missing=()
command -v gdu >/dev/null || peers_missing+=(gdu)
command -v ncdu >/dev/null || peers_missing+=(ncdu)
if ((${#peers_missing[@]})) && [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "installing ${peers_missing[*]}..."
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${peers_missing[@]}" >/dev/null 2>&1 ||
        { apt-get update -qq >/dev/null 2>&1 &&
          DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${peers_missing[@]}" >/dev/null 2>&1; } || true
fi

echo "warming the cache..."
du -s "$home" >/dev/null 2>&1 || true
kestrova_run >/dev/null 2>&1 || true

echo "cores: $(nproc), runs per tool: $runs (best counts)"
declare -A times
times[kestrova]=$(best_of kestrova_run)
times[du]=$(best_of du -s "$home")
times[walk]=$(best_of "$build/bench/bench_measure_vs_du" measure "$home" 1)
missing=()
if command -v gdu >/dev/null; then times[gdu]=$(best_of gdu -npc "$home"); else missing+=(gdu); fi
if command -v ncdu >/dev/null; then times[ncdu]=$(best_of ncdu -0 -o /dev/null "$home"); else missing+=(ncdu); fi

best_peer=""
best_name=""
for tool in du gdu ncdu; do
    [[ -n "${times[$tool]:-}" ]] || continue
    printf "%-9s %s s\n" "$tool" "${times[$tool]}"
    if [[ -z "$best_peer" ]] || awk -v a="${times[$tool]}" -v b="$best_peer" 'BEGIN { exit !(a < b) }'; then
        best_peer=${times[$tool]}
        best_name=$tool
    fi
done
printf "%-9s %s s\n" kestrova "${times[kestrova]}"
printf "%-9s %s s\n" "bare walk" "${times[walk]}"
awk -v k="${times[kestrova]}" -v w="${times[walk]}" 'BEGIN { printf "ratio to the bare walk: %.2f\n", k / w }'
awk -v k="${times[kestrova]}" -v p="$best_peer" -v n="$best_name" \
    'BEGIN { printf "ratio to the best peer (%s): %.2f\n", n, k / p }'
if ((${#missing[@]})); then
    echo "not installed, not timed: ${missing[*]} (apt-get install ${missing[*]})"
fi
kestrova_run | head -3
