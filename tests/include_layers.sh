#!/usr/bin/env bash
# Logic includes only its own folder and the folders below it:
# platform <- vmdef <- disks <- launch <- creation, host <- editors <- shell;
# libvirt (hosts) sits on creation and is used by shell.
# The ui/ folders are widgets and may use any logic.
set -uo pipefail
root="${1:?source folder}"
declare -A allowed=(
  [platform]="platform"
  [vmdef]="platform vmdef"
  [disks]="platform vmdef disks"
  [launch]="platform vmdef disks launch"
  [creation]="platform vmdef disks launch creation"
  [host]="platform vmdef disks launch host"
  [editors]="platform vmdef disks launch creation host editors"
  [libvirt]="platform vmdef disks launch creation libvirt"
  [shell]="platform vmdef disks launch creation host editors libvirt shell"
)
bad=0
for folder in "${!allowed[@]}"; do
  for file in "$root/$folder"/*.cpp "$root/$folder"/*.h; do
    [ -e "$file" ] || continue
    while IFS= read -r target; do
      case " ${allowed[$folder]} " in
        *" $target "*) ;;
        *) echo "${file#"$root"/} includes $target/"; bad=1 ;;
      esac
    done < <(sed -n 's|^#include "\([a-z]*\)/.*|\1|p' "$file")
  done
done
exit $bad
