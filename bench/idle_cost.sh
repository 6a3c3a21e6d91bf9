#!/usr/bin/env bash
# What the program costs while a user leaves it alone: its processor time
# (utime + stime from /proc/<pid>/stat, all its threads) as a share of one
# core, and its resident memory (VmRSS) at the start and end of a quiet
# window, in the states a user leaves it in:
#
#   tray       started with --background: icon only, no window
#   home       the window open on Home
#   speed      the window open on Speed (a click on its tab)
#   panel      the window closed, the tray panel open (a click on the icon)
#   home+1000  the window on Home with 1,000 idle processes of the user
#
# Home and Speed are measured twice on one copy: first as the active
# window, the user watching it (rows home/active and speed/active), then
# with the user working in another window, a terminal's or with --apps
# Mousepad's, which takes the keyboard's focus while Kestrova's window
# stays in view (rows home/other and speed/other).
#
# Each state is a fresh copy with a fresh home, on an X server of its own
# (Xvfb, openbox and trayer inside dbus-run-session, as tests/desktop
# does). Start-up work is left to finish first (--settle seconds; the
# background start's first scan comes 120 s after it, so the tray state
# waits for that as well). Everything started here is ended on exit.
#
# Run (from the checkout, after building the program):
#   bench/idle_cost.sh [--seconds N] [--settle N] [--only home,speed,...]
#                      [--shots DIR] [--classes] [--apps] [--busy N]
#                      [--bursty] [build-folder | kestrova]
#
# --seconds is the measuring window (default 120), --only runs some of the
# states, --shots keeps a picture of each state, --apps makes the desktop a
# user's busy one first, on a 1920x1080 screen: Chromium and Firefox ESR
# with two windows of four tabs each (local pages made here), Mousepad,
# galculator, Thunar and PCManFM-Qt, each of these four keeping about 7 % of
# a core busy (a copy of bench_busy_app as its child, so the application's
# own line shows it), installing the Debian packages missing; the other
# window the user works in is then Mousepad's, and on Home with 1,000 more
# processes the user works there too; --busy runs
# N applications of the user that each keep 6 to 7 % of a core busy (copies
# of bench_busy_app from the build folder, each under a desktop entry of its
# own, so each is an application with its own line in the lists); --bursty
# builds beside it: runs of 4 to 12 real compiles (g++ -std=c++20 -O1 -c of
# small units of standard headers and templates made here, 0.5 to 3 s and a
# few hundred MB each on a quiet machine), two at a time, with pauses of 2 to
# 8 s between the runs, the same sequence every time. main is the share of the main
# thread alone, which paints (the monitor samples on worker threads, so its
# cost grows with the process count). Kpx/smp is the area the program
# painted per monitor sample (3 s with a window or panel, 60 s in the tray)
# in thousands of logical pixels, every widget's own rectangles counted,
# paints the paint events and frames the window repaints (a paint pass and
# a flush each) per sample; --classes lists area and paints per widget
# class. Targets: tray under 0.1 %; home and speed under 0.5 %, the window
# active or not, with five busy applications or bursty jobs as well (1 %
# with 1,000 more processes);
# panel under 1.5 %; resident memory within 2 MB over the window. The
# figures are the process's own counters, so a loaded machine inflates them
# little, but the tick is 10 ms: use a window of at least 60 s for figures
# under 0.1 %.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
seconds=120 settle=30 shots="" target="" inside=0 only="tray,home,speed,panel,home+1000" classes="" apps="" busy=0 bursty=""
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --shots) shots=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --classes) classes=1; shift ;;
    --apps) apps=1; shift ;;
    --busy) busy=$2; shift 2 ;;
    --bursty) bursty=1; shift ;;
    --inside) inside=1; shift ;;
    -h | --help) sed -n '2,58p' "$0"; exit 0 ;;
    -*) echo "idle_cost: unknown option $1" >&2; exit 2 ;;
    *) target=$1; shift ;;
  esac
done

# ---- outside: an X server and a session bus of our own

