# Shared by the benchmark scripts: source it after `set -euo pipefail`.

# The kestrova binary from a build folder or a path ($1, default: build).
find_kestrova() {
  local root kestrova
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  kestrova=${1:-$root/build}
  [[ -d $kestrova ]] && kestrova=$kestrova/kestrova
  [[ -x $kestrova ]] || { echo "no kestrova binary at $kestrova" >&2; exit 1; }
  echo "$kestrova"
}

# A work folder under $TMPDIR (else /tmp), removed on exit unless KEEP_HOME=1.
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-bench-XXXXXX")
  trap '[[ ${KEEP_HOME:-} == 1 ]] || rm -rf "$work"' EXIT
}

# Best of three runs of a command, in seconds.
best_of_3() {
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    best=$(python3 -c "a=$t1-$t0; b='$best'; print(a if b=='' or a<float(b) else b)")
  done
  echo "$best"
}
