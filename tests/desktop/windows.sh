# Finding the program's own windows under X, for the desktop scenarios and
# the idle-cost benchmark. Expects $app_pid to be the program's pid.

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
