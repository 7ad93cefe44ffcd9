#!/usr/bin/env python3
"""Lists every include of ours that does not name its area, and fails on any.

The player and its libraries have one include root, the repository's top, so an include reads
"core/statetree/Property.h" or "engine/deck/track/TrackDeck.h"; the test application has its
own folder as a second root ("QFFramework/ControlBase/Control.h"). An include that is found
beside the including file only, or through a folder below a root, names no area.

Usage: check-includes.py [REPO]
"""
import os
import re
import subprocess
import sys

repo = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
EXT = ('.cpp', '.h', '.hpp', '.cc', '.cxx', '.inl', '.ipp', '.c', '.mm')
INC = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def project_files():
    try:
        out = subprocess.run(['git', '-C', repo, 'ls-files', '-co', '--exclude-standard'],
                             capture_output=True, text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = []
        for top, dirs, names in os.walk(repo):
            dirs[:] = [d for d in dirs if not d.startswith('.') and not (top == repo and d == 'build')]
            out += [os.path.relpath(os.path.join(top, n), repo) for n in names]
    return sorted(f for f in out if f.endswith(EXT) and not f.startswith('build/'))


def roots_of(rel):
    roots = [repo]
    if rel.startswith('testapp/') or rel.startswith('platform/devicecontrol-standin/'):
        roots.append(os.path.join(repo, 'testapp'))
    return roots


def main():
    files = project_files()
    tails = {}
    for f in files:
        parts = f.split('/')
        for i in range(1, len(parts)):
            tails.setdefault('/'.join(parts[i:]), f)
    offenders = []
    for rel in files:
        try:
            text = open(os.path.join(repo, rel), encoding='utf-8', errors='replace').read()
        except OSError as e:
            offenders.append(f'{rel}: unreadable: {e}')
            continue
        for n, line in enumerate(text.split('\n'), 1):
            m = INC.match(line)
            if not m:
                continue
            delim, name = m.groups()
            if any(os.path.isfile(os.path.join(r, name)) for r in roots_of(rel)):
                continue
            beside = os.path.isfile(os.path.join(repo, os.path.dirname(rel), name))
            # Anything else is a system or Qt header, or a file the build writes (moc output,
            # generated tables), which has no place in the tree.
            if beside or name in tails:
                where = tails.get(name) or os.path.normpath(os.path.join(os.path.dirname(rel), name))
                offenders.append(f'{rel}:{n}: {delim}{name} names no area (the file is {where})')
    # Two roots of one program must not share a top folder, or one path would name two files.
    top = {e for e in os.listdir(repo) if os.path.isdir(os.path.join(repo, e))}
    for e in os.listdir(os.path.join(repo, 'testapp')):
        if os.path.isdir(os.path.join(repo, 'testapp', e)) and e in top:
            offenders.append(f'testapp/{e}: shares its include path with the top folder {e}/')
    for o in offenders:
        print(o)
    if offenders:
        print(f'{len(offenders)} includes do not name their area', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
