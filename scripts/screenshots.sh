#!/usr/bin/env bash
# Takes the user manual's screenshots (docs/images/*.png) of the real window
# under a virtual X display, on a fresh portable program folder made from
# build/bin. Run after scripts/build.sh: scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ -z "${VT_SCREENSHOT_DISPLAY:-}" ]; then
  export VT_SCREENSHOT_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

out="$root/docs/images"
mkdir -p "$out"
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
vt="$work/vt"
mkdir -p "$vt"
cp build/bin/vantrel build/bin/vantrel-cli build/bin/vantreldll.rcc "$vt/"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" LANG=C.UTF-8

# Starts vantrel, waits for a window of the given title and saves it, shrunk
# to at most 800 pixels across and 256 colours, so that the manual stays small.
shoot() {
  local title=$1 file=$2 id
  "$vt/vantrel" >/dev/null 2>&1 &
  pid=$!
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
  # Let the window paint itself.
  sleep 1
  import -window "$id" "$work/shot.png"
  convert "$work/shot.png" -resize '800x>' -colors 256 -strip "PNG8:$out/$file"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "docs/images/$file"
}

# First start: the first-run wizard over the main window.
shoot "Vantrel First Run Wizard" first-run.png

# Later starts: a few machines, the topmost one shown.
printf '[General]\r\nWizardComplete=1\r\n' >"$vt/vantrel.ini"
if "$vt/vantrel-cli" --help | grep -q '^  create'; then
  "$vt/vantrel-cli" create "Windows XP" --os "Windows XP" --disk none >/dev/null
  "$vt/vantrel-cli" create "Debian 12" --ram 1024 --disk none >/dev/null
else
  # The first start made the default store's folder.
  for name in "Windows XP" "Debian 12"; do
    printf '[General]\r\nArc=x86\r\nStatus=Stopped\r\nVM Store ID=0\r\n[Hardware]\r\nRAM=512\r\n' \
      >"$vt/VMs/$name.vm2"
  done
fi
shoot "Vantrel 6.0" main-window.png
