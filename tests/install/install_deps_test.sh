#!/usr/bin/env bash
# shellcheck disable=SC2016 # the stand-ins below expand their variables when they run
# scripts/install-deps.sh on a machine that lacks a package, with apt-get, dpkg-query, sudo and id
# played by small stand-ins on PATH: root installs with apt-get alone, a user through sudo, and a
# user who cannot (no sudo, sudo refusing, apt-get failing) is given the exact apt-get command to
# hand to an administrator, with nothing run as root.
#
#     install_deps_test.sh SCRIPT
set -euo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tools the script uses besides the stand-ins, so that PATH can leave out the real sudo.
mkdir "$work/bin"
for tool in awk cmake grep head sed sort tr cat; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
# Nothing is installed; apt-get and sudo write what they were asked to $work/log.
stub() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
stub dpkg-query 'exit 1'
stub apt-get 'echo "apt-get $*" >>"$LOG"; [ "$1" = update ] || exit "${APT_STATUS:-0}"'
stub id 'if [ "$1" = -u ]; then echo "$FAKE_UID"; else exec /usr/bin/id "$@"; fi'
stub sudo-allowing 'echo "sudo $*" >>"$LOG"; [ "$1" = -v ] || "$@"'
stub sudo-refusing 'echo "sudo $*" >>"$LOG"; echo "Sorry, user may not run sudo." >&2; exit 1'

wanted="lintian man-db file dpkg-dev"
command_for_root="    apt-get install --no-install-recommends $wanted"
failures=0

# check NAME UID SUDO APT_STATUS STATUS LOG_LINES... -- STDERR_LINE: runs the script for `package`
# and checks its exit status, every line apt-get and sudo logged, and a line of standard error.
check() {
    local name=$1 uid=$2 sudo=$3 apt_status=$4 want_status=$5
    shift 5
    local want_log=() want_err=""
    while [ $# -gt 0 ] && [ "$1" != -- ]; do want_log+=("$1"); shift; done
    [ $# -gt 0 ] && want_err=$2
    rm -f "$work/bin/sudo" "$work/log"
    touch "$work/log"
    [ "$sudo" = none ] || ln -s "sudo-$sudo" "$work/bin/sudo"
    local status=0
    PATH=$work/bin LOG=$work/log FAKE_UID=$uid APT_STATUS=$apt_status \
        "$(command -v bash)" "$script" package >"$work/out" 2>"$work/err" || status=$?
    local problem=""
    [ "$status" -eq "$want_status" ] || problem="exit status $status, not $want_status"
    if [ -z "$problem" ] && ! diff <(printf '%s\n' "${want_log[@]}" | sed '/^$/d') "$work/log" \
        >"$work/diff"; then
        problem="apt-get and sudo were asked otherwise (- expected, + found): $(cat "$work/diff")"
    fi
    if [ -z "$problem" ] && [ -n "$want_err" ] && ! grep -qxF -- "$want_err" "$work/err"; then
        problem="no line '$want_err' on standard error"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $name: $problem"
        sed 's/^/    stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

install="install -y -qq --no-install-recommends $wanted"
check "root installs with apt-get alone" 0 none 0 0 \
    "apt-get update -qq" "apt-get $install"
check "a user installs through sudo" 1000 allowing 0 0 \
    "sudo -v -p install-deps: the password of %u for sudo, to install $wanted: " \
    "sudo apt-get update -qq" "apt-get update -qq" "sudo apt-get $install" "apt-get $install"
check "a user without sudo is given the command" 1000 none 0 1 -- "$command_for_root"
check "a user sudo refuses is given the command" 1000 refusing 0 1 \
    "sudo -v -p install-deps: the password of %u for sudo, to install $wanted: " \
    -- "$command_for_root"
check "apt-get failing gives the command" 0 none 100 1 \
    "apt-get update -qq" "apt-get $install" -- "$command_for_root"

[ "$failures" -eq 0 ]
