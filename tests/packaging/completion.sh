#!/usr/bin/env bash
# Completes vantrel-cli command lines with the bash completion file given as
# $1 and compares the candidates; the machine names come from a stand-in
# vantrel-cli whose "list" prints names with blanks and shell characters.
set -uo pipefail
completion=$1
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || exit 1
# shellcheck disable=SC1090
source "$completion" || exit 1

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/vantrel-cli" <<'CLI'
#!/bin/sh
[ "$1" = list ] || exit 2
printf 'Debian 12\tStopped\t/s/Debian 12.vm2\nDemo\tRunning\t/s/Demo.vm2\nWin$ XP\tStopped\t/s/w.vm2\n'
CLI
chmod +x "$dir/vantrel-cli"

failed=0
# expect LINE CANDIDATES...: LINE is what was typed, the cursor at its end.
expect() {
  local line=$1
  shift
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=()
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_WORDS[0]="$dir/vantrel-cli"
  COMP_LINE="$dir/vantrel-cli${line#vantrel-cli}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vantrel_cli
  local got="${COMPREPLY[*]}" want="$*"
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$line' gave '$got', expected '$want'"
    failed=1
  fi
}

expect "vantrel-cli " list args launch stop shutdown pause resume reset check create delete set detect export send import --connect --help
expect "vantrel-cli la" launch
expect "vantrel-cli launch " 'Debian\ 12' Demo 'Win\$\ XP'
expect "vantrel-cli stop De" 'Debian\ 12' Demo
expect "vantrel-cli args W" 'Win\$\ XP'
expect "vantrel-cli stop --" --yes
expect "vantrel-cli launch Demo "
expect "vantrel-cli list "
expect "vantrel-cli delete --" --with-disk --yes
expect "vantrel-cli delete --yes D" 'Debian\ 12' Demo
expect "vantrel-cli create New --platform m" mips mipsel
expect "vantrel-cli create New --fo" --format
expect "vantrel-cli create New --fi" --firmware
expect "vantrel-cli create New --firmware u" uefi uefi-secure
expect "vantrel-cli create New --disk-bus v" virtio
expect "vantrel-cli create New --ba" --balloon
expect "vantrel-cli create D"
expect "vantrel-cli create New --w" --width
expect "vantrel-cli create New --boot " hd cd floppy
expect "vantrel-cli set De" 'Debian\ 12' Demo
expect "vantrel-cli set Demo bo" boot= boot-once=
expect "vantrel-cli send Demo --re" --remove-local
expect "vantrel-cli send Demo --type " qemu kvm
exit $failed
