#!/usr/bin/env bash
# Runs one desktop scenario (tests/desktop/scenarios.sh) on a session of its
# own, as a user's login would have it: Xvfb on a free display, then inside
# dbus-run-session openbox, trayer (an XEmbed tray) and dunst, with a fresh
# HOME, XDG_* folders and XDG_RUNTIME_DIR. Whatever happens, every process
# started here is ended and the folders are removed on exit.
#
#   session.sh --prefix <installed prefix> [--render <its offscreen render>]
#              [--watcher <status_watcher>] [--wm-load <wm_load>] [--small-home]
#              [--shots <folder>] <scenario>
#
# Exit status 77 (a skip for CTest) only when no X server can start here.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
prefix="" render="" watcher="" wm_load="" small=0 shots="" scenario="" inside=0
args=("$@")
while (($#)); do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --render) render=$2; shift 2 ;;
    --watcher) watcher=$2; shift 2 ;;
    --wm-load) wm_load=$2; shift 2 ;;
    --small-home) small=1; shift ;;
    --shots) shots=$2; shift 2 ;;
    --in-namespace) inside=1; shift ;;
    -*) echo "session: unknown option $1" >&2; exit 2 ;;
    *) scenario=$1; shift ;;
  esac
done
[[ -n "$prefix" && -n "$scenario" ]] || { echo "usage: session.sh --prefix P [options] scenario" >&2; exit 2; }
[[ -x "$prefix/bin/kestrova" ]] || { echo "session: no installed copy at $prefix/bin/kestrova" >&2; exit 1; }

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

if ! command -v Xvfb >/dev/null; then
  skip "no X server can start here: Xvfb is not installed (scripts/setup installs it)"
fi
for tool in openbox trayer dunst dunstctl xdotool xwininfo xprop import convert dbus-run-session dbus-send \
  dbus-monitor desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "session: $tool is missing; run scripts/setup" >&2; exit 1; }
done

source "$here/xsession.sh"

# The session runs with its own processes only (see own_processes_prefix),
# whose first is this script: it ends the session when asked to. A home on
# a small file system of its own needs the mount namespace that comes with
# it, and to be root there.
if ((!inside)); then
  as=""
  if ((small)); then as=root; fi
  if own_processes_prefix TERM "$as"; then
    exec "${own_processes[@]}" "$0" --in-namespace "${args[@]}"
  fi
  if ((small)); then
    echo "session: cannot make a mount namespace here for a small home file system" >&2
    exit 1
  fi
  echo "session: no PID namespace here: the copy under test sees every process of the machine" >&2
fi

begin_session kestrova-desktop
before_cleanup() {
  if mountpoint -q "$tmp/home" 2>/dev/null; then umount -l "$tmp/home" 2>/dev/null || true; fi
}

mkdir -p "$tmp/home" "$tmp/runtime"
if ((small)); then
  # Well under the 5 GB mark, so the first disk reading warns.
  mount -t tmpfs -o size=256m,mode=0700 kestrova-home "$tmp/home"
fi
chmod 700 "$tmp/home" "$tmp/runtime"
export HOME="$tmp/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
leave_callers_session

if ! start_xvfb 120; then
  skip "no X server could start here: $(tail -3 "$tmp/xvfb.log" | tr '\n' ' ')"
fi

export KESTROVA_PREFIX="$prefix" KESTROVA_RENDER="$render" KESTROVA_WATCHER="$watcher" KESTROVA_SESSION="$tmp" KESTROVA_SHOTS="$shots"
export KESTROVA_WM_LOAD="$wm_load"
export KESTROVA_SMALL_HOME="$small"
dbus-run-session -- bash "$here/scenarios.sh" "$scenario"
