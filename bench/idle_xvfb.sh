#!/usr/bin/env bash
# Idle cost of the window with no machine running, watched from outside:
# processor time the program uses over a while once start-up has settled,
# with 10,000 VMs against the same window with 3 VMs, both in this run.
# Usage: bench/idle_xvfb.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
seconds=${2:-20}

if [ "${VT_BENCH_IN_XVFB:-}" != 1 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env VT_BENCH_IN_XVFB=1 "$0" "$build" "$seconds"
fi
unset QT_QPA_PLATFORM

probe=${PROBE:-$build/bench/startup_probe}
vantrel=${VANTREL:-$build/bin/vantrel}
for f in "$probe" "$vantrel"; do
  [ -x "$f" ] || { echo "missing $f: build the targets startup_probe vantrel" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

. "$here/program_folder.sh"
make_folder "$work/few" 3
make_folder "$work/huge" 10000

# utime + stime of a process, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

"$work/few/vantrel" >/dev/null 2>&1 &
pids+=($!)
"$work/huge/vantrel" >/dev/null 2>&1 &
pids+=($!)
# Start-up, the pictures read while idle and the store watches settle first.
sleep 10
declare -a before after
for i in 0 1; do before[i]=$(ticks "${pids[i]}"); done
sleep "$seconds"
for i in 0 1; do after[i]=$(ticks "${pids[i]}"); done

echo "idle window, no machine running, $seconds s after 10 s of settling"
for i in 0 1; do
  name=$([ "$i" = 0 ] && echo "3 VMs:     " || echo "10,000 VMs:")
  used=$((after[i] - before[i]))
  printf '%s %4d ticks  %.2f%% of a core\n' "$name" "$used" \
    "$(awk "BEGIN {print 100 * $used / $hz / $seconds}")"
done