if ((!inside)); then
  source "$here/lib.sh"
  kestrova=$(find_kestrova "$target")
  for tool in Xvfb openbox trayer xdotool xwininfo xprop import xterm dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "idle_cost: $tool is missing; run scripts/setup" >&2; exit 1; }
  done
  # The set-up leaves the browsers and file managers out; --apps installs
  # those missing, as the set-up does.
  if [[ -n $apps ]]; then
    missing=()
    for p in chromium firefox-esr mousepad galculator thunar pcmanfm-qt; do
      [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == "install ok installed" ]] || missing+=("$p")
    done
    if ((${#missing[@]})); then
      echo "idle_cost: installing ${missing[*]}" >&2
      sudo_cmd=()
      (($(id -u) == 0)) || sudo_cmd=(sudo)
      export DEBIAN_FRONTEND=noninteractive
      "${sudo_cmd[@]}" apt-get update -qq
      "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
  fi
  busy_app=""
  if ((busy > 0)) || [[ -n $apps ]]; then
    busy_app="$(dirname "$kestrova")/bench/bench_busy_app"
    [[ -x $busy_app ]] || { echo "idle_cost: --busy and --apps need $busy_app (configure with -DKESTROVA_BENCH=ON)" >&2; exit 1; }
  fi
  [[ -z $bursty ]] || command -v g++ >/dev/null || { echo "idle_cost: --bursty compiles with g++, which is missing" >&2; exit 1; }
  source "$here/../tests/desktop/xsession.sh"
  begin_session kestrova-idle
  # The inside first, then what it started, should its own trap not have run.
  before_cleanup() { [[ -f "$tmp/inside" ]] && kill "$(<"$tmp/inside")" 2>/dev/null && sleep 1; }
  start_xvfb 15 ${apps:+1920x1080} || { echo "idle_cost: no X server: $(tail -3 "$tmp/xvfb.log")" >&2; exit 1; }
  leave_callers_session
  export IDLE_TMP=$tmp IDLE_APP=$kestrova IDLE_SHOTS=$shots IDLE_BUSY_APP=$busy_app
  # In the background, so a signal reaches the trap at once.
  dbus-run-session -- bash "$0" --inside --seconds "$seconds" --settle "$settle" --only "$only" ${classes:+--classes} ${apps:+--apps} \
    ${bursty:+--bursty} --busy "$busy" &
  wait $!
  exit
fi

# ---- inside the session

tmp=$IDLE_TMP
app=$IDLE_APP
echo $$ >"$tmp/inside"
pids_dir=$tmp
source "$here/../tests/desktop/xsession.sh"
sleepers=() app_pid="" napping=""
finish() {
  local status=$?
  set +e
  trap - EXIT
  [[ -n "$napping" ]] && kill "$napping" 2>/dev/null
  stop_sleepers
  end_started
  exit "$status"
}
on_exit finish

# Sleeps so that a signal ends the wait at once.
nap() {
  sleep "$1" &
  napping=$!
  wait "$napping"
  napping=""
}

fail() {
  echo "idle_cost: $*" >&2
  exit 1
}

start_wm_and_tray "$tmp"

# A user's other programs, each with its windows, in a home of their own.
# The browsers show local pages (there is no network), several processes
# each; the other four keep a busy child of their own.
start_apps() {
  local home="$tmp/home-apps" pages="$tmp/pages" i p
  mkdir -p "$home/Documents" "$pages" "$home/firefox"
  for i in 1 2 3 4 5 6 7 8; do
    {
      printf '<!doctype html><html><head><meta charset="utf-8"><title>Notes %d</title></head><body>\n' "$i"
      printf '<h1>Notes %d</h1><svg width="320" height="120"><rect width="320" height="120" fill="#%06x"/>' "$i" \
        $((i * 1234567 % 16777215))
      printf '<circle cx="60" cy="60" r="40" fill="#fff"/></svg>\n'
      for ((p = 0; p < 40; p++)); do printf '<p>Paragraph %d of page %d: a line of plain text as a page has.</p>\n' "$p" "$i"; done
      printf '<table>'
      for ((p = 0; p < 30; p++)); do printf '<tr><td>%d</td><td>row</td><td>%d.%02d</td></tr>' "$p" "$i" "$p"; done
      printf '</table></body></html>\n'
    } >"$pages/page-$i.html"
    cp "$pages/page-$i.html" "$home/Documents/notes-$i.html"
  done
  # No first-run pages or questions of the browser's own.
  printf '%s\n' 'user_pref("browser.shell.checkDefaultBrowser", false);' \
    'user_pref("browser.aboutwelcome.enabled", false);' 'user_pref("datareporting.policy.dataSubmissionEnabled", false);' \
    'user_pref("browser.startup.homepage_override.mstone", "ignore");' >"$home/firefox/user.js"
  local chromium=(chromium --no-sandbox --no-first-run --no-default-browser-check --password-store=basic
    "--user-data-dir=$home/chromium")
  local firefox=(firefox-esr --profile "$home/firefox")
  HOME=$home "${chromium[@]}" "file://$pages/page-"{1..4}.html >>"$tmp/apps.log" 2>&1 &
  keep $!
  HOME=$home "${firefox[@]}" "file://$pages/page-"{5..8}.html >>"$tmp/apps.log" 2>&1 &
  keep $!
  within 90 "window of Chromium" xdotool search --onlyvisible --class chromium
  within 90 "window of Firefox ESR" xdotool search --onlyvisible --class firefox
  nap 5
  # Second windows, through the running browsers.
  HOME=$home "${chromium[@]}" --new-window "file://$pages/page-"{5..8}.html >>"$tmp/apps.log" 2>&1
  HOME=$home "${firefox[@]}" --new-window "file://$pages/page-1.html" >>"$tmp/apps.log" 2>&1
  nap 2
  for i in 2 3 4; do HOME=$home "${firefox[@]}" --new-tab "file://$pages/page-$i.html" >>"$tmp/apps.log" 2>&1; done
  local share=(0.065 0.07 0.0675 0.0725) n=0 name
  for name in mousepad galculator thunar pcmanfm-qt; do
    local args=()
    [[ $name == mousepad ]] && args=("$home/Documents/notes-1.html")
    [[ $name == thunar || $name == pcmanfm-qt ]] && args=("$home/Documents")
    # The busy child starts before the exec, so its parent is the application.
    HOME=$home bash -c '"$1" "$2" >/dev/null 2>&1 & shift 2; exec "$@"' _ "$IDLE_BUSY_APP" "${share[n]}" "$name" \
      "${args[@]}" >>"$tmp/apps.log" 2>&1 &
    keep $!
    n=$((n + 1))
  done
  for i in 0 1 2 3; do
    within 60 "window of ${apps_named[i]}" xdotool search --onlyvisible --class "${apps_class[i]}"
  done
  # The pages loaded and the browsers' first work done.
  nap 20
}
apps_named=(Mousepad galculator Thunar PCManFM-Qt)
apps_class=(mousepad galculator thunar pcmanfm-qt)
[[ -n "$apps" ]] && start_apps

# Busy applications of the user: each its own program under its own desktop
# entry, found through $XDG_DATA_DIRS by every copy started below.
start_busy() {
  local dir="$tmp/busy" i shares=(0.060 0.0625 0.065 0.0675 0.070)
  mkdir -p "$dir/bin" "$dir/share/applications"
  for ((i = 1; i <= busy; i++)); do
    cp "$IDLE_BUSY_APP" "$dir/bin/busy-app-$i"
    printf '[Desktop Entry]\nType=Application\nName=Busy App %d\nExec=%s\n' "$i" "$dir/bin/busy-app-$i" \
      >"$dir/share/applications/busy-app-$i.desktop"
    "$dir/bin/busy-app-$i" "${shares[(i - 1) % 5]}" >>"$tmp/apps.log" 2>&1 &
    keep $!
  done
  export XDG_DATA_DIRS="$dir/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
}
((busy > 0)) && start_busy

# A build beside the program: real compiles (g++ -std=c++20 -O1 -c) of
# small units made here, a run of 4 to 12 of them two at a time (make -j2),
# then a pause of 2 to 8 s. Each unit pulls in a handful of standard headers
# and instantiates a few templates, so a compile takes 0.5 to 3 s on a quiet
# machine and a few hundred megabytes, and starts and ends its driver,
# compiler and assembler as a build's do. The sequence is the same every
# time, so runs compare; an ended driver ends its compiles.
bursty_unit() {
  local k=$1 heavy=$2
  printf '#include <%s>\n' algorithm functional map numeric sstream string unordered_map vector
  ((heavy)) && printf '#include <regex>\n'
  cat <<'CPP'

template <int I> struct Row {
    std::string name;
    std::vector<long> values;
    long sum() const { return std::accumulate(values.begin(), values.end(), long(I)); }
};

template <int I> std::string report(std::vector<Row<I>> rows) {
    std::ranges::sort(rows, std::greater{}, &Row<I>::sum);
    std::unordered_map<std::string, long> byName;
    std::map<long, std::vector<std::string>> bySum;
    for (const auto& r : rows) {
        byName[r.name] += r.sum();
        bySum[r.sum()].push_back(r.name);
    }
    std::ostringstream out;
    for (const auto& [sum, names] : bySum) out << sum << ' ' << names.size() << '\n';
    std::string text = out.str();
CPP
  ((heavy)) && printf '    text = std::regex_replace(text, std::regex("[0-9]{" + std::to_string(I %% 3 + 1) + "}"), "#");\n'
  cat <<CPP
    return text;
}

template <int... I> std::vector<std::string> reports(std::integer_sequence<int, I...>) { return {report<I>({})...}; }

std::vector<std::string> all() { return reports(std::make_integer_sequence<int, $k>{}); }
CPP
}
start_bursty() {
  local dir="$tmp/bursty" units=("1 0" "3 0" "6 0" "10 0" "1 1" "3 1") n
  mkdir -p "$dir"
  for n in "${!units[@]}"; do bursty_unit ${units[n]} >"$dir/unit-$n.cpp"; done
  (
    # Each compile leads a process group of its own, so its compiler and
    # assembler end with it.
    trap 'for j in $(jobs -p); do kill -- "-$j" 2>/dev/null || kill "$j" 2>/dev/null; done; exit 0' TERM
    RANDOM=7
    local job=0
    while :; do
      local count=$((4 + RANDOM % 9)) i
      for ((i = 0; i < count; i++)); do
        while (($(jobs -rp | wc -l) >= 2)); do wait -n || :; done
        n=$((RANDOM % ${#units[@]}))
        setsid g++ -std=c++20 -O1 -c "$dir/unit-$n.cpp" -o "$dir/job-$job.o" &
        job=$((job + 1))
      done
      wait
      rm -f "$dir"/job-*.o
      sleep $((2 + RANDOM % 7)) &
      wait $!
    done
  ) >>"$tmp/apps.log" 2>&1 &
  keep $!
}
[[ -n "$bursty" ]] && start_bursty

# A fresh home for each copy, so no state carries over between them.
launch() {
  local home="$tmp/home-$1"
  shift
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/.local/state" "$tmp/runtime-$app_count"
  chmod 700 "$home" "$tmp/runtime-$app_count"
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR=$tmp/runtime-$app_count \
    KESTROVA_PAINTLOG=$tmp/paint-$app_count "$app" "$@" >>"$tmp/kestrova.log" 2>&1 &
  app_pid=$!
  app_count=$((app_count + 1))
  keep "$app_pid"
}
app_count=0

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

source "$here/../tests/desktop/windows.sh"

# The pointer rests in the screen's bottom-left corner, away from anything
# that reacts to hovering.
park_pointer() {
  local bottom=$(($(xdotool getdisplaygeometry | cut -d' ' -f2) - 2))
  xdotool mousemove --sync 2 "$bottom" 2>/dev/null || xdotool mousemove 2 "$bottom"
}

# The user watches Kestrova's window: it is the active one.
watch_window() {
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  within 10 "active main window" is_active "$win"
}
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }

# The user goes back to work in another window: with --apps their editor,
# Mousepad, else a small terminal of theirs in the screen's bottom-left
# corner, started the first time. The keyboard's focus moves there (nothing
# is raised, Kestrova's window stays in view), so Kestrova's window is open
# but no longer the active one.
work_elsewhere() {
  local other
  if [[ -n "$apps" ]]; then
    other=$(xdotool search --onlyvisible --class mousepad | head -1)
    [[ -n $other ]] || fail "no window of Mousepad to work in"
  else
    if [[ -z $(xdotool search --onlyvisible --class xterm 2>/dev/null) ]]; then
      xterm -geometry 40x4+0-0 -title terminal >>"$tmp/apps.log" 2>&1 &
      keep $!
      within 20 "window of the terminal" xdotool search --onlyvisible --class xterm
    fi
    other=$(xdotool search --onlyvisible --class xterm | head -1)
  fi
  xdotool windowfocus --sync "$other"
  within 10 "main window given up" not_active "$win"
}
not_active() { ! is_active "$1"; }

# measure_both <state>: the row of the window active, then the row of the
# user working in another window, on the same copy. The change of focus
# repaints what shows it; that is left to pass first.
measure_both() {
  watch_window
  park_pointer
  measure "$1/active" 3
  work_elsewhere
  park_pointer
  nap 5
  measure "$1/other" 3
}

shoot() {
  [[ -n "$IDLE_SHOTS" ]] && import -window "$2" "$IDLE_SHOTS/$1.png" 2>/dev/null
  return 0
}

start_sleepers() {
  local i
  for ((i = 0; i < $1; i++)); do
    sleep 100000 &
    sleepers+=($!)
  done
}
stop_sleepers() {
  ((${#sleepers[@]})) || return 0
  kill "${sleepers[@]}" 2>/dev/null || true
  wait "${sleepers[@]}" 2>/dev/null || true
  sleepers=()
}

ticks=$(getconf CLK_TCK)
# cpu_ticks <pid> [main]: the whole process, or with "main" its main thread
# alone (the one that paints; the monitor samples on worker threads).
cpu_ticks() {
  local stat
  if [[ ${2:-} == main ]]; then stat=$(<"/proc/$1/task/$1/stat"); else stat=$(<"/proc/$1/stat"); fi
  # Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
  read -r -a f <<<"${stat##*) }"
  echo $((f[11] + f[12]))
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# The program's paint tally (KESTROVA_PAINTLOG): "paint <events> <pixels>"
# then one line per widget class. It is written at most every 5 seconds,
# from a paint, so a copy taken now may lag the last few seconds (at both
# ends of a window alike).
paint_copy() { cp "$tmp/paint-$((app_count - 1))" "$2" 2>/dev/null || : >"$2"; }
process_count() { compgen -G '/proc/[0-9]*' | wc -l; }

# measure <state> <sampling interval>: one row of the table for the
# running copy.
measure() {
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before $1 was measured"
  local t0 t1 c0 c1 m0 m1 r0 r1 peak r deadline
  paint_copy "$app_pid" "$tmp/paint0"
  t0=$(date +%s.%N) c0=$(cpu_ticks "$app_pid") m0=$(cpu_ticks "$app_pid" main) r0=$(rss_kb "$app_pid") peak=$r0
  local processes
  processes=$(process_count)
  deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    nap 1
    r=$(rss_kb "$app_pid") || fail "the program ended while $1 was measured"
    ((r > peak)) && peak=$r
  done
  t1=$(date +%s.%N) c1=$(cpu_ticks "$app_pid") m1=$(cpu_ticks "$app_pid" main) r1=$(rss_kb "$app_pid")
  paint_copy "$app_pid" "$tmp/paint1"
  # Painted area per sample: every widget's painted rectangles, in
  # thousands of logical pixels, over the samples the window spans.
  awk -v s="$1" -v c="$((c1 - c0))" -v m="$((m1 - m0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" -v r0="$r0" -v r1="$r1" \
    -v peak="$peak" -v n="$processes" -v every="$2" -v classes="$classes" '
    FNR == 1 { file++ }
    file == 1 { e0[$1] = $2; p0[$1] = $3; next }
    { e1[$1] = $2; p1[$1] = $3 }
    END {
      samples = (t1 - t0) / every
      printf "%-12s %6d %10.3f %% %8.3f %%   %8.1f %8.1f %8.1f %+8.2f %9.1f %7.1f %7.1f\n", s, n, 100 * c / hz / (t1 - t0),
        100 * m / hz / (t1 - t0), r0 / 1024, r1 / 1024, peak / 1024, (r1 - r0) / 1024,
        (p1["paint"] - p0["paint"]) / 1000 / samples, (e1["paint"] - e0["paint"]) / samples,
        (e1["frames"] - e0["frames"]) / samples
      if (!classes) exit
      for (k in p1) if (k != "paint" && k != "frames" && p1[k] > p0[k])
        printf "    %-28s %9.1f Kpx %7.1f paints per sample\n", k, (p1[k] - p0[k]) / 1000 / samples,
          (e1[k] - e0[k]) / samples | "sort -k2 -nr"
    }' "$tmp/paint0" "$tmp/paint1"
}

echo "idle cost of $app: ${seconds} s per state after ${settle} s of start-up, on $(nproc) cores" \
  "(load $(cut -d' ' -f1-3 /proc/loadavg))${apps:+, beside Chromium, Firefox ESR and four busy applications}" \
  "$( ((busy > 0)) && echo "with $busy busy applications")${bursty:+ with bursty jobs beside it}"
printf '%-12s %6s %12s %10s   %8s %8s %8s %8s %9s %7s %7s\n' state procs "cpu/core" "main" "rss0 MB" "rss1 MB" "peak MB" "growth" \
  "Kpx/smp" "paints" "frames"

wanted() { [[ ",$only," == *",$1,"* ]]; }

window_up() {
  launch "$1"
  within 30 "main window" main_window
  win=$(main_window)
}

# A click on the icon right after another is taken as the same click, so
# a user clicks again when no panel comes.
open_panel() {
  local icon_x icon_y icon_w icon_h i
  read -r _ icon_x icon_y icon_w icon_h <<<"$(tray_icon)"
  for _ in 1 2 3; do
    xdotool mousemove --sync $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
    for ((i = 0; i < 35; i++)); do
      panel_window >/dev/null && return 0
      sleep 0.2
    done
  done
  fail "no panel after three clicks on the icon"
}

# (a) Tray only.
state_tray() {
  launch tray --background
  within 30 "icon in the tray" tray_icon
  park_pointer
  nap $((120 + settle))
  measure tray 60
}

# (b) The window on Home.
state_home() {
  window_up home
  park_pointer
  nap "$settle"
  shoot home "$win"
  measure_both home
}

# (c) The window on Speed.
state_speed() {
  window_up speed
  click_tab "$win" 4
  park_pointer
  nap "$settle"
  shoot speed "$win"
  measure_both speed
}

# (d) The window closed, the tray panel open.
state_panel() {
  window_up panel
  within 30 "icon in the tray" tray_icon
  xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
  within 20 "closed window" no_main_window
  open_panel
  nap "$settle"
  local panel
  panel=$(panel_window) || fail "the panel closed by itself"
  shoot panel "$panel"
  measure panel 3
}

# (b) again with 1,000 more idle processes of the user.
state_home1000() {
  start_sleepers 1000
  window_up home1000
  [[ -z "$apps" ]] || work_elsewhere
  park_pointer
  nap "$settle"
  measure home+1000 3
  stop_app
  stop_sleepers
}

for state in tray home speed panel home+1000; do
  wanted "$state" || continue
  "state_${state/+/}"
  stop_app
done
