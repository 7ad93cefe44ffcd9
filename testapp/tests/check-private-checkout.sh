#!/usr/bin/env bash
# The test command wherever the checkout lives: the checkout (and its build
# tree) is shown under a folder that only its owner may enter, as a clone
# under /root or in a "mktemp -d" folder is, and the window tests, which copy
# and start the program from the build tree, run there through the sandbox.
# Usage: check-private-checkout.sh SOURCE_DIR BUILD_DIR WINDOW_TEST_BINARY [SANDBOX_OPTION]...
set -euo pipefail
source_dir="$(realpath -e -- "$1")"
build_dir="$(realpath -e -- "$2")"
binary="$(realpath -e -- "$3")"
shift 3
parent="${source_dir%/*}"
[ -n "$parent" ] || { echo "the checkout sits at the machine's root" >&2; exit 1; }
outer=(--dev-bind / / --tmpfs "$parent" --bind "$source_dir" "$source_dir")
case "$build_dir" in
"$source_dir"/*) ;;
*) outer+=(--bind "$build_dir" "$build_dir") ;;
esac
outer+=(--chmod 0700 "$parent" --die-with-parent)
# As root the inner sandbox is made by root, so the outer one keeps root's
# capabilities; otherwise both are user namespaces of the caller.
if [ "$EUID" -eq 0 ]; then outer+=(--cap-add ALL); else outer+=(--unshare-user); fi
exec bwrap "${outer[@]}" -- sh -c '
    mode="$(stat -c %a "$1")"
    [ "$mode" = 700 ] || { echo "the parent folder is $mode, not 700" >&2; exit 1; }
    source_dir="$2" build_dir="$3" binary="$4"
    shift 4
    exec "$source_dir/scripts/testapp-sandbox.sh" --ro "$source_dir" --ro "$build_dir" --x11 "$@" -- "$binary" \
        --gtest_filter="TestAppProgram.Startup*"
' check "$parent" "$source_dir" "$build_dir" "$binary" "$@"
