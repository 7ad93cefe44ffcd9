#!/usr/bin/env bash
# Runs a test application test binary, or QM25TestApp itself, inside an
# operating-system sandbox made with bubblewrap, so that nothing it or its
# children do can power off, unmount, flash, write sysfs, reach a sound card,
# MIDI port, input device, display or system bus of this machine:
#   - the root file system and the given trees (--ro) are read-only;
#   - /tmp is a private folder of this run (where the test's device folder
#     lives), --bind folders are writable; /home, /root, /run, /var/tmp, /mnt,
#     /media and /srv are empty;
#   - /dev holds only null, zero, full, random, urandom, tty and the pty
#     nodes; /proc/sys is read-only; /sys and /proc/meminfo are the desktop
#     board's stand-ins (testapp/DesktopBoard), read-only: none of the
#     machine's interfaces, addresses or memory figures is in sight;
#   - each process may map at most --memory MiB of data (by default 4608:
#     the board's 4 GiB, which its RAM test may take whole, and some for the
#     program), a limit it cannot raise, so no test can squeeze the machine;
#     a program built with AddressSanitizer or ThreadSanitizer (--sanitized),
#     whose shadow no such limit leaves room for, is held by the sanitizer's
#     own limit of its resident memory instead;
#   - no network but loopback, no system or session bus, new IPC, PID and
#     UTS namespaces, a new session, ended with its parent;
#   - no loader settings: LD_PRELOAD stays outside, but for a sanitized
#     build's own preload from a read-only tree (--sanitized);
#   - no privileges: as root it runs as user 65534 in a user namespace of its
#     own, with no capabilities and no new privileges; as any other user in a
#     user namespace as that user.
# --x11 runs the command against a virtual X server started inside; --display
# against a nested one (Xephyr) shown in a window on the caller's display:
# only its socket and its own cookie are bound in, never the caller's
# display, whose other windows, keys and screen stay out of reach, and it
# offers no shared memory (MIT-SHM), whose segment numbers would name
# segments of the machine's outside the sandbox's own IPC namespace. The
# nested server parses every request of the program, so it runs in a sandbox
# of its own made the same way, as the program's user: it reaches only the
# caller's display (its socket and a copy of its cookie; the network too for
# a display that is not a local socket) and draws without shared memory.
# --setenv NAME VALUE sets a variable for the command (inside, the caller's
# bus, sound server and display variables are dropped, PATH is /usr/bin:/bin,
# HOME and TMPDIR are /tmp). As root, a --bind folder must belong to user
# 65534. The private folder is removed after a run that ends with status 0,
# else kept and named.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
    echo "usage: ${0##*/} [--ro FOLDER]... [--bind FOLDER]... [--setenv NAME VALUE]... [--x11 | --display]" \
        "[--memory MIB] [--sanitized] [--] COMMAND [ARGUMENT]..." >&2
    exit 2
}
fail() {
    echo "QM25TestApp sandbox: $*" >&2
    exit 2
}

readonly_trees=("$root")
writable_trees=()
given=()
variables=()
x11=""
display=""
memory=4608
sanitized=""
while [ $# -gt 0 ]; do
    case "$1" in
    --ro | --bind)
        [ $# -ge 2 ] || usage
        given+=("$1" "$2")
        shift 2
        ;;
    --setenv)
        [ $# -ge 3 ] || usage
        [[ "$2" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || fail "no variable name: $2"
        variables+=("$2=$3")
        shift 3
        ;;
    --x11) x11=1; shift ;;
    --display) display=1; shift ;;
    --memory)
        [ $# -ge 2 ] || usage
        [[ "$2" =~ ^[1-9][0-9]{0,6}$ ]] || fail "no memory size in MiB: $2"
        memory="$2"
        shift 2
        ;;
    --sanitized) sanitized=1; shift ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || usage
[ -z "$x11" ] || [ -z "$display" ] || usage
command -v bwrap >/dev/null || fail "bubblewrap (bwrap) is missing; scripts/install-deps.sh installs it"
# The board's stand-ins for /sys and /proc/meminfo: never the machine's own.
board_sys="$root/testapp/DesktopBoard/sys"
board_meminfo="$root/testapp/DesktopBoard/proc/meminfo"
[ -d "$board_sys" ] && [ ! -L "$board_sys" ] && [ -f "$board_meminfo" ] && [ ! -L "$board_meminfo" ] ||
    fail "the desktop board's stand-ins for /sys and /proc/meminfo are missing under $root/testapp/DesktopBoard"
