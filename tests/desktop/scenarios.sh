#!/usr/bin/env bash
# The desktop scenarios, run by session.sh inside dbus-run-session on a
# fresh X display: `scenarios.sh <name>`. Each starts the desktop it needs,
# drives the installed copy like a user would, and ends everything it
# started on exit. Waits poll with a deadline; nothing sleeps for a guess.
set -euo pipefail

scenario=$1
session=$KESTROVA_SESSION
prefix=$KESTROVA_PREFIX
app="$prefix/bin/kestrova"
entry="$prefix/share/applications/app.kestrova.Kestrova.desktop"
log="$session/kestrova.log"
dunst_rules=""
pids_dir=$session
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

finish() {
  local status=$?
  set +e
  trap - EXIT
  if ((status != 0)); then
    echo "---- windows" >&2
    xwininfo -root -tree 2>/dev/null | grep -i -e kestrova -e trayer -e dunst >&2
    echo "---- kestrova log" >&2
    tail -n 40 "$log" >&2 2>/dev/null
    if [[ -n "$KESTROVA_SHOTS" ]]; then
      mkdir -p "$KESTROVA_SHOTS" && import -window root "$KESTROVA_SHOTS/$scenario-failed.png" 2>/dev/null
    fi
  fi
  end_started
  exit "$status"
}
on_exit finish

fail() {
  echo "FAIL ($scenario): $*" >&2
  exit 1
}

note() { echo "-- [${SECONDS}s] $*" >&2; }

# Every deadline is this many times the seconds a scenario names: a loaded
# machine may be slow, and a wait ends as soon as its condition holds.
patience=${KESTROVA_DESKTOP_PATIENCE:-4}

# ---- the desktop

bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}

start_desktop() {
  start_wm_and_tray "$session"
  mkdir -p "$XDG_CONFIG_HOME/dunst"
  # Notifications stay until clicked; a left click runs the default action.
  cat >"$XDG_CONFIG_HOME/dunst/dunstrc" <<'EOF'
[global]
    monitor = 0
    follow = none
    width = 380
    height = 200
    origin = top-left
    offset = 20x60
    idle_threshold = 0
    sticky_history = yes
    history_length = 20
    show_indicators = no
    mouse_left_click = do_action, close_current
    mouse_middle_click = close_current
    mouse_right_click = close_all
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
EOF
  printf '%s\n' "$dunst_rules" >>"$XDG_CONFIG_HOME/dunst/dunstrc"
  dunst -config "$XDG_CONFIG_HOME/dunst/dunstrc" >"$session/dunst.log" 2>&1 &
  keep $!
  within 20 "notification server on the bus" bus_has org.freedesktop.Notifications
}

# ---- the application

launch() {
  "$app" "$@" >>"$log" 2>&1 &
  app_pid=$!
  keep "$app_pid"
}

alive() { kill -0 "$app_pid" 2>/dev/null; }

source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"

# Sets X Y WIDTH HEIGHT of a window.
geometry() {
  local WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

active_is() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]]; }

# "id x y width height" of our icon inside the tray's window tree.
find_icon() {
  within 20 "icon of ours embedded in the tray" tray_icon
  read -r icon_id icon_x icon_y icon_w icon_h <<<"$(tray_icon)"
  icon_cx=$((icon_x + icon_w / 2))
  icon_cy=$((icon_y + icon_h / 2))
}

click_at() {
  # shellcheck disable=SC2034 # SCREEN and WINDOW come with the eval
  local X=-1 Y=-1 SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  # --sync waits for a motion, and there is none when the pointer is there.
  if ((X != $1 || Y != $2)); then xdotool mousemove --sync "$1" "$2"; fi
  xdotool click 1
}

# close_main_window <window>: closes it as a user would, with the window
# manager's close (openbox binds Alt+F4), and waits until no main window is
# shown. Under load a key can land before the window manager has taken in
# the activation and go nowhere; a user presses it again.
close_main_window() {
  local try
  for try in 1 2 3 4; do
    # A window gone meanwhile is never activated: the call must not wait on it.
    timeout $((5 * patience)) xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4 || true
    poll 5 no_main_window && return 0
  done
  within 20 "closed window" no_main_window
}

