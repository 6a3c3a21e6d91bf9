#!/usr/bin/env bash
# Times one monitor sample (running applications, probe, grouping, usage)
# against `ps -e -o pid,ppid,rss,etimes,args` over the same process table:
# the live /proc as it is, the live /proc with idle helper processes of this
# user (`sleep`) started until the user has 2,000, and a generated /proc of
# 2,000 processes of this user. The helpers are ended before the script ends.
#
# Run (from the checkout, after building):
#   bench/sample_vs_ps.sh [build-folder]      # default: build
#
# Figures are processor time (user + system) per sample: ours from inside
# the helper around each sample, ps's from wait4 around each whole run, the
# median of each round and the best of three interleaved rounds. ps reads
# the fake tree bind-mounted over /proc in a private mount namespace, with an
# entry of its own written there before each run (ps stops when it cannot
# find itself); where that is not allowed its fake-tree figure is skipped. Targets: ours/ps at
# most 1.00, and under 1 % of one core at the 3-second interval.
# KESTROVA_BENCH_PROCESSES changes the fake tree's size, KESTROVA_BENCH_RUNS
# the samples per round (default 30).
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
build="${1:-$here/../build}"
helper="$build/bench/bench_monitor_sample"
processes="${KESTROVA_BENCH_PROCESSES:-2000}"
runs="${KESTROVA_BENCH_RUNS:-30}"
interval=3
if [[ ! -x "$helper" ]]; then
  cmake --build "$build" --target bench_monitor_sample >/dev/null
fi
ps_cmd=(ps -e -o pid,ppid,rss,etimes,args)

make_work
"$helper" make "$work" "$processes" >/dev/null

helpers=()
end_helpers() {
  ((${#helpers[@]})) || return 0
  kill "${helpers[@]}" 2>/dev/null || true
  wait "${helpers[@]}" 2>/dev/null || true
  helpers=()
}
trap 'end_helpers; [[ ${KEEP_HOME:-} == 1 ]] || rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
start_helpers() {  # until this user has $processes processes
  local own need
  own=$(ps -u "$(id -u)" --no-headers | wc -l)
  need=$(( processes - own ))
  for ((i = 0; i < need; i++)); do
    sleep 100000 &
    helpers+=($!)
  done
}

# ps over the fake tree needs a private mount namespace to bind it on /proc.
fake_ps=""
if [[ $(id -u) != 0 ]]; then
  skip_reason="not root: cannot bind-mount over /proc"
elif ! command -v unshare >/dev/null; then
  skip_reason="no unshare"
elif ! unshare --mount --propagation private sh -c 'mount --bind "$1" /proc' _ "$work/proc" 2>/dev/null; then
  skip_reason="mount namespaces or bind mounts not permitted here"
else
  fake_ps=1
fi
ps_on_fake() {
  KESTROVA_SELF_ENTRY=/proc unshare --mount --propagation private \
    sh -c 'mount --bind "$1" /proc && shift && exec "$@"' _ "$work/proc" "$helper" run "$runs" "${ps_cmd[@]}"
}

less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
keep_best() {  # keep_best <var> <"ms count">
  local -n best=$1
  if [[ -z "$best" ]] || less "${2%% *}" "${best%% *}"; then best=$2; fi
}
live_ours="" live_ps="" many_ours="" many_ps="" fake_ours="" fake_ps_out="" ps_start=""
for _ in 1 2 3; do
  keep_best live_ours "$("$helper" sample live "$runs")"
  keep_best live_ps "$("$helper" run "$runs" "${ps_cmd[@]}")"
  start_helpers
  keep_best many_ours "$("$helper" sample live "$runs")"
  keep_best many_ps "$("$helper" run "$runs" "${ps_cmd[@]}")"
  end_helpers
  keep_best fake_ours "$("$helper" sample "$work/proc" "$runs")"
  if [[ -n $fake_ps ]]; then keep_best fake_ps_out "$(ps_on_fake)"; fi
  keep_best ps_start "$("$helper" run "$runs" ps --version)"
done

row() {  # row <label> <"ours-ms processes parts..."> <"ps-ms lines" or empty>
  local ours_ms seen ps_ms="-" lines listed="-" ratio="-" share
  read -r ours_ms seen _ <<<"$2"
  if [[ -n $3 ]]; then
    read -r ps_ms lines <<<"$3"
    listed=$(( lines - 1 ))  # without the header
    ratio=$(awk -v a="$ours_ms" -v b="$ps_ms" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  fi
  share=$(awk -v a="$ours_ms" -v s="$interval" 'BEGIN { printf "%.3f %%", a / (s * 1000) * 100 }')
  printf '%-11s %8s %10s %9s %9s %8s %12s\n' "$1" "$seen" "$listed" "$ours_ms" "$ps_ms" "$ratio" "$share"
}
parts() {  # parts <label> <"ours-ms processes apps probe keys usage">
  local _ms _n apps probe keys usage
  read -r _ms _n apps probe keys usage <<<"$2"
  echo "  $1: process table $apps, running apps and probe $probe, grouping keys $keys, usage $usage"
}
printf '%-11s %8s %10s %9s %9s %8s %12s\n' "tree" "sampled" "ps listed" "ours ms" "ps ms" "ours/ps" "core @ ${interval} s"
row "live /proc" "$live_ours" "$live_ps"
row "live+idle" "$many_ours" "$many_ps"
row "fake /proc" "$fake_ours" "$fake_ps_out"
[[ -n $fake_ps ]] || echo "ps on the fake tree skipped: $skip_reason"
echo "CPU ms per sample (user + system), median of $runs, best of 3 rounds; ps's include its"
echo "start-up, which alone (ps --version) takes ${ps_start%% *} ms."
echo "ours by step, ms (medians of the best round):"
parts "live" "$live_ours"
parts "live+idle" "$many_ours"
parts "fake" "$fake_ours"
echo "sampled: our processes the sample read (this user's, without the helper); ps listed: all it printed."
echo "live+idle: the live table with idle processes of this user started up to $processes."
echo "targets: ours/ps at most 1.00; core share under 1 %."
