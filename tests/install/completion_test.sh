#!/usr/bin/env bash
# The bash completion as bash runs it: the file is sourced, the function that `complete -p`
# names for tarnwick-config is called with COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT as
# bash sets them for each line (bash splits words at "="), and its COMPREPLY compared. Then the
# names it offers are checked against the program: the options are those its --help lists, the
# settings after --get are those --print writes, and every log format it offers is one --set
# takes.
#
#     completion_test.sh COMPLETION_FILE PROGRAM
set -euo pipefail
completion=$(realpath "$1") program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# File names are completed from the current directory: one file whose name looks like an option.
touch "$work/--print.cfg"
cd "$work"
failures=0

# The replies, one a line, sorted, for a command line split into words as bash splits it; the
# cursor is at the end of the last word.
replies() {
    bash --norc --noprofile -c '
        source "$1"; shift
        registered=$(complete -p tarnwick-config) || exit 1
        function=${registered#*-F }; function=${function%% *}
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE=$LINE; COMP_POINT=${#LINE}
        "$function" tarnwick-config "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]:-}"
        printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$@" | LC_ALL=C sort
}

# check LINE EXPECTED WORDS...: EXPECTED is the replies separated by "|", "" for none; the
# case is named by LINE, or by $NAME when set.
check() {
    local line=$1 expected=$2
    shift 2
    local found
    found=$(LINE=$line replies tarnwick-config "$@" | paste -sd '|')
    if [ "$found" = "$expected" ]; then
        echo "ok   ${NAME:-$line}"
    else
        echo "FAIL ${NAME:-$line}: offered '$found', not '$expected'"
        failures=$((failures + 1))
    fi
}

# The option words the program's own --help lists (each line of its option table: two blanks,
# "-x, " or four blanks, the long name), so the completion offers exactly the options there are.
help_words=$("$program" --help | grep -oE '^  (-[A-Za-z], |    )--[a-z-]*' | tr -d ',' |
    tr -s ' ' '\n' | grep . | LC_ALL=C sort)
[ -n "$help_words" ] || { echo "FAIL no options found in the program's --help"; exit 1; }
all_long=$(grep -e '^--' <<<"$help_words" | paste -sd '|')
all_words=$(paste -sd '|' <<<"$help_words")
NAME='-- offers the long options of --help' check 'tarnwick-config --' "$all_long" --
NAME='- offers every option of --help' check 'tarnwick-config -' "$all_words" -
check 'tarnwick-config --e' '--escapes' --e
check 'tarnwick-config --no' '--no-mouse' --no
check 'tarnwick-config --get ' 'ansi_output|ascii_output|bbs_name|log_file|log_format' --get ''
check 'tarnwick-config --get=lo' 'log_file|log_format' --get = lo
check 'tarnwick-config --set bb' 'bbs_name=' --set bb
check 'tarnwick-config --set=a' 'ansi_output=|ascii_output=' --set = a
check 'tarnwick-config --set log_format=' 'Maximus|PCBoard|Wildcat|not\ configured' \
    --set log_format =
check 'tarnwick-config --set log_format=pc' 'PCBoard' --set log_format = pc
check 'tarnwick-config --set log_format=not\ c' 'not\ configured' --set log_format = 'not\ c'
check 'tarnwick-config --set bbs_name=The' '' --set bbs_name = The
check 'tarnwick-config --set "bbs_name=a b" --ch' '--check' --set '"bbs_name=a b"' --ch
check 'tarnwick-config -- --pr' '--print.cfg' -- --pr
check 'tarnwick-config --pr' '--print' --pr

# The program's own names.
"$program" --set bbs_name=x "$work/TARNWICK.CFG" >/dev/null
program_settings=$("$program" --print "$work/TARNWICK.CFG" | cut -d= -f1 | LC_ALL=C sort |
    paste -sd '|')
NAME='--get offers the settings --print writes' \
    check 'tarnwick-config --get ' "$program_settings" --get ''
while IFS= read -r format; do
    eval "format=$format" # as the shell reads the reply
    if "$program" --set "log_format=$format" "$work/TARNWICK.CFG" >/dev/null; then
        echo "ok   --set log_format=$format"
    else
        echo "FAIL --set log_format=$format: the program refuses a format the completion offers"
        failures=$((failures + 1))
    fi
done < <(LINE='tarnwick-config --set log_format=' replies tarnwick-config --set log_format =)

[ "$failures" -eq 0 ]
