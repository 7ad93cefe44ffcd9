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
#     nodes; /sys and /proc/sys are read-only;
#   - no network but loopback, no system or session bus, new IPC, PID and
#     UTS namespaces, a new session, ended with its parent;
#   - no privileges: as root it runs as user 65534 in a user namespace of its
#     own, with no capabilities and no new privileges; as any other user in a
#     user namespace as that user.
# --x11 runs the command against a virtual X server started inside; --display
# against a nested one (Xephyr) started outside and shown in a window on the
# caller's display: only its socket and its own cookie are bound in, never the
# caller's display, whose other windows, keys and screen stay out of reach,
# and it offers no shared memory (MIT-SHM), whose segment numbers would name
# segments of the machine's outside the sandbox's own IPC namespace.
# --setenv NAME VALUE sets a
# variable for the command (inside, the caller's bus, sound server and
# display variables are dropped, PATH is /usr/bin:/bin, HOME and TMPDIR are
# /tmp). As root, a --bind folder must belong to user 65534. The private
# folder is removed after a run that ends with status 0, else kept and named.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
    echo "usage: ${0##*/} [--ro FOLDER]... [--bind FOLDER]... [--setenv NAME VALUE]... [--x11 | --display]" \
        "[--] COMMAND [ARGUMENT]..." >&2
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
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || usage
[ -z "$x11" ] || [ -z "$display" ] || usage
command -v bwrap >/dev/null || fail "bubblewrap (bwrap) is missing; scripts/install-deps.sh installs it"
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

args=(--ro-bind / / --dev /dev --proc /proc --ro-bind /proc/sys /proc/sys --ro-bind /sys /sys --bind "$private" /tmp)
for folder in "${hidden[@]}"; do
    # /var/tmp stays a shared temporary folder (empty, private to the run):
    # the toolkit keeps its single-instance lock there.
    if [ "$folder" = /var/tmp ]; then
        [ -d "$folder" ] && args+=(--perms 01777 --tmpfs "$folder")
    else
        [ -d "$folder" ] && args+=(--tmpfs "$folder")
    fi
done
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

args+=(--unshare-ipc --unshare-pid --unshare-net --unshare-uts --unshare-cgroup-try
    --die-with-parent --new-session
    --setenv PATH /usr/bin:/bin --setenv TMPDIR /tmp --setenv HOME /tmp)
for name in DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS XDG_RUNTIME_DIR PULSE_SERVER PULSE_COOKIE \
    JACK_DEFAULT_SERVER WAYLAND_DISPLAY SSH_AUTH_SOCK XAUTHORITY ALSA_CONFIG_PATH LD_PRELOAD QM25_SYSROOT; do
    args+=(--unsetenv "$name")
done
args+=(--unsetenv DISPLAY)
if [ -n "$display" ]; then
    [ -n "${DISPLAY:-}" ] || fail "--display without a DISPLAY to show the program's X server on"
    command -v Xephyr >/dev/null || fail "Xephyr (xserver-xephyr) is missing; scripts/install-deps.sh installs it"
    nested="$(mktemp -d /tmp/qm25ta-xephyr-XXXXXX)"
    cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
    : >"$nested/server"
    : >"$nested/client"
    : >"$private/.Xauthority"
    xauth -q -f "$nested/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
    mkfifo "$nested/number"
    # It picks a free display number itself, as the virtual one does.
    Xephyr -displayfd 3 -nolisten tcp -extension MIT-SHM -auth "$nested/server" -screen 1280x800 -resizeable \
        -title "QM25TestApp (sandbox)" 3>"$nested/number" 2>"$nested/xephyr.log" </dev/null &
    xephyr=$!
    number=""
    read -r number <"$nested/number" || true
    [ -n "$number" ] || fail "the nested X server did not start: $(cat "$nested/xephyr.log")"
    # A cookie for any host name: the sandbox has a host name of its own.
    xauth -q -f "$nested/client" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
    xauth -q -f "$nested/client" nlist | sed -e 's/^..../ffff/' | xauth -q -f "$private/.Xauthority" nmerge -
    [ -z "$privileged" ] || chown 65534:65534 "$private/.Xauthority"
    mkdir -m 1777 "$private/.X11-unix"
    args+=(--bind "/tmp/.X11-unix/X$number" "/tmp/.X11-unix/X$number"
        --setenv DISPLAY ":$number" --setenv XAUTHORITY /tmp/.Xauthority)
fi

cwd="$PWD"
inside=""
for tree in "${readonly_trees[@]}" "${writable_trees[@]}"; do
    under "$cwd" "$tree" && inside=1
done
[ -n "$inside" ] || cwd=/
args+=(--chdir "$cwd")

command=()
if [ -n "$privileged" ]; then
    # Keeps only what the drop to 65534 needs; the user namespace is made
    # after it, by 65534 itself, so that it holds no privilege outside.
    args+=(--cap-drop ALL --cap-add CAP_SETUID --cap-add CAP_SETGID)
    command+=("$(type -P setpriv)" --reuid=65534 --regid=65534 --clear-groups --no-new-privs --
        "$(type -P unshare)" --user --map-current-user --)
else
    args+=(--unshare-user)
fi
[ -z "$x11" ] || command+=("$root/scripts/run-with-xvfb.sh")
# The command's own variables apply to it alone, not to the X server before it.
[ ${#variables[@]} -eq 0 ] || command+=("$(type -P env)" "${variables[@]}")
command+=("$program" "$@")

bwrap "${args[@]}" -- "${command[@]}" &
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
