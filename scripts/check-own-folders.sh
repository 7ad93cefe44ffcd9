#!/usr/bin/env bash
# A command started through scripts/run-test-in-own-folders.sh writes into folders of its own:
# its home, configuration, data, state, runtime, temporary and working folders and its device
# tree are inside one new folder, which is gone once it ends, and the caller's home, working
# folder and temporary folder hold nothing of it; a device tree the caller names is kept, and so
# is the command's status.
# Usage: check-own-folders.sh RUNNER SCRATCH
set -euo pipefail
runner="$1"
scratch="$2"
rm -rf -- "$scratch"
mkdir -p -- "$scratch/home" "$scratch/caller" "$scratch/tmp" "$scratch/named-root"
cd "$scratch/caller"
failed=0
fail() {
    echo "$*" >&2
    failed=1
}
# The command writes a file into each folder it is given, and a relative one, then names them.
writer='for folder in "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" \
    "$TMPDIR" "$QM25_SYSROOT" "$PWD"; do
    mkdir -p "$folder" && echo written >"$folder/file" && printf "%s\n" "$folder"
done
echo written >relative
exit 7'

for case in own named; do
    status=0
    if [ "$case" = own ]; then
        out="$(env -u QM25_SYSROOT HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
            XDG_RUNTIME_DIR="$scratch/home/run" TMPDIR="$scratch/tmp" "$runner" sh -c "$writer")" || status=$?
    else
        out="$(QM25_SYSROOT="$scratch/named-root" HOME="$scratch/home" TMPDIR="$scratch/tmp" \
            "$runner" sh -c "$writer")" || status=$?
    fi
    [ "$status" -eq 7 ] || fail "$case: the runner ended with $status, the command with 7"
    mapfile -t folders <<<"$out"
    [ "${#folders[@]}" -eq 8 ] || fail "$case: expected eight folders, got: $out"
    own="${folders[0]%/home}"
    [[ "$own" == "$scratch/tmp/qm25-test-"* ]] || fail "$case: the home $own is not in a new folder under TMPDIR"
    [ ! -e "$own" ] || fail "$case: $own is left after the run"
    for ((i = 1; i < ${#folders[@]}; i++)); do
        folder="${folders[i]}"
        if [ "$case" = named ] && [ "$i" -eq 6 ]; then
            [ "$folder" = "$scratch/named-root" ] || fail "$case: the named device tree became $folder"
        elif [[ "$folder" != "$own"/* ]]; then
            fail "$case: $folder is outside the run's own folder $own"
        fi
    done
    [ -z "$(ls -A "$scratch/home" "$scratch/caller" "$scratch/tmp" | grep -v ':$' | grep -v '^$' || true)" ] ||
        fail "$case: the caller's folders gained entries: $(ls -AR "$scratch/home" "$scratch/caller" "$scratch/tmp")"
done
[ -f "$scratch/named-root/file" ] || fail "named: nothing was written into the named device tree"
[ "$failed" -ne 0 ] || rm -rf -- "$scratch"
exit "$failed"
