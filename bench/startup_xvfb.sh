#!/usr/bin/env bash
# Start-up as a user feels it: from exec to the mapped main window under Xvfb,
# watched from outside (startup_probe), interleaved with a bare Qt window that
# has a tree, built in the same tree. Program folders with 3, 1,000 and
# 10,000 VMs.
# Usage: bench/startup_xvfb.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-15}

if [ "${VT_BENCH_IN_XVFB:-}" != 1 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env VT_BENCH_IN_XVFB=1 "$0" "$build" "$runs"
fi
unset QT_QPA_PLATFORM

# Other builds of the three programs may be named in the environment.
probe=${PROBE:-$build/bench/startup_probe}
bare=${BARE:-$build/bench/bare_window}
vantrel=${VANTREL:-$build/bin/vantrel}
for f in "$probe" "$bare" "$vantrel"; do
  [ -x "$f" ] || { echo "missing $f: build the targets startup_probe bare_window vantrel" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

. "$here/program_folder.sh"
make_folder "$work/few" 3
make_folder "$work/many" 1000
make_folder "$work/huge" 10000
"$probe" "Bare Window" "$bare" >/dev/null

declare -a t_bare t_few t_many t_huge
for ((r = 0; r < runs; r++)); do
  t_bare+=("$("$probe" "Bare Window" "$bare")")
  t_few+=("$("$probe" "Vantrel 6.0" "$work/few/vantrel")")
  t_many+=("$("$probe" "Vantrel 6.0" "$work/many/vantrel")")
  t_huge+=("$("$probe" "Vantrel 6.0" "$work/huge/vantrel")")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
mb=$(median "${t_bare[@]}")
mf=$(median "${t_few[@]}")
mm=$(median "${t_many[@]}")
mh=$(median "${t_huge[@]}")
echo "runs: $runs, medians, exec to mapped window"
printf 'bare Qt window with a tree: %8.1f ms\n' "$mb"
printf 'vantrel, 3 VMs:             %8.1f ms  ratio %.2f\n' "$mf" "$(awk "BEGIN {print $mf / $mb}")"
printf 'vantrel, 1,000 VMs:         %8.1f ms  ratio %.2f\n' "$mm" "$(awk "BEGIN {print $mm / $mb}")"
printf 'vantrel, 10,000 VMs:        %8.1f ms  ratio %.2f\n' "$mh" "$(awk "BEGIN {print $mh / $mb}")"
