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
[ -x build/bin/vtclient ] && cp build/bin/vtclient "$vt/"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" LANG=C.UTF-8
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Waits for a window of the given title; prints its id.
window() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# Saves the window of the given title, shrunk to at most 800 pixels across and
# 256 colours, so that the manual stays small.
grab() {
  local title=$1 file=$2 id
  id=$(window "$title")
  # Let the window paint itself.
  sleep 1
  import -window "$id" "$work/shot.png"
  convert "$work/shot.png" -resize '800x>' -colors 256 -strip "PNG8:$out/$file"
  echo "docs/images/$file"
}

start() {
  "$@" >/dev/null 2>&1 &
  pid=$!
}

finish() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

# Starts vantrel and saves its first window of the given title.
shoot() {
  start "$vt/vantrel"
  grab "$1" "$2"
  finish
}

# Clicks (twice with "2") at a point of a window. Without a window manager
# every window keeps the place Qt gives it, so the points are stable.
click() {
  local id=$1 x=$2 y=$3 n=${4:-1}
  xdotool mousemove --window "$id" "$x" "$y" click --repeat "$n" --delay 80 1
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

# The editors: rows of the Hardware and Drives views of "Windows XP", the
# topmost machine, the new VM wizard's second page and the file-transfer set-up.
start "$vt/vantrel"
main=$(window "Vantrel 6.0")
sleep 1
click "$main" 300 173 2 # CPU Type
grab "CPU Type" cpu-dialog.png
xdotool key Escape
click "$main" 300 317 2 # Network Card 1
grab "Network Card" network-card.png
xdotool key Escape
click "$main" 338 95 # the Drives tab
click "$main" 300 137 2 # Hard Disk 0
grab "Select Path" drive-dialog.png
dialog=$(window "Select Path")
click "$dialog" 100 95 # Create New Disk Image
grab "New Disk Image" new-disk.png
xdotool key Escape
sleep 0.5
xdotool key Escape
click "$main" 20 36 # Create New VM
window "New Virual Machine Wizard" >/dev/null
xdotool type "Fedora"
xdotool key Return
grab "New Virual Machine Wizard" new-vm-wizard.png
xdotool key Escape
click "$main" 142 8 # the File Transfer menu
click "$main" 218 74 # Configure File Transfer Server
grab "File Transfer Configuration" file-transfer.png
xdotool key Escape
finish

# The client of a machine with a qcow2 disk (its snapshot commands show); the
# emulator runs without a window of its own. Then the passphrase of an
# encrypted disk, asked before the emulator starts.
if [ -x "$vt/vtclient" ] && command -v qemu-system-x86_64 >/dev/null; then
  "$vt/vantrel-cli" create "Debian 12 Client" --client --ram 128 --size 100 >/dev/null
  sed -i 's/^\[Advanced\]\r$/[Advanced]\r\nOptionalString=-display none\r/' \
    "$vt/VMs/Debian 12 Client.vm2"
  start "$vt/vtclient" "$vt/VMs/Debian 12 Client.vm2"
  grab "Debian 12 Client - Vantrel QEMU Client" client-window.png
  finish # the emulator ends with its client
  echo secret | "$vt/vantrel-cli" create Secure --client --encrypted --size 100 >/dev/null
  start "$vt/vtclient" "$vt/VMs/Secure.vm2"
  grab "Encrypted Disk" passphrase.png
  finish
fi
