# bash completion for dovrik-sim                                 -*- shell-script -*-

_dovrik_sim() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    # "--fault 1:nak": where : breaks words, the kind comes as a word of its own.
    local kinds="nak silent partial garbage extra extra= twice delay= hangup"
    if [[ $cur == : && ${COMP_WORDS[COMP_CWORD - 2]} == --fault ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$kinds")
        return
    elif [[ $prev == : && ${COMP_WORDS[COMP_CWORD - 3]} == --fault ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$kinds" -- "$cur")
        return
    fi
    case $prev in
    --link | --log)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --dump)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --fault)
        # INDEX:KIND: the kinds once an index is typed.
        if [[ $cur == *:* ]]; then
            mapfile -t COMPREPLY < <(compgen -P "${cur%%:*}:" -W "$kinds" -- "${cur#*:}")
            compopt -o nospace 2>/dev/null
        fi
        return
        ;;
    --pace)
        mapfile -t COMPREPLY < <(compgen -W "9600 19200 38400 57600 115200 230400 460800 921600" -- "$cur")
        return
        ;;
    --idle-reset)
        return
        ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "-h --help --link --log --dump --fault --pace --idle-reset --exit-after-upload --version" -- "$cur")
}

complete -F _dovrik_sim dovrik-sim
