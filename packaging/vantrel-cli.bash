# bash completion for vantrel-cli: its commands, their options, and the names
# of the machines that "vantrel-cli list" prints.

_vantrel_cli_machines()
{
    local cli=$1 prefix=$2 name rest
    # The typed word may carry quotes or backslashes; names are matched unquoted.
    prefix=${prefix//\\/}
    prefix=${prefix#[\"\']}
    while IFS=$'\t' read -r name rest; do
        # list escapes backslashes and control characters in its fields;
        # %q quotes any it gives back.
        printf -v name '%b' "$name"
        [[ -n $name && $name == "$prefix"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done < <("$cli" list 2>/dev/null)
}

_vantrel_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="list args launch stop shutdown pause resume reset check create delete set detect export send import --connect --help"
    if ((cword == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        return
    fi

    local options=""
    case ${words[1]} in
        args) options="--run-form" ;;
        launch) options="--client" ;;
        stop | reset) options="--yes" ;;
        shutdown) options="--wait" ;;
        pause | resume) options="" ;;
        delete) options="--with-disk --yes" ;;
        export)
            case $prev in
                --out) _filedir; return ;;
                --type) mapfile -t COMPREPLY < <(compgen -W "qemu kvm" -- "$cur"); return ;;
                --network | --bridge) return ;;
            esac
            options="--out --type --network --bridge"
            ;;
        send)
            case $prev in
                --connect | --pool | --network | --bridge) return ;;
                --type) mapfile -t COMPREPLY < <(compgen -W "qemu kvm" -- "$cur"); return ;;
            esac
            options="--connect --pool --copy-disks --type --network --bridge --remove-local --with-disk --yes"
            ;;
        import)
            # A domain of the host: its name is typed.
            case $prev in --connect | --store) return ;; esac
            [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W "--connect --store --copy-disks" -- "$cur")
            return
            ;;
        --connect)
            ((cword == 3)) && mapfile -t COMPREPLY < <(compgen -W "list start shutdown stop pause resume reset delete" -- "$cur")
            ((cword > 3)) && [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W "--yes --with-disk" -- "$cur")
            return
            ;;
        detect)
            _filedir
            return
            ;;
        set)
            # After the machine's name: KEY=VALUE words.
            if ((cword > 2)); then
                [[ $cur != *=* ]] && mapfile -t COMPREPLY < <(compgen -S = -W "os ram cpus width cpu machine nic video sound cdrom floppy hda boot boot-once firmware tpm disk-bus display display-remote display-password audio rng balloon" -- "$cur")
                compopt -o nospace 2>/dev/null
                return
            fi
            ;;
        create)
            # A new name is typed; only the options and their fixed values complete.
            case $prev in
                --platform) mapfile -t COMPREPLY < <(compgen -W "x86 ppc arm mips mipsel sparc cf cris" -- "$cur") ;;
                --disk) mapfile -t COMPREPLY < <(compgen -W "new existing none" -- "$cur") ;;
                --format) mapfile -t COMPREPLY < <(compgen -W "qcow qcow2 raw vmdk" -- "$cur") ;;
                --chipset) mapfile -t COMPREPLY < <(compgen -W "pc isapc q35" -- "$cur") ;;
                --firmware) mapfile -t COMPREPLY < <(compgen -W "bios uefi uefi-secure" -- "$cur") ;;
                --disk-bus) mapfile -t COMPREPLY < <(compgen -W "ide scsi virtio" -- "$cur") ;;
                --display) mapfile -t COMPREPLY < <(compgen -W "gtk sdl vnc spice none" -- "$cur") ;;
                --audio) mapfile -t COMPREPLY < <(compgen -W "pa alsa sdl none" -- "$cur") ;;
                --image | --kernel | --initrd | --iso) _filedir ;;
                --width) mapfile -t COMPREPLY < <(compgen -W "32 64" -- "$cur") ;;
                --boot) mapfile -t COMPREPLY < <(compgen -W "hd cd floppy" -- "$cur") ;;
                --store | --os | --ram | --size | --cpus | --nic | --video | --sound) ;;
                *)
                    [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W "--store --platform --os --ram --disk --size --format --image --encrypted --kernel --initrd --client --chipset --firmware --tpm --disk-bus --display --audio --rng --balloon --iso --width --cpus --nic --video --sound --boot" -- "$cur")
                    ;;
            esac
            return
            ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    # One machine name per command.
    local i named=0
    for ((i = 2; i < cword; i++)); do
        [[ ${words[i]} != -* ]] && named=1
    done
    ((named)) || _vantrel_cli_machines "${words[0]}" "$cur"
}

complete -F _vantrel_cli vantrel-cli
