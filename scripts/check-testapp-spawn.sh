#!/usr/bin/env bash
# The command runner is the only place in the test application that may start
# a process; anything else under testapp/ that does would escape the test
# interlock's command guard.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
allowed="testapp/Engine/KB90Common/CommandRunner.cpp"
found="$(grep -rnE '\b(popen|system|execl|execlp|execle|execv|execvp|execvpe|execve|fexecve|posix_spawnp?)[[:space:]]*\(' \
    --include='*.cpp' --include='*.h' --include='*.c' testapp | grep -v "^$allowed:" || true)"
if [ -n "$found" ]; then
    echo "Process spawning outside the command runner:"
    echo "$found"
    exit 1
fi
