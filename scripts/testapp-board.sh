#!/usr/bin/env bash
# Checks and prepares the board folder of a desktop run of QM25TestApp
# (scripts/run-testapp.sh) and prints its absolute path. The folder is this
# script's own or an empty one of the caller's:
#   - a new folder is made only under the checkout's build/ (as root it is
#     then given to user 65534, as whom the program runs), and marked;
#   - a folder carrying the mark is taken again (build/testapp-board also
#     without it, as earlier runs left it) when it belongs to the user the
#     program runs as, and as root only under build/;
#   - an empty folder that belongs to the caller is taken and marked, except
#     as root: nothing is given to user 65534 that this script did not make;
#   - anything else (the machine's root, a folder of someone else's, a folder
#     inside another board folder or in the skins folder the run writes, a
#     folder that holds other things) is refused with status 2.
# It gets the stand-ins of the board tools (fakebin), links to the few
# read-only tools the program may find besides them (bin), home,
# configuration and runtime folders, and the board's stand-in state.
#
# The program owns what is in the folder and may have put a link in place of
# anything there, so here only the folder itself is checked; what is in it is
# made inside the test sandbox, with the program's own rights (--fill), where
# a link leads nowhere of the machine's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
marker=".qm25ta-board"
refuse() {
    echo "run-testapp: $*" >&2
    exit 2
}

# Inside the sandbox: the stand-ins and links are made afresh, and whatever
# stands in the place of a folder of ours (a link first) is removed.
fill() {
    local board="$1" folder tool
    rm -rf -- "$board/fakebin" "$board/bin"
    [ ! -L "$board/$marker" ] || rm -f -- "$board/$marker"
    for folder in fakebin bin run run/dbus home home/.config home/.cache home/.local home/.local/share; do
        if [ -L "$board/$folder" ] || { [ -e "$board/$folder" ] && [ ! -d "$board/$folder" ]; }; then
            rm -f -- "$board/$folder"
        fi
        [ -d "$board/$folder" ] || mkdir -- "$board/$folder"
    done
    [ -f "$board/$marker" ] || echo "QM25TestApp board folder (scripts/run-testapp.sh)" >"$board/$marker"
    for tool in poweroff reboot halt shutdown systemctl mount umount modprobe ifconfig ip ping fw_printenv \
        fw_setenv hciconfig connmanctl rfkill hwclock kb90-usbmux-switch dfu-util dmesg uname; do
        install -m 0755 "$root/testapp/tests/support/fakebin/fake-tool" "$board/fakebin/$tool"
    done
    # Besides the stand-ins, the program finds only a few read-only tools: any
    # other tool it runs is not found instead of being the machine's own.
    for tool in sh cat ls grep sed printf echo test [ true false sleep mkdir mv touch; do
        ln -s -- "$(PATH=/usr/bin:/bin type -P "$tool")" "$board/bin/$tool"
    done
    # The board's stand-in state (testapp/DesktopBoard), laid afresh at every
    # start: the network link, routes and services, the MAC address, the USB
    # hub on i2c, the sdio clock and the eMMC node. Change a file there while
    # the program runs (say sys/class/net/eth0/speed to 100) and the next run
    # of that test fails with the reason.
    for folder in "$root"/testapp/DesktopBoard/*; do
        rm -rf -- "$board/${folder##*/}"
    done
    cp -R -- "$root/testapp/DesktopBoard/." "$board/"
    truncate -s 8G -- "$board/dev/mmcblk2" # sparse: an 8 GB eMMC
    # Never start with a real board tool in reach of a bare name.
    for tool in "$board"/fakebin/*; do
        if [ "$(PATH="$board/fakebin:$board/bin" command -v "${tool##*/}")" != "$tool" ]; then
            refuse "${tool##*/} does not resolve to its stand-in"
        fi
    done
}
if [ $# -eq 2 ] && [ "$1" = --fill ]; then
    fill "$2"
    exit 0
fi

[ $# -eq 1 ] || refuse "usage: ${0##*/} FOLDER"
[ -n "$1" ] || refuse "QM25_SYSROOT is empty"
board="$(realpath -m -- "$1")"
[ "$board" != / ] || refuse "QM25_SYSROOT=$1 is the machine's root; board writes would reach its /sys"
# scripts/run-testapp.sh writes the program's skins with the caller's rights.
skins="$(realpath -m -- "$root/build/dev/testapp/Resources")"
[ "$board" != "$skins" ] && [[ "$board" != "$skins"/* ]] && [[ "$skins" != "$board"/* ]] ||
    refuse "QM25_SYSROOT=$1 holds or lies in the program's skins folder, which the run writes with your rights"
# Nor a folder inside another board folder, as named or as its links lead:
# the program there owns the folders on the way and may have made them links.
for folder in "$(realpath -s -m -- "$1")" "$board"; do
    folder="${folder%/*}"
    while [ -n "$folder" ]; do
        [ ! -f "$folder/$marker" ] || refuse "QM25_SYSROOT=$1 lies inside the board folder $folder"
        folder="${folder%/*}"
    done
done
# As root the program runs as user 65534 (see scripts/testapp-sandbox.sh).
if [ "$EUID" -eq 0 ]; then user=65534; else user="$EUID"; fi
build="$(realpath -m -- "$root/build")"
if [ ! -e "$board" ] && [ ! -L "$board" ]; then
    [[ "$board" == "$build"/* ]] ||
        refuse "QM25_SYSROOT=$1 does not exist, and a new board folder is made only under $build;" \
            "name a folder there, or an empty one of your own"
    mkdir -p -- "${board%/*}"
    mkdir -- "$board" || refuse "QM25_SYSROOT=$1 could not be made"
    # Made in this run, so it may be given away: its content is made inside.
    [ "$EUID" -ne 0 ] || chown 65534:65534 -- "$board"
else
    [ -d "$board" ] || refuse "QM25_SYSROOT=$1 is not a folder"
    owner="$(stat -c %u -- "$board")"
    if [ -L "$board/$marker" ] || { [ -e "$board/$marker" ] && [ ! -f "$board/$marker" ]; }; then
        refuse "QM25_SYSROOT=$1 is not a board folder of run-testapp: its $marker is not a plain file" \
            "(a link put there from inside?); remove the folder"
    elif [ -f "$board/$marker" ] || [ "$board" = "$build/testapp-board" ]; then
        [ "$owner" = "$user" ] ||
            refuse "QM25_SYSROOT=$1 belongs to user $owner, not to user $user as whom the program runs; remove it"
        [ "$EUID" -ne 0 ] || [[ "$board" == "$build"/* ]] ||
            refuse "QM25_SYSROOT=$1 lies outside $build; as root only a board folder this script made there is taken"
    else
        [ -z "$(ls -A -- "$board")" ] ||
            refuse "QM25_SYSROOT=$1 is not a board folder of run-testapp (no $marker in it); name an empty or a new folder"
        [ "$owner" = "$EUID" ] || refuse "QM25_SYSROOT=$1 belongs to user $owner, not to you; name a folder of your own"
        [ "$EUID" -ne 0 ] ||
            refuse "QM25_SYSROOT=$1 is yours, but the program runs as user 65534, and this script gives user 65534" \
                "only a folder it makes itself; name a new folder under $build"
    fi
    [ "$EUID" -eq 0 ] || [ -w "$board" ] || refuse "QM25_SYSROOT=$1 is not yours to write"
fi
"$root/scripts/testapp-sandbox.sh" --bind "$board" -- "$root/scripts/testapp-board.sh" --fill "$board" ||
    refuse "the board folder $board could not be prepared"
echo "$board"
