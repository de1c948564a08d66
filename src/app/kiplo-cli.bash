# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for kiplo-cli: commands and their words, options and their
# values. The options, their choices, the port names and the chips are asked
# of kiplo-cli itself (--help, ports, devices), so that they are the ones it
# takes.

# The choices an option's help names: "--method <async|spi|stk500>".
_kiplo_cli_choices()
{
    "$1" --lang en --help 2>/dev/null | sed -n "s/^ *$2 <\([^>]*\)>.*/\1/p" | tr '|' ' '
}

_kiplo_cli()
{
    local cur prev words cword
    _init_completion -n : || return

    local commands="info write verify read fuses lock erase reset run ports devices"

    case $prev in
    --port)
        # The first word of each line is the name; the simulated ports apart.
        COMPREPLY=($(compgen -W "$({ "$1" ports && "$1" ports --sim; } 2>/dev/null | awk '{ print $1 }')" -- "$cur"))
        __ltrim_colon_completions "$cur"
        return
        ;;
    --method | --variant | --stk500 | --lang)
        COMPREPLY=($(compgen -W "$(_kiplo_cli_choices "$1" "$prev")" -- "$cur"))
        return
        ;;
    --device)
        COMPREPLY=($(compgen -W "$("$1" devices 2>/dev/null | awk '{ print $1 }')" -- "$cur"))
        return
        ;;
    --ini | --eeprom)
        _filedir
        return
        ;;
    --ports | --baud | --spi-delay)
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$("$1" --lang en --help 2>/dev/null |
            sed -n 's/^ *\(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p')" -- "$cur"))
        return
    fi

    # The command and the words after it, options and their values left out.
    local i command="" after=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        --port | --ports | --method | --variant | --stk500 | --baud | --spi-delay | --device | --ini | --eeprom | --lang)
            ((i++))
            ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=${words[i]}
            else
                ((after++))
            fi
            ;;
        esac
    done

    case $command in
    "")
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        ;;
    write | verify)
        ((after == 0)) && _filedir
        ;;
    read)
        if ((after == 0)); then
            COMPREPLY=($(compgen -W "flash eeprom" -- "$cur"))
        elif ((after == 1)); then
            _filedir
        fi
        ;;
    fuses | lock)
        ((after == 0)) && COMPREPLY=($(compgen -W "read write" -- "$cur"))
        ;;
    esac
} &&
    complete -F _kiplo_cli kiplo-cli