# Only the standard descriptors go in: one the caller holds open on a file
# of the machine's is not the command's to write (255 is the shell's own).
for fd in /proc/$$/fd/*; do
    fd="${fd##*/}"
    [ "$fd" -le 2 ] || [ "$fd" -eq 255 ] || eval "exec $fd>&-"
done

# The folders and the program are found before /tmp and the other hidden
# folders are replaced; one realpath call for all (this runs once per test).
program="$1"
shift
names=()
for ((i = 1; i < ${#given[@]}; i += 2)); do names+=("${given[i]}"); done
[[ "$program" != */* ]] || names+=("$program")
if [ ${#names[@]} -gt 0 ]; then
    mapfile -t resolved < <(realpath -e -- "${names[@]}" 2>/dev/null || true)
    [ ${#resolved[@]} -eq ${#names[@]} ] || fail "no such folder or program among: ${names[*]}"
    for ((i = 0; i < ${#given[@]} / 2; i++)); do
        folder="${resolved[i]}"
        [ -d "$folder" ] || fail "${names[i]} is not a folder"
        [ "$folder" != / ] || fail "the machine's root cannot be bound again"
        if [ "${given[2 * i]}" = --ro ]; then readonly_trees+=("$folder"); else writable_trees+=("$folder"); fi
    done
    if [[ "$program" == */* ]]; then
        program="${resolved[-1]}"
        [ "${program%/*}" = "" ] || readonly_trees+=("${program%/*}")
    fi
fi

privileged=""
[ "$EUID" -eq 0 ] && privileged=1
private="$(mktemp -d /tmp/qm25ta-sandbox-XXXXXX)"
keep=""
nested=""
xephyr=""
cleanup() {
    if [ -n "$xephyr" ]; then
        kill "$xephyr" 2>/dev/null || true
        wait "$xephyr" 2>/dev/null || true
    fi
    [ -z "$nested" ] || rm -rf -- "$nested"
    [ -n "$keep" ] || rm -rf -- "$private"
}
trap cleanup EXIT
# As root, bubblewrap's own steps inside run without the right to pass other
# users' folders: it may pass this one, user 65534 owns it.
[ -z "$privileged" ] || { chown 65534:65534 "$private" && chmod 0711 "$private"; }

# Folders that are emptied inside; trees under them are bound back.
hidden=(/home /root /run /var/tmp /mnt /media /srv)
under() { # under PATH FOLDER
    [ "$1" = "$2" ] || [[ "$1" == "$2"/* ]]
}
is_hidden() {
    local folder
    for folder in "${hidden[@]}" /tmp; do
        under "$1" "$folder" && return 0
    done
    return 1
}

# The walls both sandboxes share, the program's and its nested X server's:
# the machine read-only, its /sys and memory figures replaced, the hidden
# folders emptied, new namespaces, no privileges (the command's prefix).
walls=(--ro-bind / / --dev /dev --proc /proc --ro-bind /proc/sys /proc/sys --ro-bind "$board_sys" /sys
    --ro-bind "$board_meminfo" /proc/meminfo)
for folder in "${hidden[@]}"; do
    # /var/tmp stays a shared temporary folder (empty, private to the run):
    # the toolkit keeps its single-instance lock there.
    if [ "$folder" = /var/tmp ]; then
        [ -d "$folder" ] && walls+=(--perms 01777 --tmpfs "$folder")
    else
        [ -d "$folder" ] && walls+=(--tmpfs "$folder")
    fi
done
walls+=(--unshare-ipc --unshare-pid --unshare-uts --unshare-cgroup-try --die-with-parent --new-session)
unprivileged=()
if [ -n "$privileged" ]; then
    # Keeps only what the drop to 65534 needs; the user namespace is made
    # after it, by 65534 itself, so that it holds no privilege outside.
    walls+=(--cap-drop ALL --cap-add CAP_SETUID --cap-add CAP_SETGID)
    unprivileged+=("$(type -P setpriv)" --reuid=65534 --regid=65534 --clear-groups --no-new-privs --
        "$(type -P unshare)" --user --map-current-user --)
else
    walls+=(--unshare-user)
fi
# Becomes bubblewrap under the memory limit (unless a sanitizer holds it:
# "-"); started in the background ("&"), so that the script goes on. The
# limit binds bubblewrap and all it starts, and none of them may raise it.
limited_bwrap() { # limited_bwrap KIB|- ARGUMENT... &
    local limit="$1"
    shift
    [ "$limit" = - ] || ulimit -S -H -d "$limit"
    exec bwrap "$@"
}
limit=$((memory * 1024))
# The caller's bus, sound server, display and loader settings stay outside.
dropped=(DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS XDG_RUNTIME_DIR PULSE_SERVER PULSE_COOKIE
    JACK_DEFAULT_SERVER WAYLAND_DISPLAY SSH_AUTH_SOCK XAUTHORITY ALSA_CONFIG_PATH LD_PRELOAD QM25_SYSROOT)

args=("${walls[@]}" --bind "$private" /tmp)
# The folders on the way to a bound tree: as root the command runs as user
# 65534, which must pass each of them.
# - One that only its owner may enter on the machine (a checkout under a
#   "mktemp -d" folder or a closed home) is replaced by an empty one.
# - One that is missing inside (under the private /tmp, an emptied folder or
#   a replaced one: a checkout at /tmp/a/b/clone) is made first, open to all;
#   bubblewrap would make it as root with mode 0700.
# Parents come before their children; folders inside a bound tree are the
# tree's own.
trees=("${readonly_trees[@]}" "${writable_trees[@]}")
above=()
for tree in "${trees[@]}"; do
    folder="${tree%/*}"
    while [ -n "$folder" ]; do
        above+=("$folder")
        folder="${folder%/*}"
    done
done
below() { # below PATH FOLDER...: strictly inside one of the folders
    local path="$1" folder
    shift
    for folder; do
        [[ "$path" == "$folder"/* ]] && return 0
    done
    return 1
}
within() { # within PATH FOLDER...: one of the folders or inside one
    local path="$1" folder
    shift
    for folder; do
        under "$path" "$folder" && return 0
    done
    return 1
}
if [ ${#above[@]} -gt 0 ]; then
    mapfile -t above < <(printf '%s\n' "${above[@]}" | LC_ALL=C sort -u)
    replaced=(/tmp "${hidden[@]}")
    declare -A closed=()
    if [ -n "$privileged" ]; then
        seen=()
        for folder in "${above[@]}"; do
            within "$folder" "${replaced[@]}" "${trees[@]}" || seen+=("$folder")
        done
        if [ ${#seen[@]} -gt 0 ]; then
            while read -r mode folder; do
                [ $((0$mode & 1)) -ne 0 ] || closed["$folder"]=1
            done < <(stat -c '%a %n' -- "${seen[@]}")
        fi
    fi
    for folder in "${above[@]}"; do
        if within "$folder" "${trees[@]}"; then
            continue
        elif below "$folder" "${replaced[@]}"; then
            args+=(--perms 0755 --dir "$folder")
        elif [ -n "${closed[$folder]:-}" ]; then
            args+=(--tmpfs "$folder")
            replaced+=("$folder")
        fi
    done
fi
if [ -n "$privileged" ]; then
    while read -r mode folder; do
        [ $((0$mode & 5)) -eq 5 ] || fail "$folder (mode $mode) is closed to user 65534, as whom the sandbox runs"
    done < <(stat -c '%a %n' -- "${readonly_trees[@]}" "${writable_trees[@]}")
    for tree in "${writable_trees[@]}"; do
        [ "$(stat -c %u -- "$tree")" = 65534 ] || fail "$tree does not belong to user 65534, as whom the sandbox writes"
    done
fi
for tree in "${readonly_trees[@]}"; do
    args+=(--ro-bind "$tree" "$tree")
done
for tree in "${writable_trees[@]}"; do
    args+=(--bind "$tree" "$tree")
done

args+=(--unshare-net --setenv PATH /usr/bin:/bin --setenv TMPDIR /tmp --setenv HOME /tmp)
preload=""
if [ -n "$sanitized" ]; then
    for name in ASAN_OPTIONS TSAN_OPTIONS; do
        args+=(--setenv "$name" "${!name:+${!name} }hard_rss_limit_mb=$memory")
    done
    # A sanitized build's runs preload the build's own helper (the thread
    # checker's view of Qt's locks and process starts): it goes in when every
    # library it names lies in a tree bound read-only, else the run ends.
    if [ -n "${LD_PRELOAD:-}" ]; then
        for library in ${LD_PRELOAD//:/ }; do
            found="$(realpath -e -- "$library" 2>/dev/null)" || fail "no such preloaded library: $library"
            within "$found" "${readonly_trees[@]}" || fail "a preloaded library outside the read-only trees: $library"
            preload="${preload:+$preload:}$found"
        done
    fi
fi
for name in "${dropped[@]}" DISPLAY; do
    args+=(--unsetenv "$name")
done
[ -z "$preload" ] || args+=(--setenv LD_PRELOAD "$preload")
if [ -n "$display" ]; then
    [ -n "${DISPLAY:-}" ] || fail "--display without a DISPLAY to show the program's X server on"
    command -v Xephyr >/dev/null || fail "Xephyr (xserver-xephyr) is missing; scripts/install-deps.sh installs it"
    # The nested server's /tmp, where it makes its socket and keeps its
    # cookies; the folder around it stays closed to all others.
    nested="$(mktemp -d /tmp/qm25ta-xephyr-XXXXXX)"
    mkdir -m 0700 "$nested/tmp"
    mkdir -m 1777 "$nested/tmp/.X11-unix"
    cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
    : >"$nested/tmp/.server-auth"
    : >"$nested/tmp/.Xauthority"
    : >"$nested/client"
    : >"$private/.Xauthority"
    xauth -q -f "$nested/tmp/.server-auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
    # The caller's cookie for its display, for any host name (the nested
    # server's sandbox has a host name of its own).
    xauth -q -f "${XAUTHORITY:-${HOME:-/nonexistent}/.Xauthority}" nextract - "$DISPLAY" 2>/dev/null |
        sed -e 's/^..../ffff/' | xauth -q -f "$nested/tmp/.Xauthority" nmerge - 2>/dev/null || true
    [ -z "$privileged" ] || chown 65534:65534 "$nested/tmp" "$nested/tmp/.server-auth" "$nested/tmp/.Xauthority"
    server=("${walls[@]}" --bind "$nested/tmp" /tmp)
    for name in "${dropped[@]}"; do
        server+=(--unsetenv "$name")
    done
    server+=(--setenv HOME /tmp --setenv XAUTHORITY /tmp/.Xauthority --setenv XEPHYR_NO_SHM 1)
    # A local display is reached through its socket alone; another one (a
    # forwarded display) needs the network.
    caller=""
    [[ "$DISPLAY" =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]] && caller="/tmp/.X11-unix/X${BASH_REMATCH[2]}"
    if [ -n "$caller" ] && [ -S "$caller" ]; then
        : >"$nested/tmp/.X11-unix/${caller##*/}"
        server+=(--bind "$caller" "$caller" --unshare-net)
    fi
    mkfifo "$nested/number"
    # It picks a free display number itself, as the virtual one does.
    limited_bwrap "$limit" "${server[@]}" -- "${unprivileged[@]}" "$(type -P Xephyr)" -displayfd 3 -nolisten tcp \
        -extension MIT-SHM -auth /tmp/.server-auth -screen 1280x800 -resizeable -title "QM25TestApp (sandbox)" \
        3>"$nested/number" 2>"$nested/xephyr.log" </dev/null &
    xephyr=$!
    number=""
    read -r number <"$nested/number" || true
    [[ "$number" =~ ^[0-9]+$ ]] && [ -S "$nested/tmp/.X11-unix/X$number" ] && [ ! -L "$nested/tmp/.X11-unix/X$number" ] ||
        fail "the nested X server did not start: $(cat "$nested/xephyr.log")"
    xauth -q -f "$nested/client" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
    xauth -q -f "$nested/client" nlist | sed -e 's/^..../ffff/' | xauth -q -f "$private/.Xauthority" nmerge -
    [ -z "$privileged" ] || chown 65534:65534 "$private/.Xauthority"
    mkdir -m 1777 "$private/.X11-unix"
    args+=(--bind "$nested/tmp/.X11-unix/X$number" "/tmp/.X11-unix/X$number"
        --setenv DISPLAY ":$number" --setenv XAUTHORITY /tmp/.Xauthority)
fi

# The caller's folder where it is in sight; else the private /tmp, so that a relative path
# the command writes stays in the run's own folder.
cwd="$PWD"
inside=""
for tree in "${readonly_trees[@]}" "${writable_trees[@]}"; do
    under "$cwd" "$tree" && inside=1
done
[ -n "$inside" ] || cwd=/tmp
args+=(--chdir "$cwd")

command=("${unprivileged[@]}")
[ -z "$x11" ] || command+=("$root/scripts/run-with-xvfb.sh")
# The command's own variables apply to it alone, not to the X server before it.
[ ${#variables[@]} -eq 0 ] || command+=("$(type -P env)" "${variables[@]}")
command+=("$program" "$@")

[ -z "$sanitized" ] || limit=-
limited_bwrap "$limit" "${args[@]}" -- "${command[@]}" &
child=$!
interrupted=""
trap 'interrupted=1; kill -TERM "$child" 2>/dev/null || true' TERM INT HUP
while :; do
    wait "$child" && status=0 || status=$?
    kill -0 "$child" 2>/dev/null || break
done
# What a failed run leaves is kept for a look; an interrupted one is not.
if [ "$status" -ne 0 ] && [ -z "$interrupted" ]; then
    keep=1
    echo "QM25TestApp sandbox: status $status; its private folder is kept at $private" >&2
fi
exit "$status"
