# Finding the program's own windows under X, for the desktop scenarios and
# the benchmarks that run the window. Expects $app_pid to be the program's
# pid and $app its file.

type_of() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null || true; }

# Our visible top-level windows of one type (NORMAL: the main window,
# UTILITY: the panel).
our_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    [[ "$(type_of "$w")" == *"_NET_WM_WINDOW_TYPE_$1"* ]] && echo "$w"
  done
  return 0
}

main_window() {
  local w c wide
  # The tray's icon is a small window of ours too.
  w=$(for c in $(our_windows NORMAL); do
    wide=$(xdotool getwindowgeometry --shell "$c" | sed -n 's/^WIDTH=//p')
    ((wide >= 200)) && echo "$c"
  done)
  [[ -n "$w" && $(wc -l <<<"$w") -eq 1 ]] && echo "$w"
}
panel_window() {
  local w
  w=$(our_windows UTILITY)
  [[ -n "$w" && $(wc -l <<<"$w") -eq 1 ]] && echo "$w"
}
no_main_window() { ! main_window; }
no_panel() { [[ -z "$(our_windows UTILITY)" ]]; }

# The icon embedded in the tray: "<window> <x> <y> <width> <height>". Its
# window class is the program's file name.
tray_icon() {
  local t line name
  name=$(basename "$app" | sed 's/[][\\.*^$/]/\\&/g')
  for t in $(xdotool search --class trayer 2>/dev/null); do
    line=$(xwininfo -tree -id "$t" 2>/dev/null |
      sed -nE 's/^ *(0x[0-9a-f]+) .*\("'"$name"'" "[^"]*"\) +([0-9]+)x([0-9]+)[+-][0-9]+[+-][0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\1 \4 \5 \2 \3/Ip' |
      head -n1)
    if [[ -n "$line" ]]; then
      read -r _ _ _ w h <<<"$line"
      ((w >= 8 && h >= 8)) && { echo "$line"; return 0; }
    fi
  done
  return 1
}

# click_tab <window> <index>: tabs sit in the middle of the 54-point
# toolbar, segments 64, 76, 62, 80, 70 and 88 wide inside a 3-point inset
# of a 446-point strip (Home, Storage, Clean, Projects, Speed, This week).
click_tab() {
  local w=$1 index=$2 widths=(64 76 62 80 70 88) x i WIDTH
  eval "$(xdotool getwindowgeometry --shell "$w" | grep '^WIDTH=')"
  x=$(((WIDTH - 446) / 2 + 3))
  for ((i = 0; i < index; i++)); do x=$((x + widths[i])); done
  xdotool mousemove --window "$w" $((x + widths[index] / 2)) 27 click 1
}
