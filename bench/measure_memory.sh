#!/usr/bin/env bash
# What a storage measurement leaves in the open window's process: its
# resident memory (VmRSS) and the anonymous part of it (RssAnon) on Home
# before the measurement, after it, and after every other tab was visited,
# once for a measurement that makes the package index (packages.index in
# the support folder: none yet, as after every package install or upgrade)
# and once for one that reads the index the first left:
#
#   rebuild   a fresh home: the index is made in the process
#   read      the same home again (its stored measurement removed, so the
#             Storage tab measures again): the index is read
#
# Each copy runs with the window open on an X server of its own (Xvfb,
# openbox and trayer inside dbus-run-session, as tests/desktop does); the
# measurement starts with a click on the Storage tab and has ended when the
# log says so. Start-up work is left to finish first (--settle seconds),
# and each figure is read --settle seconds after what it follows.
# Everything started here is ended on exit.
#
# Run (from the checkout, after building the program):
#   bench/measure_memory.sh [--settle N] [--only rebuild,read] [build-folder | kestrova]
#
# Target: every figure under 150 MB, and the measurement's own cost (after
# minus before) a few megabytes: what it builds or reads is released after
# it and the memory given back to the system.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
settle=15 target="" inside=0 only="rebuild,read"
while (($#)); do
  case "$1" in
    --settle) settle=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --inside) inside=1; shift ;;
    -h | --help) sed -n '2,25p' "$0"; exit 0 ;;
    -*) echo "measure_memory: unknown option $1" >&2; exit 2 ;;
    *) target=$1; shift ;;
  esac
done

# ---- outside: an X server and a session bus of our own

if ((!inside)); then
  source "$here/lib.sh"
  kestrova=$(realpath "$(find_kestrova "$target")")
  for tool in Xvfb openbox trayer xdotool xwininfo xprop dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "measure_memory: $tool is missing; run scripts/setup" >&2; exit 1; }
  done
  source "$here/../tests/desktop/xsession.sh"
  begin_session kestrova-memory
  before_cleanup() { [[ -f "$tmp/inside" ]] && kill "$(<"$tmp/inside")" 2>/dev/null && sleep 1; }
  start_xvfb 15 || { echo "measure_memory: no X server: $(tail -3 "$tmp/xvfb.log")" >&2; exit 1; }
  leave_callers_session
  export MEMORY_TMP=$tmp MEMORY_APP=$kestrova
  # In the background, so a signal reaches the trap at once.
  dbus-run-session -- bash "$0" --inside --settle "$settle" --only "$only" &
  wait $!
  exit
fi

# ---- inside the session

tmp=$MEMORY_TMP
app=$MEMORY_APP
echo $$ >"$tmp/inside"
pids_dir=$tmp
source "$here/../tests/desktop/xsession.sh"
app_pid="" napping=""
finish() {
  local status=$?
  set +e
  trap - EXIT
  [[ -n "$napping" ]] && kill "$napping" 2>/dev/null
  end_started
  exit "$status"
}
on_exit finish

nap() {
  sleep "$1" &
  napping=$!
  wait "$napping"
  napping=""
}

fail() {
  echo "measure_memory: $*" >&2
  exit 1
}

start_wm_and_tray "$tmp"
source "$here/../tests/desktop/windows.sh"

# One home for both copies: the second finds the index the first made.
home=$tmp/home
support=$home/.local/share/Kestrova
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/.local/state" "$tmp/runtime"
chmod 700 "$home" "$tmp/runtime"
log=$tmp/kestrova.log

launch() {
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR=$tmp/runtime BRUSHWHEEL_LOG=$log \
    "$app" >>"$tmp/output.log" 2>&1 &
  app_pid=$!
  keep "$app_pid"
}

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

# "<VmRSS MB> <RssAnon MB>" of the running copy.
resident() {
  awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } END { printf "%.1f %.1f", r / 1024, a / 1024 }' \
    "/proc/$app_pid/status" || fail "the program ended"
}

# How many measurements the log tells of so far.
measurements() {
  if [[ -f $log ]]; then awk '/storage measured in/ { n++ } END { print n + 0 }' "$log"; else echo 0; fi
}
measured() { (($(measurements) > $1)); }

echo "resident memory of $app with the window open, ${settle} s after each step, on $(nproc) cores" \
  "(load $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-8s %7s   %-15s %-15s %-15s %s\n' index "MB" "home rss/anon" "measured" "all tabs" "measurement"

# state <name>: one row.
state() {
  local name=$1 index="" before after tabs seconds win i done_before
  [[ -f "$support/packages.index" ]] && index=$(du -m "$support/packages.index" | cut -f1)
  [[ $name == rebuild && -n "$index" ]] && fail "an index is already there"
  [[ $name == read && -z "$index" ]] && fail "no index to read (run the rebuild state first)"
  rm -f "$support/storage.json"
  done_before=$(measurements)
  launch
  within 90 "main window" main_window
  win=$(main_window)
  xdotool mousemove --sync 2 998 2>/dev/null || true
  nap "$settle"
  before=$(resident)
  click_tab "$win" 1
  within 600 "storage measurement" measured "$done_before"
  seconds=$(grep "storage measured in" "$log" | tail -n1 | sed -E 's/.*measured in ([0-9.]+) s.*/\1/')
  nap "$settle"
  after=$(resident)
  for i in 2 3 4 5 1 0; do
    click_tab "$win" "$i"
    nap 3
  done
  nap "$settle"
  tabs=$(resident)
  index=$(du -m "$support/packages.index" | cut -f1)
  printf '%-8s %7s   %-15s %-15s %-15s %s s\n' "$name" "$index" "${before/ //}" "${after/ //}" "${tabs/ //}" \
    "$seconds"
  stop_app
}

wanted() { [[ ",$only," == *",$1,"* ]]; }
for s in rebuild read; do
  wanted "$s" || continue
  state "$s"
done
