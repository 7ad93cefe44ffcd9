#!/usr/bin/env bash
# The sandbox wherever a clone is made: a small checkout (the sandbox script,
# the board's stand-ins and a program) is shown at each place below, with
# the folders above it as given (folder:mode, the first one emptied), and the
# program must run through the sandbox from there. bubblewrap makes the folders that are
# missing inside the sandbox, on the way to the checkout, closed to all but
# root: two folders below /tmp, /home or /root the program could not start.
# Usage: check-checkout-placements.sh SOURCE_DIR SCRATCH
set -euo pipefail
source_dir="$(realpath -e -- "$1")"
scratch="$2"
rm -rf -- "$scratch"
clone="$scratch/clone"
mkdir -p -- "$clone/scripts" "$clone/bin"
cp -- "$source_dir/scripts/testapp-sandbox.sh" "$clone/scripts/"
# The board's stand-ins that the sandbox shows as /sys and /proc/meminfo.
mkdir -p -- "$clone/testapp/DesktopBoard/proc"
cp -R -- "$source_dir/testapp/DesktopBoard/sys" "$clone/testapp/DesktopBoard/"
cp -- "$source_dir/testapp/DesktopBoard/proc/meminfo" "$clone/testapp/DesktopBoard/proc/"
printf '#!/bin/sh\necho "ran as $(id -u)"\n' >"$clone/bin/probe"
chmod 0755 -- "$scratch" "$clone" "$clone/scripts" "$clone/bin" "$clone/scripts/testapp-sandbox.sh" "$clone/bin/probe"

placements=(
    "/tmp:1777 /tmp/a:0755 /tmp/a/b:0755 /tmp/a/b/clone"
    "/tmp:1777 /tmp/closed:0700 /tmp/closed/c"
    "/tmp:1777 /tmp/closed:0700 /tmp/closed/a:0755 /tmp/closed/a/clone"
    "/opt:0755 /opt/x:0755 /opt/x/clone"
    "/opt:0755 /opt/closed:0700 /opt/closed/y:0755 /opt/closed/y/clone"
    "/home:0755 /home/user:0750 /home/user/src:0755 /home/user/src/clone"
    "/root:0700 /root/a:0755 /root/a/b:0755 /root/a/b/clone"
)
if [ "$EUID" -eq 0 ]; then expected="ran as 65534"; else expected="ran as $EUID"; fi
failed=0
for placement in "${placements[@]}"; do
    read -r -a folders <<<"$placement"
    at="${folders[-1]}"
    unset 'folders[-1]'
    outer=(--dev-bind / / --perms 01777 --tmpfs /tmp)
    # As root the inner sandbox is made by root, so the outer one keeps root's
    # capabilities; otherwise both are user namespaces of the caller.
    if [ "$EUID" -eq 0 ]; then outer+=(--cap-add ALL); else outer+=(--unshare-user); fi
    op=--tmpfs
    for entry in "${folders[@]}"; do
        outer+=(--perms "${entry##*:}" "$op" "${entry%:*}")
        op=--dir
    done
    outer+=(--ro-bind "$clone" "$at" --die-with-parent)
    if out="$(bwrap "${outer[@]}" -- "$at/scripts/testapp-sandbox.sh" "$at/bin/probe" 2>&1)" &&
        [ "$out" = "$expected" ]; then
        echo "$at ($placement): passed"
    else
        echo "$at ($placement): expected \"$expected\", got: $out" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] && rm -rf -- "$scratch"
exit "$failed"
