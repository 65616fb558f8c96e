#!/usr/bin/env bash
# `make install` and `make uninstall`.
#
#     scripts/install.sh install PREFIX DESTDIR WERROR
#     scripts/install.sh uninstall PREFIX DESTDIR
#
# install brings the release build up to date, installs it into a staging folder of its own, and
# copies that under DESTDIR/PREFIX, keeping there a record (share/tarnwick-config/installed-files)
# of every file it put and every directory it made. uninstall removes exactly those, directories
# only when they are empty, and the record last; it needs no build.
#
# The build tree is never written as root: under `sudo make install` in a checkout of another
# user's, the build and the staging install run as the owner of build-release (of the checkout
# when there is none yet), and only the copy into the prefix runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."

record=share/tarnwick-config/installed-files

usage() {
    echo "usage: $0 install PREFIX DESTDIR WERROR | uninstall PREFIX DESTDIR" >&2
    exit 2
}
[ $# -ge 3 ] || usage
action=$1 prefix=$2 destdir=$3
case $prefix in
    /*) ;;
    *) echo "install: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac
dest=$destdir$prefix

# A path of the record: relative, and never leaving the prefix.
check_entry() {
    case /$1/ in
        //* | */../* | */./*)
            echo "install: $dest/$record holds '$1', which is no path under the prefix" >&2
            exit 1
            ;;
    esac
}

# Runs a command as the owner of the build tree.
owner=$(stat -c %u:%g "$([ -e build-release ] && echo build-release || echo .)")
as_owner() {
    if [ "$(id -u)" -ne 0 ] || [ "${owner%%:*}" -eq 0 ]; then
        "$@"
        return
    fi
    if ! command -v setpriv >/dev/null 2>&1; then
        echo "install: setpriv (util-linux) is needed to build as user ${owner%%:*}, the owner" \
            "of the build tree, so that root leaves no file in it" >&2
        exit 1
    fi
    local groups=--clear-groups home=/
    if getent passwd "${owner%%:*}" >/dev/null; then
        groups=--init-groups
        home=$(getent passwd "${owner%%:*}" | cut -d: -f6)
    fi
    HOME=$home setpriv --reuid="${owner%%:*}" --regid="${owner#*:}" "$groups" -- "$@"
}

# Each directory of the staged tree, parents first, then each file and link; a directory or file
# line is "d PATH" or "f PATH".
staged_entries() {
    (cd "$1" && find . -mindepth 1 \( -type d -printf 'd %P\n' \) -o \( -type f -printf 'f %P\n' \) \
        -o \( -type l -printf 'f %P\n' \) -o -printf '? %P\n') | LC_ALL=C sort -k1,1 -k2
}

do_install() {
    local werror=${1:-OFF}
    # shellcheck disable=SC2016 # expanded by the inner shell
    as_owner bash -c 'test -f build-release/build.ninja ||
                          cmake --preset release -DTARNWICK_WERROR="$1"
                      cmake --build --preset release' build "$werror"
    stage=$(as_owner mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    as_owner env DESTDIR="$stage" cmake --install build-release --prefix "$prefix" --strip \
        >/dev/null
    local root=$stage$prefix

    mkdir -p -- "$dest"
    local made=() put=() kind path
    # The directories, made where missing, then the files, each replaced as a whole (install
    # unlinks the old one first), with the mode the staging install gave it.
    while read -r kind path; do
        case $kind in
            d)
                if [ ! -d "$dest/$path" ]; then
                    mkdir -m 755 -- "$dest/$path"
                    made+=("$path/")
                fi
                ;;
            f)
                if [ -L "$root/$path" ]; then
                    ln -sfn -- "$(readlink "$root/$path")" "$dest/$path"
                else
                    install -m "$(stat -c %a "$root/$path")" -- "$root/$path" "$dest/$path"
                fi
                echo "install: $dest/$path"
                put+=("$path")
                ;;
            *)
                echo "install: $root/$path is neither a file nor a directory" >&2
                exit 1
                ;;
        esac
    done < <(staged_entries "$root")

    # The record's own directories, then the record: what an earlier install recorded (of this
    # version or another) stays in it, so that uninstall also removes what it put.
    local part="" parts
    IFS=/ read -ra parts <<<"${record%/*}"
    for path in "${parts[@]}"; do
        part=${part:+$part/}$path
        if [ ! -d "$dest/$part" ]; then
            mkdir -m 755 -- "$dest/$part"
            made+=("$part/")
        fi
    done
    local new=$dest/$record.new
    {
        [ -f "$dest/$record" ] && cat -- "$dest/$record"
        printf 'd %s\n' "${made[@]}"
        printf 'f %s\n' "${put[@]}"
    } | grep -v '^d $' | LC_ALL=C sort -u >"$new"
    chmod 644 -- "$new"
    mv -f -- "$new" "$dest/$record"
    echo "install: $dest/$record (what uninstall removes)"
}

do_uninstall() {
    if [ ! -f "$dest/$record" ]; then
        echo "uninstall: nothing to remove under $dest: it holds no $record of make install" >&2
        exit 1
    fi
    local kind path dirs=()
    while read -r kind path; do
        check_entry "$path"
        case $kind in
            f)
                if [ -e "$dest/$path" ] || [ -L "$dest/$path" ]; then
                    rm -f -- "$dest/$path"
                    echo "uninstall: removed $dest/$path"
                fi
                ;;
            d) dirs+=("${path%/}") ;;
            *)
                echo "uninstall: $dest/$record holds a line of an unknown kind: $kind $path" >&2
                exit 1
                ;;
        esac
    done <"$dest/$record"
    rm -f -- "$dest/$record"
    echo "uninstall: removed $dest/$record"
    # Deepest first: a directory is removed only once it is empty.
    local dir
    while read -r dir; do
        if [ -z "$dir" ] || [ ! -d "$dest/$dir" ]; then
            continue
        fi
        if rmdir -- "$dest/$dir" 2>/dev/null; then
            echo "uninstall: removed $dest/$dir/"
        else
            echo "uninstall: kept $dest/$dir/: it holds files of others"
        fi
    done < <(printf '%s\n' "${dirs[@]}" | LC_ALL=C sort -r)
}

case $action in
    install) do_install "${4:-OFF}" ;;
    uninstall) do_uninstall ;;
    *) usage ;;
esac
