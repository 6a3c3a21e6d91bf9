# The X session every desktop run of ours shares (sourced): the desktop
# scenarios (session.sh outside, scenarios.sh inside dbus-run-session) and
# the idle-cost benchmark, which is both.

# on_exit <function>: runs it on any exit; a signal ends the script with
# the usual status, so the function runs then too.
on_exit() {
  trap "$1" EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP
}

# ---- outside: the session's own processes

# own_processes_prefix <signal> [root]: sets the array `own_processes` to the
# command that runs a command in a PID namespace with its own /proc (and so
# a mount namespace of its own), which is ended with <signal> when the
# command's caller dies. What runs there sees only the processes started in
# it, never a busy application of the same user on another display: the
# window under test and the render it is compared with then show the same
# applications by construction. Root makes one directly, another user
# through a user namespace, mapped to root with "root" (a mount needs it),
# else to the user. Fails, with `own_processes` empty, where none is allowed.
own_processes_prefix() {
  local user=--map-current-user
  [[ "${2:-}" == root ]] && user=--map-root-user
  local direct=(unshare --pid --fork "--kill-child=$1" --mount-proc)
  own_processes=()
  if "${direct[@]}" true 2>/dev/null; then
    own_processes=("${direct[@]}")
  elif unshare "$user" "${direct[@]:1}" true 2>/dev/null; then
    own_processes=(unshare "$user" "${direct[@]:1}")
  else
    return 1
  fi
}

# ---- outside: a folder, an X server, and their clean-up

# begin_session <name>: makes the folder $tmp, removed with everything
# started for it on exit. A caller's before_cleanup, when defined, runs first.
begin_session() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  xvfb_pid=""
  on_exit end_session
}
end_session() {
  local status=$?
  set +e
  trap - EXIT INT TERM HUP
  declare -F before_cleanup >/dev/null && before_cleanup
  # What the inside started (its own trap ends them too; this is for an
  # inside that was itself killed).
  if [[ -f "$tmp/pids" ]]; then
    while read -r pid; do kill "$pid" 2>/dev/null; done <"$tmp/pids"
  fi
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
  exit "$status"
}

# start_xvfb <seconds> [WxH]: Xvfb picks a free display itself and writes
# its number once it listens; DISPLAY is then exported. The screen is
# 1600x1000 unless given. Fails when none listens
# in time ($tmp/xvfb.log says why).
start_xvfb() {
  exec 5>"$tmp/display"
  Xvfb -displayfd 5 -screen 0 "${2:-1600x1000}x24" -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 5>&-
  local deadline=$((SECONDS + $1))
  until [[ -s "$tmp/display" ]] || ((SECONDS >= deadline)); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -s "$tmp/display" ]] || return 1
  DISPLAY=":$(tr -d '[:space:]' <"$tmp/display")"
  export DISPLAY
}

# Nothing of the caller's own session or test set-up leaks in.
leave_callers_session() {
  unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    DESKTOP_SESSION KESTROVA_SUPPORT KESTROVA_DRYRUN KESTROVA_SLOWMO QT_QPA_PLATFORMTHEME
  export QT_QPA_PLATFORM=xcb
}

# ---- inside: what runs on the display, ended in reverse order

started=()
# The folder whose "pids" file the outside's clean-up reads.
pids_dir=${pids_dir:-}

# Remembers a process of ours, here and for the outside's clean-up.
keep() {
  started+=("$1")
  echo "$1" >>"$pids_dir/pids"
}

# Ends what was kept, newest first; the outside must not signal these
# numbers again.
end_started() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null; done
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do wait "${started[i]}" 2>/dev/null; done
  rm -f "$pids_dir/pids"
}

# within <seconds> <what> <command...>: runs the command until it succeeds,
# waiting `patience` times the seconds (1 unless the caller sets it); the
# caller's `fail` reports a timeout.
within() {
  local limit=$(($1 * ${patience:-1})) what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "no $what within ${limit}s"
    sleep 0.1
  done
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
tray_running() { [[ -n "$(xdotool search --onlyvisible --class trayer 2>/dev/null)" ]]; }

# The tray's own background: a dark one unless a caller wants another.
tray_look=(--transparent false --tint 0x303030)

# start_wm_and_tray <log folder>: openbox, then trayer (an XEmbed tray) at
# the top right.
start_wm_and_tray() {
  openbox --sm-disable >"$1/openbox.log" 2>&1 &
  keep $!
  within 20 "window manager" wm_running
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true --SetPartialStrut true \
    "${tray_look[@]}" --expand true >"$1/trayer.log" 2>&1 &
  keep $!
  within 20 "system tray" tray_running
}
