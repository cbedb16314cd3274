# bash completion for tolvane                                    -*- shell-script -*-
# Commands, their options and values; --port from what `tolvane ports` lists, so the names are
# the ones tolvane itself would find.

_tolvane_ports() {
    # $1: the tolvane being completed, as typed (an uninstalled one may be a path).
    # Each port's block starts with its name; its details are indented below it.
    "$1" ports 2>/dev/null | awk '/^[^ \t]/ { print $1 }'
}

_tolvane_rates="9600 19200 38400 57600 115200 230400 460800 921600 1000000"

_tolvane_rate() {
    # In numeric order, as listed: bash would sort them as text.
    compopt -o nosort 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -W "$_tolvane_rates" -- "$cur")
}

_tolvane_target() {
    # Either name in any case, as tolvane takes it: "Q" completes to "qspi".
    mapfile -t COMPREPLY < <(compgen -W "sram qspi" -- "${cur,,}")
}

_tolvane_port() {
    # $1: the tolvane being completed; $2: ports not to offer again (" a b "). The names
    # `tolvane ports` lists, and paths (an emulator's link, /dev/serial/by-id/...) once the word
    # has a slash or starts like a path.
    local port ports=()
    for port in $(_tolvane_ports "$1"); do
        [[ $2 == *" $port "* ]] || ports+=("$port")
    done
    mapfile -t COMPREPLY < <(compgen -W "${ports[*]}" -- "$cur")
    if [[ $cur == */* || $cur == .* || $cur == "~"* ]]; then
        compopt -o filenames 2>/dev/null
        local path
        while IFS= read -r path; do
            [[ $2 == *" $path "* ]] || COMPREPLY+=("$path")
        done < <(compgen -f -- "$cur")
    fi
}

_tolvane_files() {
    # $1: a glob the files must match; folders always, to walk into them.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -X "!$1" -- "$cur"; compgen -d -- "$cur")
}

_tolvane() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--port=tty" arrives as "--port" "=" "tty" where = breaks words.
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    # The command: the first word that is no option ("image" takes one more: "image create").
    # The top level has flags only, so no word before it is an option's value.
    local command= word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* ]] && continue
        if [[ -z $command ]]; then
            command=$word
            [[ $command == image ]] || break
        else
            command+=" $word"
            break
        fi
    done

    local options words=
    case $command in
    "")
        options="-h --help --version"
        words="info image ports upload doctor station help"
        ;;
    help)
        options="-h --help"
        # The command whose help to show: one word, or "image create".
        case $prev in
        help) words="info image ports upload doctor station" ;;
        image) words="create" ;;
        esac
        ;;
    upload)
        case $prev in
        -p | --port)
            # Each board once: the ports already given are not offered again.
            local given=" " j
            for ((j = 2; j < COMP_CWORD; j++)); do
                case ${COMP_WORDS[j - 1]} in
                -p | --port) given+="${COMP_WORDS[j]} " ;;
                =) [[ ${COMP_WORDS[j - 2]} == -p || ${COMP_WORDS[j - 2]} == --port ]] &&
                    given+="${COMP_WORDS[j]} " ;;
                esac
            done
            _tolvane_port "$1" "$given"
            return
            ;;
        -b | --baud)
            _tolvane_rate
            return
            ;;
        -t | --target)
            _tolvane_target
            return
            ;;
        --trace)
            _tolvane_files "*"
            return
            ;;
        --before | --after)
            mapfile -t COMPREPLY < <(compgen -W "dtr -dtr rts -rts wait=100ms" -- "$cur")
            return
            ;;
        esac
        options="-h --help -p --port -b --baud -t --target -q --quiet --trace --json --before --after --wait"
        [[ $cur == -* ]] || { _tolvane_files "*.img"; return; }
        ;;
    station)
        case $prev in
        -b | --baud)
            _tolvane_rate
            return
            ;;
        -t | --target)
            _tolvane_target
            return
            ;;
        -l | --log)
            _tolvane_files "*.jsonl"
            return
            ;;
        --trace)
            _tolvane_files "*"
            return
            ;;
        --before | --after)
            mapfile -t COMPREPLY < <(compgen -W "dtr -dtr rts -rts wait=100ms" -- "$cur")
            return
            ;;
        -m | --match | -j | --parallel | -n | --count | --settle)
            return
            ;;
        esac
        options="-h --help -m --match -l --log -b --baud -t --target --before --after -j --parallel -n --count --settle --skip-present -q --quiet --trace --json"
        [[ $cur == -* ]] || { _tolvane_files "*.img"; return; }
        ;;
    doctor)
        case $prev in
        -b | --baud)
            _tolvane_rate
            return
            ;;
        esac
        options="-h --help -b --baud"
        local j
        # One port: none once it is given (words after "doctor" that are no option or rate).
        local named=
        for ((j = i + 1; j < COMP_CWORD; j++)); do
            case ${COMP_WORDS[j]} in
            -*) ;;
            *) [[ ${COMP_WORDS[j - 1]} == -b || ${COMP_WORDS[j - 1]} == --baud ]] || named=1 ;;
            esac
        done
        if [[ -z $named && $cur != -* ]]; then
            _tolvane_port "$1" " "
            return
        fi
        ;;
    info)
        options="-h --help --json"
        [[ $cur == -* ]] || { _tolvane_files "*.img"; return; }
        ;;
    ports)
        options="-h --help --json"
        ;;
    image)
        options="-h --help"
        words="create"
        ;;
    "image create")
        case $prev in
        -t | --target)
            _tolvane_target
            return
            ;;
        --pka | --header)
            _tolvane_files "*"
            return
            ;;
        -o | --output)
            _tolvane_files "*.img"
            return
            ;;
        --app-length)
            return
            ;;
        esac
        options="-h --help -t --target --pka --header --app-length --force -o --output"
        [[ $cur == -* ]] || { _tolvane_files "*"; return; }
        ;;
    *)
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    fi
}

complete -F _tolvane tolvane
