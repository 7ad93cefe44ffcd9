#!/usr/bin/env python3
"""Shares of the stages below one function in a perf profile.

The hot paths run many small stages per call (a block step walks decks, chains and their
nodes; a row read walks columns), so a flat profile scatters them. This folds each sample's
call chain at ROOT and counts, relative to the samples that pass through ROOT: each direct
callee of ROOT, each first callee below the outermost CHAIN frame (for the engine, the
nodes of a mixer chain), and every function inclusively and by itself.

  perf record -F 4000 --call-graph dwarf,16384 -o block.data -- build/dev/benchmarks/bench_engine \
      --benchmark_filter='BM_EngineBlockFourPlayingDecks/mode:2/decks:4/fx:0'
  perf script -i block.data -F comm,tid,ip,sym,dso | \
      scripts/profile-stages.py TesselEngine::processBlock vey::DspChain::process

Without frame pointers in the build, only dwarf call graphs reach the stages.
"""

import argparse
import collections
import re
import sys

FRAME = re.compile(r"\s*[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$")


def short(symbol):
    # Argument lists make one stage look like several; templates keep their own names.
    if not symbol.startswith("("):
        symbol = symbol.split("(", 1)[0]
    return symbol[:110]


def samples(lines):
    frames = []
    for line in lines:
        if not line.strip():
            if frames:
                yield frames
            frames = []
        elif line[0] not in " \t":
            frames = []
        else:
            match = FRAME.match(line)
            if match:
                frames.append(re.sub(r"\+0x[0-9a-f]+$", "", match.group(1)))
    if frames:
        yield frames


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", help="the function whose time is split (a prefix of its name)")
    parser.add_argument("chain", nargs="?", help="a frame below ROOT whose callees are split too")
    parser.add_argument("--top", type=int, default=40)
    args = parser.parse_args()

    callees, nodes, inclusive, own = (collections.Counter() for _ in range(4))
    seen = under = 0
    for frames in samples(sys.stdin):
        seen += 1
        outermost_first = list(reversed(frames))
        at = next((i for i, f in enumerate(outermost_first) if f.startswith(args.root)), None)
        if at is None:
            continue
        under += 1
        below = outermost_first[at + 1:]
        callees[short(below[0]) if below else "(itself)"] += 1
        if args.chain:
            start = next((i for i, f in enumerate(below) if f.startswith(args.chain)), None)
            if start is not None:
                rest = [f for f in below[start + 1:] if not f.startswith(args.chain) and not f.startswith("std::")]
                nodes[short(rest[0]) if rest else "(the chain itself)"] += 1
        for symbol in {short(f) for f in below}:
            inclusive[symbol] += 1
        own[short(frames[0])] += 1

    if not under:
        sys.exit("no sample passes through %s (of %d)" % (args.root, seen))

    def table(title, counter):
        print("--- " + title)
        for symbol, count in counter.most_common(args.top):
            print("%6.2f %%  %s" % (100.0 * count / under, symbol))

    print("%d samples, %d (%.1f %%) through %s" % (seen, under, 100.0 * under / seen, args.root))
    table("direct callees", callees)
    if args.chain:
        table("first callees below the outermost " + args.chain, nodes)
    table("inclusive", inclusive)
    table("self", own)


if __name__ == "__main__":
    main()
