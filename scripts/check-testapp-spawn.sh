#!/usr/bin/env bash
# The command runner is the only place in the test application that may start
# a process; anything else under testapp/ that does would escape the test
# interlock's command guard.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
allowed="testapp/Engine/KB90Common/CommandRunner.cpp"
pattern='\b(popen|system|execl|execlp|execle|execv|execvp|execvpe|execve|fexecve|posix_spawnp?)[[:space:]]*\('
# A call, not a name inside a message text: string literals are left out.
found="$(grep -rnE "$pattern" --include='*.cpp' --include='*.h' --include='*.c' testapp | grep -v "^$allowed:" |
    while IFS= read -r line; do
        code="$(printf '%s\n' "${line#*:*:}" | sed -E 's/"([^"\\]|\\.)*"//g')"
        if printf '%s\n' "$code" | grep -qE "$pattern"; then printf '%s\n' "$line"; fi
    done || true)"
if [ -n "$found" ]; then
    echo "Process spawning outside the command runner:"
    echo "$found"
    exit 1
fi
