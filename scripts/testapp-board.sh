#!/usr/bin/env bash
# Checks and prepares the board folder of a desktop run of QM25TestApp
# (scripts/run-testapp.sh) and prints its absolute path. The folder is this
# script's own: a new or empty folder is marked as one, a folder carrying the
# mark is taken again, and anything else (the machine's root, a folder that
# holds other things) is refused with status 2. It gets the stand-ins of the
# board tools (fakebin), links to the few read-only tools the program may find
# besides them (bin), and home, configuration and runtime folders.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
marker=".qm25ta-board"
refuse() {
    echo "run-testapp: $*" >&2
    exit 2
}
[ $# -eq 1 ] || refuse "usage: ${0##*/} FOLDER"
[ -n "$1" ] || refuse "QM25_SYSROOT is empty"
board="$(realpath -m -- "$1")"
[ "$board" != / ] || refuse "QM25_SYSROOT=$1 is the machine's root; board writes would reach its /sys"
if [ -e "$board" ] && [ ! -f "$board/$marker" ]; then
    [ -d "$board" ] || refuse "QM25_SYSROOT=$1 is not a folder"
    [ -z "$(ls -A -- "$board")" ] ||
        refuse "QM25_SYSROOT=$1 is not a board folder of run-testapp (no $marker in it); name an empty or a new folder"
fi

mkdir -p "$board/fakebin" "$board/bin" "$board/run/dbus" "$board/home/.config" "$board/home/.cache" \
    "$board/home/.local/share"
[ -f "$board/$marker" ] || echo "QM25TestApp board folder (scripts/run-testapp.sh)" >"$board/$marker"
for tool in poweroff reboot halt shutdown systemctl mount umount modprobe ifconfig ip ping fw_printenv \
    fw_setenv hciconfig connmanctl rfkill hwclock kb90-usbmux-switch dfu-util dmesg uname; do
    install -m 0755 "$root/testapp/tests/support/fakebin/fake-tool" "$board/fakebin/$tool"
done
# Besides the stand-ins, the program finds only a few read-only tools: any
# other tool it runs is not found instead of being the machine's own.
for tool in sh cat ls grep sed printf echo test [ true false sleep mkdir mv touch; do
    ln -sfn "$(PATH=/usr/bin:/bin type -P "$tool")" "$board/bin/$tool"
done
# Never start with a real board tool in reach of a bare name.
for tool in "$board"/fakebin/*; do
    if [ "$(PATH="$board/fakebin:$board/bin" command -v "${tool##*/}")" != "$tool" ]; then
        refuse "${tool##*/} does not resolve to its stand-in"
    fi
done
# As root the program runs as user 65534 (see scripts/testapp-sandbox.sh).
[ "$EUID" -ne 0 ] || chown -R 65534:65534 -- "$board"
echo "$board"
