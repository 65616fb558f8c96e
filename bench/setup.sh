#!/usr/bin/env bash
# What the pty benchmark needs: its peers (dialog, whiptail), callgrind, and libvterm for the
# emulated terminal. Installs from Debian whatever is missing.
set -euo pipefail
packages=(dialog whiptail valgrind libvterm-dev pkg-config)
missing=()
for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
