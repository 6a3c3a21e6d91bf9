#!/usr/bin/env bash
# The desktop tests' fixture: installs the build into a fresh prefix, as a
# user or packager would, and draws the offscreen render of that copy's
# window (on a home of its own) for the start scenario to compare with.
#   install.sh <cmake> <build folder> <prefix> <render folder>
set -euo pipefail
cmake=$1 build=$2 prefix=$3 render=$4
rm -rf "$prefix" "$render"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-render.XXXXXX")
trap 'rm -rf "$home"' EXIT
# Like the window it is compared with, the render sees only processes of
# its own, none of the rest of the machine.
source "$(dirname "$0")/xsession.sh"
own_processes_prefix KILL ||
  echo "install.sh: no PID namespace here: the render sees every process of the machine" >&2
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
  XDG_STATE_HOME="$home/.local/state" QT_QPA_PLATFORM=offscreen KESTROVA_SUPPORT="" \
  "${own_processes[@]}" "$prefix/bin/kestrova" --render "$render" >"$home/render.log" 2>&1 ||
  { cat "$home/render.log" >&2; exit 1; }
test -s "$render/home.png" || { echo "install.sh: the render drew no home.png" >&2; exit 1; }
