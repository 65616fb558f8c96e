#!/bin/sh
# For real_terminals.py: runs the rest of the command line through mosh on the loopback, with
# no ssh: mosh-server starts it and says its port and key, and mosh-client, in this terminal,
# connects to them.
set -eu
# The server ends 10 s after the client has gone, and the program with it.
export MOSH_SERVER_NETWORK_TMOUT=10
line=$(mosh-server new -s -i 127.0.0.1 -c 256 -l LANG=C.UTF-8 -l LC_ALL=C.UTF-8 -- "$@" 2>/dev/null |
       grep '^MOSH CONNECT')
port=$(echo "$line" | cut -d' ' -f3)
key=$(echo "$line" | cut -d' ' -f4)
MOSH_KEY=$key exec mosh-client 127.0.0.1 "$port"
