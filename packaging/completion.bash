# Bash completion for tarnwick-config: the options, the setting names after --get, NAME= after
# --set, the log formats after --set log_format=, and file names for PATH.
# shellcheck shell=bash

# The words of the command line up to the cursor, as the shell will see them: bash splits
# COMP_WORDS at "=" (a word break), so a word that touches the one before it is joined to it
# again. Sets the caller's `words` (the last is the text before the cursor).
_tarnwick_config_words() {
    local line=${COMP_LINE:0:COMP_POINT} rest word i
    words=()
    for ((i = 0; i <= COMP_CWORD; i++)); do
        rest=${line#"${line%%[![:blank:]]*}"}
        local spaced=$((${#rest} < ${#line}))
        line=$rest
        if ((i == COMP_CWORD)); then
            word=$line
        else
            word=${COMP_WORDS[i]}
            line=${line:${#word}}
        fi
        if ((i > 0 && !spaced)); then
            words[-1]+=$word
        else
            words+=("$word")
        fi
    done
}

# Adds to COMPREPLY each candidate that starts with what was typed ($2, its quotes and
# backslashes aside; letter case aside too when $1 is "fold"), without the part before the last
# "=" when bash replaces only what follows it. A reply with a blank is quoted for the shell.
_tarnwick_config_offer() {
    local fold=$1 typed=$2 candidate head="" plain
    shift 2
    plain=${typed//[\\\'\"]/}
    [[ $COMP_WORDBREAKS == *=* && $plain == *=* ]] && head=${plain%"${plain##*=}"}
    [[ $fold == fold ]] && plain=${plain,,}
    for candidate; do
        local compared=$candidate
        [[ $fold == fold ]] && compared=${compared,,}
        if [[ $compared == "$plain"* ]]; then
            candidate=${candidate:${#head}}
            [[ $candidate == *" "* ]] && candidate=$(printf '%q' "$candidate")
            COMPREPLY+=("$candidate")
        fi
    done
}

_tarnwick_config() {
    local words
    _tarnwick_config_words
    local cur=${words[-1]} prev=""
    ((${#words[@]} > 1)) && prev=${words[-2]}
    COMPREPLY=()

    local options=(-h --help -V --version --print --get --set --check -e --escapes --no-mouse --cursor --)
    local settings=(log_file ascii_output ansi_output bbs_name log_format)
    local formats=(Wildcat PCBoard Maximus "not configured")

    # After "--" every word is the PATH.
    local i
    for ((i = 1; i < ${#words[@]} - 1; i++)); do
        if [[ ${words[i]} == -- ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
        fi
    done

    # The option's argument, given as the next word or after "=".
    local argument_of="" value=$cur
    if [[ $prev == --get || $prev == --set ]]; then
        argument_of=$prev
    elif [[ $cur == --get=* || $cur == --set=* ]]; then
        argument_of=${cur%%=*}
        value=${cur#*=}
    fi
    case $argument_of in
        --get)
            _tarnwick_config_offer exact "$cur" "${settings[@]/#/${cur%"$value"}}"
            return 0
            ;;
        --set)
            if [[ $value == log_format=* ]]; then
                _tarnwick_config_offer fold "$cur" "${formats[@]/#/${cur%"$value"}log_format=}"
            elif [[ $value != *=* ]]; then
                compopt -o nospace 2>/dev/null
                local assignments=("${settings[@]/%/=}")
                _tarnwick_config_offer exact "$cur" "${assignments[@]/#/${cur%"$value"}}"
            fi
            return 0
            ;;
    esac

    if [[ $cur == -* ]]; then
        _tarnwick_config_offer exact "$cur" "${options[@]}"
        return 0
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _tarnwick_config tarnwick-config