shoot() {
  local file="$session/$1.png"
  import -window "$2" "$file"
  if [[ -n "$KESTROVA_SHOTS" ]]; then mkdir -p "$KESTROVA_SHOTS" && cp "$file" "$KESTROVA_SHOTS/$scenario-$1.png"; fi
  echo "$file"
}

# Fails when a picture is one flat colour.
not_blank() {
  local spread
  spread=$(convert "$1" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "$2 is blank (spread $spread)"
}

# Which of the window's tabs is selected, from a picture of the window: the
# selected one sits on the toolbar's lighter pill. The tab strip is centred
# in the 54-point toolbar; its segments are 64, 76, 62, 80, 70 and 88 wide
# inside a 3-point inset.
tabs=(home storage clean projects speed week)
selected_tab() {
  local shot=$1 width left=0 i best=-1 bestv=-1 second=-1
  width=$(identify -format '%w' "$shot")
  local widths=(64 76 62 80 70 88) bar=446
  left=$(((width - bar) / 2 + 3))
  for i in "${!widths[@]}"; do
    local v
    v=$(convert "$shot" -crop "6x6+$((left + 5))+24" -colorspace Gray -format '%[fx:mean*1000]' info:)
    v=${v%.*}
    if ((v > bestv)); then
      second=$bestv bestv=$v best=$i
    elif ((v > second)); then
      second=$v
    fi
    left=$((left + widths[i]))
  done
  ((bestv - second > 20)) || fail "no tab stands out in $shot"
  echo "${tabs[best]}"
}

# The user's panel shows only the "Open Kestrova" button, so the button and
# the footer's check box sit at known places.
panel_with_open_button_only() {
  local prefs
  prefs=$(printf '{"order":["freeSpace","status","vitals","nextStep","quickClean","storage","openApp"],"hidden":["freeSpace","status","vitals","nextStep","quickClean","storage"],"label":"freeSpace"}' | base64 -w0)
  mkdir -p "$XDG_CONFIG_HOME/Kestrova"
  printf '{"prefs":{"type":"data","value":"%s"}}\n' "$prefs" >"$XDG_CONFIG_HOME/Kestrova/app.kestrova.Kestrova.json"
}

panel_with_every_section() {
  local prefs
  prefs=$(printf '{"order":["freeSpace","status","vitals","nextStep","quickClean","storage","openApp"],"hidden":[],"label":"freeSpace"}' | base64 -w0)
  mkdir -p "$XDG_CONFIG_HOME/Kestrova"
  printf '{"prefs":{"type":"data","value":"%s"}}\n' "$prefs" >"$XDG_CONFIG_HOME/Kestrova/app.kestrova.Kestrova.json"
}

# poll <seconds> <command...>: whether the command succeeds within that.
poll() {
  local deadline=$((SECONDS + $1 * patience))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# A click on the icon within 300 ms of the click that closed the panel is
# that same click to the panel, so it stays shut: a user clicks again.
open_panel() {
  local try
  for try in 1 2 3; do
    click_at "$icon_cx" "$icon_cy"
    if poll 7 panel_window; then
      panel=$(panel_window)
      return
    fi
  done
  fail "no panel after three clicks on the icon"
}

# ---- the scenarios

scenario_start() {
  # The offscreen render of the same window (install.sh draws it).
  local render="$KESTROVA_RENDER/home.png"
  [[ -s "$render" ]] || fail "no offscreen render at '$render'"
  start_desktop
  launch
  find_icon
  note "icon $icon_id at ${icon_x},${icon_y} ${icon_w}x${icon_h}"
  within 30 "main window" main_window
  local w X Y WIDTH HEIGHT
  w=$(main_window)
  [[ "$(xdotool getwindowname "$w")" == "Kestrova" ]] || fail "the window is titled '$(xdotool getwindowname "$w")'"
  geometry "$w"
  [[ "${WIDTH}x${HEIGHT}" == "1060x760" ]] || fail "the window is ${WIDTH}x${HEIGHT}, not 1060x760"

  # Hovering the icon shows its tooltip.
  xdotool mousemove --sync "$icon_cx" "$icon_cy"
  within 20 "tooltip over the icon" our_tooltip
  not_blank "$(shoot tooltip "$(our_tooltip)")" "the tooltip"
  xdotool mousemove --sync 800 900

  local shot size rsize distance
  shot=$(shoot window "$w")
  not_blank "$shot" "the window's picture"
  # The render has twice the pixels; in points it is the window, laid out
  # the same (the figures differ: another home, another moment).
  size=$(identify -format '%wx%h' "$shot")
  rsize=$(identify -format '%[fx:w/2]x%[fx:h/2]' "$render")
  [[ "$size" == "$rsize" ]] || fail "the window's picture is $size, the render $rsize in points"
  distance=$(compare -metric RMSE "$shot" \( "$render" -resize "$size!" \) null: 2>&1 | sed -E 's/.*\((.*)\).*/\1/' || true)
  note "window against its render: $distance"
  awk -v d="$distance" 'BEGIN { exit !(d != "" && d < 0.08) }' || fail "the window does not look like its render ($distance)"
}

# The darkest and the lightest grey (0 to 1) of our icon as the screen shows it.
icon_greys() {
  import -window root -crop "${icon_w}x${icon_h}+${icon_x}+${icon_y}" +repage png:- |
    convert - -colorspace Gray -format '%[fx:minima] %[fx:maxima]' info:
}
symbol_dark() {
  local low high
  read -r low high <<<"$(icon_greys)"
  awk -v l="$low" 'BEGIN { exit !(l < 0.3) }'
}

# On a light tray the symbol is dark, so that it shows.
scenario_light_tray() {
  tray_look=(--transparent true --alpha 0 --tint 0xf0f0f0)
  start_desktop
  launch
  find_icon
  note "icon $icon_id at ${icon_x},${icon_y} ${icon_w}x${icon_h}, greys $(icon_greys)"
  within 20 "a dark symbol on the light tray" symbol_dark
  not_blank "$(shoot tray "$(xdotool search --onlyvisible --class trayer | head -n1)")" "the tray"
}

our_tooltip() {
  local w
  w=$(our_windows TOOLTIP | head -n1)
  [[ -n "$w" ]] && echo "$w"
}

# Closing leaves the process and its icon; the icon opens the panel beside
# it; Escape or a click elsewhere closes it; its button brings the window.
scenario_panel() {
  panel_with_open_button_only
  start_desktop
  launch
  find_icon
  within 30 "main window" main_window
  close_main_window "$(main_window)"
  alive || fail "closing the window ended the program"
  tray_icon >/dev/null || fail "closing the window took the icon out of the tray"

  local X Y WIDTH HEIGHT
  open_panel
  geometry "$panel"
  note "panel at ${X},${Y} ${WIDTH}x${HEIGHT}, icon at ${icon_x},${icon_y} ${icon_w}x${icon_h}"
  ((X <= icon_cx && icon_cx < X + WIDTH)) || fail "the panel (x ${X}..$((X + WIDTH))) is not beside the icon (x ${icon_cx})"
  ((Y >= icon_y + icon_h && Y <= icon_y + icon_h + 16)) ||
    fail "the panel's top ${Y} is not just below the icon (bottom $((icon_y + icon_h)))"
  not_blank "$(shoot panel "$panel")" "the panel"

  within 20 "focus on the panel" active_is "$panel"
  xdotool key Escape
  within 20 "panel closed by Escape" no_panel
  note "Escape closed the panel"

  open_panel
  within 20 "focus on the panel" active_is "$panel"
  # Elsewhere: the middle of the empty screen.
  # A click that lands before the panel has taken in its own focus finds
  # nothing to take away; a user's second click does.
  # Under load the first clicks can come before the program has taken in
  # the panel's activation; a user clicks again.
  local click
  for click in 1 2 3 4 5; do
    click_at 700 700
    poll 3 no_panel && break
  done
  within 20 "panel closed by a click elsewhere" no_panel
  note "a click elsewhere closed the panel"

  open_panel
  geometry "$panel"
  # The button is the panel's only section: 34 high, 16 in from the edges.
  click_at $((X + WIDTH / 2)) $((Y + 16 + 17))
  within 20 "main window from Open Kestrova" main_window
  local w
  w=$(main_window)
  within 20 "main window in front" active_is "$w"
  close_main_window "$w"
  alive || fail "closing the window ended the program"
  tray_icon >/dev/null || fail "closing the window took the icon out of the tray"
}

# A second start ends at once with status 0 and brings the first copy's
# window forward, whether it was closed or minimised.
scenario_second_start() {
  start_desktop
  launch
  find_icon
  within 30 "main window" main_window
  local first how status
  first=$(main_window)
  for how in closed minimised; do
    if [[ $how == closed ]]; then
      close_main_window "$first"
    else
      xdotool windowminimize --sync "$first"
      within 20 "$how window" no_main_window
    fi
    status=0
    timeout $((20 * patience)) "$app" >>"$log" 2>&1 || status=$?
    ((status == 0)) || fail "the second start ended with status $status (window $how)"
    within 20 "first copy's window after a second start (window $how)" main_window
    [[ "$(main_window)" == "$first" ]] || fail "another window than the first copy's came up (window $how)"
    within 20 "first copy's window in front (window $how)" active_is "$first"
    alive || fail "the first copy ended"
  done
}

dunst_count() { [[ "$(dunstctl count "$1")" == "$2" ]]; }

# A home on a 256 MB file system: the first reading warns; dunst shows the
# warning with its text and a body click; the click opens Storage.
scenario_low_space() {
  dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$session/notify.txt" 2>&1 &
  keep $!
  start_desktop
  # The disk by its label; a file system without one is "your disk".
  local name
  name=$(findmnt -n -o LABEL --target "$HOME")
  name=${name:-your disk}
  launch --background
  find_icon
  within 45 "low-space notification" dunst_count displayed 1
  grep -q "string \"Only [0-9.]* [kMG]*B free on $name\"" "$session/notify.txt" ||
    fail "no title 'Only … free on $name' was sent: $(grep -A8 'member=Notify' "$session/notify.txt" | head -20)"
  grep -q 'string "Click to see what is using the space."' "$session/notify.txt" || fail "the body was not sent"
  grep -A3 'array \[' "$session/notify.txt" | grep -q 'string "default"' || fail "no body-click action was sent"
  no_main_window || fail "a background start opened the window"

  local note_window
  note_window=$(xdotool search --onlyvisible --class Dunst | head -n1)
  [[ -n "$note_window" ]] || fail "dunst shows no window"
  shoot notification "$note_window" >/dev/null
  xdotool mousemove --sync --window "$note_window" 40 20 click 1
  within 20 "main window from the notification" main_window
  within 20 "notification closed" dunst_count displayed 0
  dunstctl history | grep -q "Only [0-9.]* [kMG]*B free on" || fail "dunst's history lacks the warning"
  local w
  w=$(main_window)
  within 20 "window in front" active_is "$w"
  # The tab strip's pill slides over; it rests within a second.
  within 20 "Storage tab" storage_shown "$w"
}

storage_shown() { [[ "$(selected_tab "$(shoot window "$1")")" == storage ]]; }

# KDE's and GNOME's trays: with a StatusNotifierWatcher on the bus the icon
# registers there; its ToolTip has the label's text; Activate opens the panel.
scenario_status_notifier() {
  [[ -x "$KESTROVA_WATCHER" ]] || fail "no status_watcher program at '$KESTROVA_WATCHER'"
  "$KESTROVA_WATCHER" >"$session/watcher.txt" 2>"$session/watcher.err" &
  keep $!
  within 20 "watcher on the bus" grep -q '^ready' "$session/watcher.txt"
  start_desktop
  launch
  within 20 "item registered with the watcher" grep -q '^[^r]' "$session/watcher.txt"
  local service path tip shown actual
  read -r service path <<<"$(grep -v '^ready' "$session/watcher.txt" | head -n1)"
  note "item $service $path"
  tip=$(dbus-send --session --print-reply --dest="$service" "$path" org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierItem string:ToolTip) || fail "the item has no ToolTip"
  # The label's text: the free space of the home's volume, as the tray writes it.
  shown=$(grep -oE '[0-9]+(\.[0-9])? GB' <<<"$tip" | head -n1)
  [[ -n "$shown" ]] || fail "the tooltip lacks the free space: $tip"
  grep -qE "[0-9.]+ [kMGT]?B free" <<<"$tip" || fail "the tooltip lacks the spoken label: $tip"
  actual=$(df -B1 --output=avail "$HOME" | tail -n1)
  awk -v s="${shown% GB}" -v a="$actual" 'BEGIN { d = s - a / 1e9; exit !(d < 1.0 && d > -1.0) }' ||
    fail "the tooltip says $shown free, the volume has $actual bytes"
  tray_icon >/dev/null && fail "the icon went into the XEmbed tray as well"
  dbus-send --session --print-reply --dest="$service" "$path" org.kde.StatusNotifierItem.Activate \
    int32:800 int32:10 >/dev/null || fail "Activate failed"
  within 20 "panel after Activate" panel_window
  not_blank "$(shoot panel "$(panel_window)")" "the panel"
}

# desktop-file-validate passes a file with neither errors nor warnings
# (hints are advice only).
valid() {
  local out
  out=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate refuses $1: $out"
  if grep -qE "(error|warning):" <<<"$out"; then fail "desktop-file-validate warns about $1: $out"; fi
  return 0
}

# "Open at login" in the panel writes a valid autostart entry that starts
# this installed copy in the background, and removes it when switched off.
scenario_login_item() {
  panel_with_open_button_only
  start_desktop
  valid "$entry"
  launch
  find_icon
  within 30 "main window" main_window
  note "window up"
  local file="$XDG_CONFIG_HOME/autostart/app.kestrova.Kestrova.desktop" X Y WIDTH HEIGHT footer
  [[ ! -e "$file" ]] || fail "an autostart entry exists before the switch"
  open_panel
  geometry "$panel"
  # Under the button (16 + 34), a gap, the hairline and a gap: the footer
  # fills what is left above the bottom inset; the check box is its first item.
  footer=$((HEIGHT - 16 - (16 + 34 + 11 + 1 + 11)))
  click_at $((X + 16 + 7)) $((Y + 16 + 34 + 11 + 1 + 11 + footer / 2))
  within 20 "autostart entry" test -f "$file"
  note "switched on"
  valid "$file"
  grep -qxF "Exec=\"$prefix/bin/kestrova\" --background" "$file" ||
    grep -qE "^Exec=.*$prefix/bin/kestrova.* --background$" "$file" ||
    fail "the entry does not start this copy in the background: $(grep '^Exec' "$file")"
  panel_window >/dev/null || open_panel
  click_at $((X + 16 + 7)) $((Y + 16 + 34 + 11 + 1 + 11 + footer / 2))
  within 20 "autostart entry removed" test ! -e "$file"
}

# Without a session manager on the bus, "Restart…" on the restart reminder
# looks for each desktop's session on the bus in turn (GNOME, KDE, XFCE,
# Cinnamon, MATE, LXQt), finds none, and asks nothing else: no desktop's
# prompt, no restart of its own, and never MATE's shutdown dialog. (The
# failure sentence is a toast of a few seconds; the model's tests check its
# text.)
scenario_no_session_manager() {
  local -a rules=("type='method_call',member='Reboot'" "type='method_call',member='promptReboot'"
    "type='method_call',member='Logout'" "type='method_call',member='Shutdown'")
  local name
  for name in org.gnome.SessionManager org.kde.LogoutPrompt org.xfce.SessionManager org.cinnamon.SessionManager \
    org.mate.SessionManager org.lxqt.session; do
    rules+=("type='method_call',member='NameHasOwner',arg0='$name'")
  done
  dbus-monitor --session "${rules[@]}" >"$session/prompts.txt" 2>&1 &
  keep $!
  # A reminder the user set for this minute is shown at start, one from a
  # minute already gone is not: late in a minute, a loaded machine starts
  # the program after it ends, so the reminder is set for the next one.
  mkdir -p "$XDG_DATA_HOME/Kestrova"
  local at
  at=$(date +%s)
  ((at % 60 <= 15)) || at=$((at - at % 60 + 60))
  printf '{"samples":[],"cleans":[],"snoozed":{},"alerted":{},"restartReminder":%s}\n' "$at" \
    >"$XDG_DATA_HOME/Kestrova/history.json"
  # A click on the reminder answers with its "Restart…" button.
  dunst_rules='[reminder]
    summary = "Restart your computer tonight?"
    action_name = restart'
  start_desktop
  launch
  within 30 "main window" main_window
  within 30 "restart reminder" dunst_count displayed 1
  local note_window
  note_window=$(xdotool search --onlyvisible --class Dunst | head -n1)
  xdotool mousemove --sync --window "$note_window" 40 20 click 1
  within 20 "reminder answered" dunst_count displayed 0
  within 20 "every desktop asked or looked for" grep -q '"org.lxqt.session"' "$session/prompts.txt"
  # Each method call as its member and its first text argument, in order.
  local order asked=""
  order=$(awk '/^[a-z]/ { call = /^method call/ }
    call && /^method call/ { m = $0; sub(/.*member=/, "", m); printf "%s%s", sep, m; sep = "," }
    call && /^ +string / { printf " %s", $2 }' "$session/prompts.txt")
  for name in org.gnome.SessionManager org.kde.LogoutPrompt org.xfce.SessionManager org.cinnamon.SessionManager \
    org.mate.SessionManager org.lxqt.session; do
    asked+="${asked:+,}NameHasOwner \"$name\""
  done
  [[ "$order" == "$asked" ]] ||
    fail "the prompts were asked as: $order"
  alive || fail "the program ended"
}

# A small real application started from its desktop entry, as a launcher
# would: the reports name it by the entry, and the action self-test quits and
# relaunches it through that entry. The calculator is a copy of galculator
# under this session's own path, named by an entry of the session's home in
# place of the system's: a galculator running anywhere else on the machine
# is never taken for it.
scenario_desktop_app() {
  local file=/usr/share/applications/galculator.desktop program
  [[ -f "$file" ]] || fail "galculator is not installed (scripts/setup installs it)"
  program=$(command -v galculator) || fail "galculator is not installed (scripts/setup installs it)"
  mkdir -p "$session/calculator" "$XDG_DATA_HOME/applications"
  cp "$program" "$session/calculator/galculator"
  sed "s|^Exec=.*|Exec=$session/calculator/galculator|" "$file" >"$XDG_DATA_HOME/applications/galculator.desktop"
  start_desktop
  local -a command
  read -r -a command <<<"$(sed -n 's/^Exec=//p' "$XDG_DATA_HOME/applications/galculator.desktop" | head -n1 | sed -E 's/ ?%[a-zA-Z]//g')"
  "${command[@]}" >"$session/galculator.log" 2>&1 &
  local calc=$!
  keep "$calc"
  within 30 "Galculator's window" xdotool search --onlyvisible --pid "$calc"
  local report
  report=$("$app" --speed 2>>"$log") || fail "--speed failed"
  grep -q "Galculator" <<<"$report" || fail "--speed does not name Galculator: $report"
  kill "$calc"
  wait "$calc" 2>/dev/null || true
  local actions
  actions=$("$app" --test-actions 2>>"$log" || true)
  note "$actions"
  grep -q "^PASS  Quit" <<<"$actions" || fail "Calculator was not quit: $actions"
  grep -q "^PASS  Relaunch" <<<"$actions" || fail "Calculator was not relaunched: $actions"
}

# ---- the desktop's own processes

# Processor ticks a process has used so far.
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The window manager kept busy: the speed report never counts it among the
# applications slow in the background, never suggests quitting it, and when
# it lists it, it lists it by name as kept.
scenario_busy_window_manager() {
  [[ -x "$KESTROVA_WM_LOAD" ]] || fail "no wm_load program given"
  start_desktop
  local wm
  wm=$(xprop -root _OPENBOX_PID | awk '{ print $NF }')
  [[ "$wm" =~ ^[0-9]+$ ]] || fail "openbox does not name its process"
  "$KESTROVA_WM_LOAD" >"$session/wm_load.log" 2>&1 &
  keep $!
  local before report after
  before=$(ticks_of "$wm")
  report=$("$app" --speed 2>>"$log") || fail "--speed failed"
  after=$(ticks_of "$wm")
  note "openbox used $((after - before)) ticks while the report sampled"
  ! grep -q "Quit Openbox" <<<"$report" || fail "--speed suggests quitting openbox: $report"
  ! sed -n '/^== Slow in the background ==$/,/^== Suggestions/p' <<<"$report" | grep -q Openbox ||
    fail "--speed counts openbox as slow in the background: $report"
  local listed
  listed=$(grep -E " Openbox +kept" <<<"$report" || true)
  ! grep -E " (openbox|Openbox) +( |front)*$" <<<"$report" || fail "--speed lists openbox as not kept: $report"
  note "${listed:-openbox was not among the busiest}"
}

# ---- accessibility

a11y() { /usr/bin/python3 "$(dirname "$0")/a11y_client.py" "$@"; }
a11y_up() { a11y tabs; }

# The desktop's accessibility bus, as a screen reader's session starts it.
start_a11y_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$session/at-spi.log" 2>&1 &
  keep $!
  within 20 "accessibility bus" bus_has org.a11y.Bus
}

# A home with caches to find (each over the 10 MB a finding needs): the
# Clean tab then lists them.
home_with_findings() {
  mkdir -p "$HOME/.npm/_cacache/content" "$HOME/.cache/pip/http" "$HOME/.gradle/caches/modules"
  head -c 12000000 /dev/urandom >"$HOME/.npm/_cacache/content/blob"
  head -c 15000000 /dev/urandom >"$HOME/.cache/pip/http/wheel"
  head -c 11000000 /dev/urandom >"$HOME/.gradle/caches/modules/jar"
}

# Writes the tree of what the window shows now next to the pictures and
# prints how many of its objects carry a name.
dump_tree() {
  local file="$session/tree-$1.txt" count
  count=$(a11y "${@:2}" dump "$file") || fail "no accessible tree for $1"
  note "$1: $count named"
  if [[ -n "$KESTROVA_SHOTS" ]]; then mkdir -p "$KESTROVA_SHOTS" && cp "$file" "$KESTROVA_SHOTS/$scenario-tree-$1.txt"; fi
  echo "$file"
}

# Fails unless, for each pattern, something showing has a name it matches:
# the texts and figures a sighted user reads there.
reads() {
  local tab=$1 missing
  shift
  missing=$(a11y ${panel_only:+--panel} reads "$@") || fail "on $tab nothing showing is named like: $(tr '\n' ' ' <<<"$missing")"
}

bytes='[0-9][0-9.,]* (bytes|KB|MB|GB|TB)'

# Whether what is named $1 and offers the action $2 reads as $3 (checked,
# unchecked, enabled, disabled).
reads_as() { a11y state "$1" "$2" | grep -qx "$3"; }
selected_is() { [[ "$(a11y tabs | sed -n 's/^\*//p')" == "$1" ]]; }
findings_listed() { [[ "$(a11y findings | wc -l)" -ge "$1" ]]; }

# A screen reader's walk through the window over AT-SPI: the tab list with
# its selection, choosing a tab through its action, the findings as check
# boxes that tick through their action, the health tiles' combined labels.
scenario_accessibility() {
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "no at-spi-bus-launcher; run scripts/setup"
  /usr/bin/python3 -c "import pyatspi" 2>/dev/null || fail "no python3-pyatspi; run scripts/setup"
  home_with_findings
  panel_with_every_section
  start_desktop
  start_a11y_bus
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 launch
  within 30 "main window" main_window
  within 30 "the window on the accessibility bus" a11y_up
  local list
  list=$(a11y tabs)
  note "tabs: $(tr '\n' ' ' <<<"$list")"
  [[ "$(tr '\n' ' ' <<<"$list")" == "*Home  Storage  Clean  Projects  Speed  This week " ]] ||
    fail "the tab list reads: $list"
  local tile
  for tile in Memory Disk; do
    within 60 "the $tile tile read as one" a11y find "push button" "$tile, "
  done
  local tree
  tree=$(dump_tree home)
  shoot home "$(main_window)" >/dev/null
  reads Home '^Kestrova$' '^Scanned ' '^Speed, ' "^Memory, .*[0-9]+% free" "^Disk, .*$bytes free of $bytes" \
    '^Next up$' '^Can wait$' '^Watching in the background\. '

  a11y choose Clean
  within 20 "Clean selected" selected_is Clean
  within 90 "findings as check boxes" findings_listed 3
  tree=$(dump_tree clean)
  shoot clean "$(main_window)" >/dev/null
  reads Clean "^$bytes$" "^free of $bytes$" "^Up to $bytes can go$" '^Safe to clear$' '^Rebuildable$' '^Your call$' \
    "^npm cache, .*, $bytes$" '^Select all$' '^Apps and your files$' '^Swap$' '^Free$' '^Free space$' \
    '^Tick '
  local before after
  before=$(a11y findings)
  note "findings: $(tr '\n' ';' <<<"$before")"
  grep -Eq "npm cache, .*, [0-9.]+ MB" <<<"$before" || fail "no finding names the npm cache with its size: $before"
  local line=0 i=0 first
  while read -r first; do
    [[ "$first" == "[ ]"* ]] && { line=$i; break; }
    i=$((i + 1))
  done <<<"$before"
  first=$(sed -n "$((line + 1))p" <<<"$before")
  [[ "$first" == "[ ]"* ]] || fail "every finding is ticked already: $before"
  a11y toggle "$line"
  within 10 "the finding ticked" grep -q "^\[x\] ${first:4}" <(a11y findings)
  # The footer's sentence follows the model's selection.
  within 10 "the footer counting what is ticked" a11y find label " item"

  a11y choose Storage
  within 20 "Storage selected" selected_is Storage
  # The rows fill in while it measures; done, it offers to measure again.
  within 60 "the storage measured" a11y reads '^Where it goes$' '^Measure again$'
  tree=$(dump_tree storage)
  shoot storage "$(main_window)" >/dev/null
  reads Storage '^Storage$' '^Everything on ' '^Measured ' '^Measure again$' "^$bytes used of $bytes, $bytes free$" \
    '^Where it goes$' "^Apps, $bytes, " "^System data, $bytes, "
  a11y choose Speed
  within 20 "Speed selected" selected_is Speed
  tree=$(dump_tree speed)
  shoot speed "$(main_window)" >/dev/null
  reads Speed '^Speed$' '^What is slowing your computer right now' '^What is slowing it down$' '^Who is using your computer$' \
    '^Processor, .*[0-9]+%' '^Memory, .*[0-9]+%' "^Swap, $bytes" '^On for, ' '[0-9]+% of the processor busy$' \
    '^Real fixes only\. ' '^[0-9]+ process(es)?$'
  a11y choose "This week"
  within 20 "This week selected" selected_is "This week"
  tree=$(dump_tree week)
  shoot week "$(main_window)" >/dev/null

  # The tray's panel, every section on.
  find_icon
  open_panel
  poll 30 a11y --panel reads '^Quit$' ||
    fail "the panel is not on the accessibility bus: $(a11y --panel reads '^Quit$' 2>&1 | tail -1)"
  tree=$(dump_tree panel --panel)
  shoot panel "$panel" >/dev/null
  panel_only=1 reads Panel "^$bytes free$" '^Open at login$' '^Customize…$' '^Quit$' '^Open Kestrova$'

  # Settings, opened from the panel: a screen reader's Toggle on a look of
  # the icon chooses it as a click does, and it is saved.
  a11y --panel act 'Customize…' Press
  within 20 "the settings open" a11y state 'Icon only' Toggle
  reads_as 'Free space' Toggle checked || fail "Free space is not the look chosen at first"
  local saved before_saved
  saved=$(find "$HOME" -name 'app.kestrova.Kestrova.json' | head -1)
  before_saved=$(cat "$saved" 2>/dev/null)
  a11y act 'Icon only' Toggle
  within 10 "Icon only checked" reads_as 'Icon only' Toggle checked
  tree=$(dump_tree settings)
  shoot settings "$(main_window)" >/dev/null
  reads_as 'Free space' Toggle unchecked || fail "Free space still reads checked beside Icon only"
  within 10 "Reset to default offered" reads_as 'Reset to default' Press enabled
  saved=$(find "$HOME" -name 'app.kestrova.Kestrova.json' | head -1)
  [[ -n "$saved" && "$(cat "$saved")" != "$before_saved" ]] || fail "nothing was saved: '$saved' is as it was"
  alive || fail "the program ended"
}

case "$scenario" in
  start | panel | second_start | low_space | status_notifier | login_item | no_session_manager | desktop_app | light_tray | \
    accessibility | busy_window_manager)
    "scenario_$scenario"
    ;;
  *) fail "no scenario named $scenario" ;;
esac
note "passed"
